#!/usr/bin/env bash
# CTest fixture: fresh test signing material in OUT_DIR, each given program signed
# three ways (OUT_DIR/publisher|foreign|selfsigned/NAME) plus an unsigned and a
# tampered copy, and signed with an expired certificate while it was valid
# (OUT_DIR/timestamped|expired|badstamp|forgedstamp/NAME, see test_signing.sh stamp); both test
# roots trusted in the build's Wine prefix only.
#   signing_fixture.sh OUT_DIR TRUST_TOOL.exe PROGRAM.exe...
# Needs ZW_BINARY_DIR (the win64 build folder whose prefix is used).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 OUT_DIR TRUST_TOOL.exe PROGRAM.exe..." >&2; exit 2; }
out=$(mkdir -p "$1" && cd "$1" && pwd)
trust=$2
shift 2

"$here/test_signing.sh" make "$out"
for kind in publisher foreign selfsigned unsigned tampered; do mkdir -p "$out/$kind"; done
for program in "$@"; do
  name=$(basename "$program")
  for kind in publisher foreign selfsigned; do
    "$here/test_signing.sh" sign "$out" "$kind" "$program" "$out/$kind/$name"
  done
  cp "$program" "$out/unsigned/$name"
  cp "$out/publisher/$name" "$out/tampered/$name"
  # One changed byte inside the signed image breaks the digest.
  printf 'Z' | dd of="$out/tampered/$name" bs=1 seek=1200 conv=notrunc 2>/dev/null
  "$here/test_signing.sh" stamp "$out" "$program" "$out"
done
for root in ca.der stamp/root.der; do
  "$top/scripts/wine-run" "$trust" "Z:$(echo "$out/$root" | tr / '\\')"
done
