#!/usr/bin/env bash
# Test code-signing material, made fresh into a build folder (never committed):
#   ca.crt/.key            test root, to be trusted inside the test Wine prefix only
#   publisher.crt/.key     leaf of the configured publisher, issued by the test root
#   foreign.crt/.key       leaf of another publisher, issued by the same test root
#   selfsigned.crt/.key    self-signed leaf that carries the publisher's own name
#
#   stamp/                 time-stamp set, made with a faked clock (faketime):
#     root.crt/.key/.der     a second test root, to be trusted like the first
#     expired.crt/.key       the publisher's name, valid two years ago for one year only
#     tsa.crt/.key/.chain    a time-stamp authority issued by that root
#     rogue.crt/.key         a self-signed time-stamp authority nobody trusts
#
#   test_signing.sh make OUT_DIR [PUBLISHER_NAME]
#   test_signing.sh sign OUT_DIR publisher|foreign|selfsigned IN.exe OUT.exe
#   test_signing.sh stamp OUT_DIR IN.exe OUT_FOLDER
#       OUT_FOLDER/timestamped|expired|badstamp|forgedstamp/NAME: signed with the
#       expired certificate while it was valid, time-stamped by the trusted authority,
#       not time-stamped, time-stamped by the rogue authority, and with the trusted
#       authority's time changed afterwards
set -euo pipefail

usage() { echo "usage: $0 make OUT_DIR [NAME] | sign OUT_DIR KIND IN OUT | stamp OUT_DIR IN OUT_FOLDER" >&2; exit 2; }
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

# The time-stamp set lives in the past: its root from three years ago, the expired
# leaf for the year from two years ago, signatures made eighteen months ago.
past() { local days=$1; shift; faketime -f "-${days}d" "$@"; }

make_stamp() {
  local dir=$out/stamp publisher
  publisher=$(cat "$out/publisher.name")
  [ -f "$dir/root.der" ] && [ "$(cat "$dir/publisher.name" 2>/dev/null)" = "$publisher" ] && return 0
  command -v faketime >/dev/null || { echo "$0: faketime is needed for the time-stamp set" >&2; exit 1; }
  mkdir -p "$dir"
  past 1095 openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/root.key" \
    -subj "/O=Zarn/CN=Zarn Test Time Root" -days 7300 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$dir/root.crt" 2>/dev/null
  openssl x509 -in "$dir/root.crt" -outform DER -out "$dir/root.der"
  issue() {  # issue NAME SUBJECT_CN DAYS USAGE
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$4" >"$dir/$1.ext"
    openssl genrsa -out "$dir/$1.key" 2048 2>/dev/null
    openssl req -new -key "$dir/$1.key" -subj "/O=Zarn/CN=$2" -out "$dir/$1.csr" 2>/dev/null
    past 730 openssl x509 -req -in "$dir/$1.csr" -CA "$dir/root.crt" -CAkey "$dir/root.key" \
      -CAcreateserial -days "$3" -extfile "$dir/$1.ext" -out "$dir/$1.crt" 2>/dev/null
  }
  issue expired "$publisher" 365 codeSigning
  issue tsa "Zarn Test Time Stamps" 7000 critical,timeStamping
  cp "$dir/root.crt" "$dir/tsa.chain"
  openssl genrsa -out "$dir/rogue.key" 2048 2>/dev/null
  past 730 openssl req -x509 -key "$dir/rogue.key" -subj "/O=Zarn/CN=Zarn Test Time Stamps" -days 7000 \
    -addext "extendedKeyUsage=critical,timeStamping" -out "$dir/rogue.crt" 2>/dev/null
  echo "$publisher" >"$dir/publisher.name"
}

stamp() {  # stamp IN OUT_FOLDER
  local in=$1 folder=$2 name dir=$out/stamp port pid
  name=$(basename "$in")
  make_stamp
  mkdir -p "$folder/timestamped" "$folder/expired" "$folder/badstamp"
  # The authority runs with the faked clock preloaded rather than under the faketime
  # program, so that $! is its own process id and ending it ends it.
  local library
  library=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1)
  [ -n "$library" ] || { echo "$0: libfaketime not found" >&2; return 1; }
  rm -f "$dir/port"
  LD_PRELOAD=$library FAKETIME=-540d python3 "$(dirname "$0")/timestamp_authority.py" "$dir" \
    >"$dir/port" 2>"$dir/authority.log" </dev/null &
  pid=$!
  for _ in $(seq 600); do [ -s "$dir/port" ] && break; sleep 0.1; done
  port=$(cat "$dir/port" 2>/dev/null)
  if [ -z "$port" ]; then
    kill "$pid" 2>/dev/null
    echo "$0: the time-stamp authority did not start (see $dir/authority.log)" >&2
    return 1
  fi
  local sign=(osslsigncode sign -certs "$dir/expired.crt" -ac "$dir/root.crt" -key "$dir/expired.key" -h sha256)
  local status=0
  rm -f "$folder/timestamped/$name" "$folder/expired/$name" "$folder/badstamp/$name"
  { past 540 "${sign[@]}" -t "http://127.0.0.1:$port/tsa" -in "$in" -out "$folder/timestamped/$name" &&
    past 540 "${sign[@]}" -in "$in" -out "$folder/expired/$name" &&
    past 540 "${sign[@]}" -t "http://127.0.0.1:$port/rogue" -in "$in" -out "$folder/badstamp/$name"; } \
    >/dev/null || status=$?
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  [ $status = 0 ] || return $status
  # The time stamp sits outside what the signature covers: moving its time by a second
  # leaves the program's signature intact, but not the authority's.
  mkdir -p "$folder/forgedstamp"
  python3 - "$folder/timestamped/$name" "$folder/forgedstamp/$name" <<'FORGE'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.rfind(b"\x17\x0d") + 2 + 11  # the last UTCTime: the time stamp's; its second
data[at] = ord("0") + (data[at] - ord("0") + 1) % 10
open(sys.argv[2], "wb").write(data)
FORGE
}

case $1 in
  make) make "${3:-}" ;;
  sign) [ $# -eq 5 ] || usage; sign "$3" "$4" "$5" ;;
  stamp) [ $# -eq 4 ] || usage; stamp "$3" "$4" ;;
  *) usage ;;
esac
