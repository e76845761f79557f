#!/usr/bin/env bash
# Test code-signing material, made fresh into a build folder (never committed):
#   ca.crt/.key            test root, to be trusted inside the test Wine prefix only
#   publisher.crt/.key     leaf of the configured publisher, issued by the test root
#   foreign.crt/.key       leaf of another publisher, issued by the same test root
#   selfsigned.crt/.key    self-signed leaf that carries the publisher's own name
#
#   test_signing.sh make OUT_DIR [PUBLISHER_NAME]
#   test_signing.sh sign OUT_DIR publisher|foreign|selfsigned IN.exe OUT.exe
set -euo pipefail

usage() { echo "usage: $0 make OUT_DIR [NAME] | sign OUT_DIR KIND IN OUT" >&2; exit 2; }
[ $# -ge 2 ] || usage
out=$(mkdir -p "$2" && cd "$2" && pwd)

leaf() {  # leaf NAME SUBJECT_CN ISSUER(ca|self)
  local name=$1 cn=$2 issuer=$3
  cat >"$out/$name.ext" <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
EXT
  openssl genrsa -out "$out/$name.key" 2048 2>/dev/null
  if [ "$issuer" = self ]; then
    openssl req -new -x509 -key "$out/$name.key" -subj "/O=Zarn/CN=$cn" -days 3650 \
      -addext "extendedKeyUsage=codeSigning" -out "$out/$name.crt" 2>/dev/null
  else
    openssl req -new -key "$out/$name.key" -subj "/O=Zarn/CN=$cn" -out "$out/$name.csr" 2>/dev/null
    openssl x509 -req -in "$out/$name.csr" -CA "$out/ca.crt" -CAkey "$out/ca.key" \
      -CAcreateserial -days 3650 -extfile "$out/$name.ext" -out "$out/$name.crt" 2>/dev/null
  fi
}

make() {
  local publisher=${1:-Zarn Test Publisher}
  [ -f "$out/ca.crt" ] && [ "$(cat "$out/publisher.name" 2>/dev/null)" = "$publisher" ] && return 0
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$out/ca.key" -subj "/O=Zarn/CN=Zarn Test Root" \
    -days 3650 -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$out/ca.crt" 2>/dev/null
  leaf publisher "$publisher" ca
  leaf foreign "Someone Else Games" ca
  leaf selfsigned "$publisher" self
  openssl x509 -in "$out/ca.crt" -outform DER -out "$out/ca.der"
  echo "$publisher" >"$out/publisher.name"
}

sign() {  # sign KIND IN OUT
  local kind=$1 in=$2 target=$3 chain=()
  [ "$kind" = selfsigned ] || chain=(-ac "$out/ca.crt")
  rm -f "$target"
  osslsigncode sign -certs "$out/$kind.crt" "${chain[@]}" -key "$out/$kind.key" -h sha256 \
    -in "$in" -out "$target" >/dev/null
}

case $1 in
  make) make "${3:-}" ;;
  sign) [ $# -eq 5 ] || usage; sign "$3" "$4" "$5" ;;
  *) usage ;;
esac
