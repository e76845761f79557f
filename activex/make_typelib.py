#!/usr/bin/env python3
"""Builds the type library with widl and writes the library's own GUID into it.

- widl reports IDispatch and IEnumVARIANT twice (once from oaidl.idl, which the
  interfaces need, once from stdole2.tlb, which the library imports); those two
  notes are expected and dropped, every other message is passed on.
- The widl of this toolchain stores the library GUID with its last byte replaced;
  the type library must carry the LIBID of the IDL, as registration and dispatch
  read it from there.

Usage: make_typelib.py <libid> <output.tlb> <widl> [widl arguments...]
"""
import subprocess
import sys
import uuid

EXPECTED_NOTES = (
    "warning: duplicate uuid {00020400-0000-0000-c000-000000000046}",
    "warning: duplicate uuid {00020430-0000-0000-c000-000000000046}",
)

libid, output, widl = uuid.UUID(sys.argv[1]), sys.argv[2], sys.argv[3:]
result = subprocess.run(widl + ["-t", "-o", output], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                        text=True)
for line in result.stdout.splitlines():
    if line.strip() not in EXPECTED_NOTES:
        print(line, file=sys.stderr)
if result.returncode != 0:
    sys.exit(result.returncode)

data = bytearray(open(output, "rb").read())
wanted = libid.bytes_le
found = [i for i in range(len(data) - 15) if bytes(data[i:i + 15]) == wanted[:15]]
if not found:
    sys.exit(f"{output}: library GUID {libid} not found")
for at in found:
    data[at:at + 16] = wanted
open(output, "wb").write(bytes(data))
