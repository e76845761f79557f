"""Delta bodies as the publisher serves them, for tests that check or forge one with the
zstd program: segments, each a skippable frame naming a window of the older content
(magic 0x184D2A5D, payload size 16, offset and length as u64 LE) and one zstd frame made
with that window as a raw prefix."""
import os
import struct
import subprocess

REFERENCE_MAGIC = 0x184D2A5D
ZSTD_MAGIC = 0xFD2FB528


def frame_length(body, at):
    """Length of the zstd frame that starts at `at` (header, blocks, checksum)."""
    magic, descriptor = struct.unpack_from("<IB", body, at)
    if magic != ZSTD_MAGIC:
        raise ValueError("no zstd frame at %d" % at)
    single_segment = (descriptor >> 5) & 1
    size_flag, checksum, dictionary_flag = descriptor >> 6, (descriptor >> 2) & 1, descriptor & 3
    pos = at + 5 + (0 if single_segment else 1) + (0, 1, 2, 4)[dictionary_flag]
    pos += ((1 if single_segment else 0), 2, 4, 8)[size_flag]
    while True:
        header = int.from_bytes(body[pos:pos + 3], "little")
        kind, size = (header >> 1) & 3, header >> 3
        pos += 3 + (1 if kind == 1 else size)
        if header & 1:
            return pos + 4 * checksum - at


def segments(body):
    """[(offset, length, frame bytes)] of a delta body."""
    found, at = [], 0
    while at < len(body):
        magic, size, offset, length = struct.unpack_from("<IIQQ", body, at)
        if magic != REFERENCE_MAGIC or size != 16:
            raise ValueError("no reference frame at %d" % at)
        at += 24
        end = at + frame_length(body, at)
        found.append((offset, length, body[at:end]))
        at = end
    return found


def _zstd(arguments, scratch):
    subprocess.run(["zstd", "-q", "-f"] + arguments, check=True, cwd=scratch)


def apply(old, body, scratch):
    """The content `body` rebuilds from `old`, each segment by `zstd -d --patch-from`."""
    os.makedirs(scratch, exist_ok=True)
    result = b""
    for offset, length, frame in segments(body):
        for name, data in (("window", old[offset:offset + length]), ("frame.zst", frame)):
            with open(os.path.join(scratch, name), "wb") as out:
                out.write(data)
        _zstd(["-d", "--long=27", "--patch-from=window", "frame.zst", "-o", "segment"], scratch)
        with open(os.path.join(scratch, "segment"), "rb") as part:
            result += part.read()
    return result


def make(old, new, scratch, level=3):
    """A one-segment delta of `new` with the whole of `old` as its window, made by the
    zstd program (both below the format's window limit)."""
    os.makedirs(scratch, exist_ok=True)
    for name, data in (("old", old), ("new", new)):
        with open(os.path.join(scratch, name), "wb") as out:
            out.write(data)
    window_log = max(10, (len(old) + len(new) - 1).bit_length())
    _zstd(["-%d" % level, "--long=%d" % window_log, "--patch-from=old", "new", "-o", "delta.zst"], scratch)
    with open(os.path.join(scratch, "delta.zst"), "rb") as frame:
        return struct.pack("<IIQQ", REFERENCE_MAGIC, 16, 0, len(old)) + frame.read()
