#!/usr/bin/env python3
"""zarnpublish.exe under Wine writes the deltas of a changed file: a small game published
twice (a noisy file served plain, a text file served packed, each shifted by an
insertion), then checked from the host tree with the zstd program, segment by segment, each with
the window of the older content it names as the prefix. The manifest lists each
delta with its size and SHA-256, and the summary line counts them."""
import hashlib
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.environ["ZW_SOURCE_DIR"], "testbed", "pykit"))
import zwdelta  # noqa: E402
import zwtest  # noqa: E402


def manifest_lines(host, version):
    with open(zwtest.manifest_path(host, version), encoding="ascii") as text:
        return {fields[0]: fields[1:] for fields in (line.split() for line in text) if len(fields) >= 3}


def main():
    rng = random.Random(19)
    noise = rng.randbytes(200_000)
    words = [b"sword ", b"river ", b"tower ", b"ember ", b"gate\n"]
    text = b"".join(rng.choice(words) for _ in range(20_000))
    changed = {"Data/noise.bin": noise[:100] + rng.randbytes(3000) + noise[100:],
               "Data/ui/text.txt": text[:50] + b"a new first line\n" + text[50:]}
    wine = zwtest.Wine()
    failures = []
    with tempfile.TemporaryDirectory(prefix="zw-delta-publish.") as work:
        game, host = os.path.join(work, "game"), os.path.join(work, "host")
        zwtest.write_files(game, {"Data/noise.bin": noise, "Data/ui/text.txt": text, "same.dat": b"kept"})
        zwtest.publish(wine, os.environ["ZW_PUBLISH"], game, host, sign=None)
        zwtest.write_files(game, changed)
        summary = zwtest.publish(wine, os.environ["ZW_PUBLISH"], game, host, sign=None)
        if not re.search(r", 2 deltas \(\d+ bytes\);", summary):
            failures.append("summary does not count two deltas: %r" % summary)

        listed = manifest_lines(host, 2)
        for path, old in (("Data/noise.bin", noise), ("Data/ui/text.txt", text)):
            served = "%s.kvrq.2.%s.txd" % (path.replace("/", "\\"), hashlib.sha256(old).hexdigest()[:16])
            delta_file = os.path.join(host, served.replace("\\", "/"))
            if not os.path.isfile(delta_file):
                failures.append("no delta %s" % served)
                continue
            with open(delta_file, "rb") as body:
                delta = body.read()
            if listed.get(served) != [str(len(delta)), hashlib.sha256(delta).hexdigest()]:
                failures.append("manifest line of %s: %r" % (served, listed.get(served)))
            try:
                rebuilt = zwdelta.apply(old, delta, os.path.join(work, "rebuild"))
            except (ValueError, subprocess.CalledProcessError) as error:
                rebuilt = "not rebuilt: %s" % error
            if rebuilt != changed[path]:
                failures.append("%s does not rebuild %s (%s)" % (served, path, str(rebuilt)[:80]))
    for failure in failures:
        print("FAIL: " + failure)
    print("delta_publish_test: %s" % ("FAILED" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
