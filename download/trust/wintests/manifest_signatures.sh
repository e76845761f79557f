#!/usr/bin/env bash
# Detached CMS signatures (DER) of a sample manifest by each test signer, made the way
# operators sign a manifest, for the signature check's test.
#   manifest_signatures.sh SIGNING_DIR OUT_DIR
set -euo pipefail
signing=$1 out=$2
mkdir -p "$out"
printf 'sample manifest\nDownloadCfg/version.cfg 120 00ff\n' >"$out/manifest.txt"
# The same length, one byte changed.
printf 'sample manifest\nDownloadCfg/version.cfg 120 00fe\n' >"$out/changed.txt"
sign() {  # sign NAME SIGNER [extra openssl options...]
  local name=$1 signer=$2
  shift 2
  openssl cms -sign -binary -outform DER -md sha256 -in "$out/manifest.txt" \
    -signer "$signing/$signer.crt" -inkey "$signing/$signer.key" "$@" -out "$out/$name.p7s"
}
sign publisher publisher -certfile "$signing/ca.crt"
sign foreign foreign -certfile "$signing/ca.crt"
sign selfsigned selfsigned
sign noattr publisher -certfile "$signing/ca.crt" -noattr
sign sha1 publisher -certfile "$signing/ca.crt" -md sha1
head -c 300 /dev/urandom >"$out/garbage.p7s"
