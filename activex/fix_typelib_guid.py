#!/usr/bin/env python3
"""Writes the library's own GUID into a type library made by widl.

The widl of this toolchain stores the library GUID with its last byte replaced; the
type library must carry the LIBID of the IDL, as registration and dispatch read it
from there. Usage: fix_typelib_guid.py <file.tlb> <LIBID>
"""
import sys
import uuid

path, libid = sys.argv[1], uuid.UUID(sys.argv[2])
data = bytearray(open(path, "rb").read())
wanted = libid.bytes_le
prefix = wanted[:15]
found = [i for i in range(len(data) - 15) if bytes(data[i:i + 15]) == prefix]
if not found:
    sys.exit(f"{path}: library GUID {libid} not found")
for at in found:
    data[at:at + 16] = wanted
open(path, "wb").write(bytes(data))
