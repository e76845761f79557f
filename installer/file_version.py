#!/usr/bin/env python3
"""Prints the file version of a Windows program or DLL ("1.0.0.1"), read from the
fixed part of its version block (VS_FIXEDFILEINFO).

  file_version.py FILE
"""
import struct
import sys

SIGNATURE = struct.pack("<I", 0xFEEF04BD)


def file_version(path):
    with open(path, "rb") as image:
        data = image.read()
    at = data.find(SIGNATURE)
    if at < 0:
        raise ValueError("%s has no version block" % path)
    # dwSignature, dwStrucVersion, dwFileVersionMS, dwFileVersionLS
    _, _, high, low = struct.unpack_from("<4I", data, at)
    return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: file_version.py FILE")
    try:
        print(file_version(sys.argv[1]))
    except (OSError, ValueError) as error:
        sys.exit("file_version: %s" % error)
