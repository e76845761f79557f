"""Delta updates end to end under Wine against nginx: one installation (Manifest=required)
follows a host whose versions zarnpublish.exe writes in place, with the deltas it makes
from older contents (its default depth, 3) listed in the signed manifest. A player on the
previous version gets the delta (nginx serves the .txd, not the .txf) and the file is
right; a delta changed after signing, or replaced by one made from another content (listed
and signed under the player's), falls back to the whole file and the run succeeds; a
player three versions behind gets the delta from its own content, and the whole file
where none is listed; an installation without a manifest never asks for one."""
import hashlib
import os
import random
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from manifest_e2e_test import HostedRuns  # noqa: E402
import zwdelta  # noqa: E402

WORK = os.path.join(e2e.BINARY, "delta-e2e")
DISPLAY = e2e.Display(first=130)
BIG = "Data\\big.dat"        # every version changes it a little: deltas are listed for it
OTHER = "Data\\Maps\\other.dat"  # rewritten whole at the N-3 step: no delta pays for it
APPLIED = "[step-6.3]: delta applied: "
NOT_APPLIED = "=>[delta]: not applied ("

read_bytes, write_bytes = e2e.read_bytes, e2e.write_bytes


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


def edited(data, seed, insert=False):
    """`data` with 4 KiB overwritten (or inserted near the start, so all after it shifts)."""
    piece = random.Random(seed).randbytes(4096)
    at = 1000 + seed * 7919 % (len(data) // 2)
    return data[:at] + piece + (data[at:] if insert else data[at + len(piece):])


def make_delta(old, new, scratch):
    """A delta of `new` from `old` in the publisher's form, made by the zstd tool."""
    return zwdelta.make(old, new, scratch)


def delta_name(host, relative, old):
    """The served name of the current version's delta of `relative` from `old`."""
    return "%s.%s.%d.%s.txd" % (relative, e2e.GAME, host.version, hashlib.sha256(old).hexdigest()[:16])


def replace_delta(host, relative, old, body):
    """Serves `body` as the delta of `relative` from `old`, its manifest line made to
    match, and signs the manifest again."""
    served = delta_name(host, relative, old)
    write_bytes(host.served(served), body)
    manifest = host.manifest()
    text = read_bytes(manifest).decode("ascii")
    line = "%s %d %s" % (served.replace(" ", "%20"), len(body), hashlib.sha256(body).hexdigest())
    text, replaced = re.subn(r"^%s \d+ [0-9a-f]{64}$" % re.escape(served), lambda _: line, text, count=1, flags=re.M)
    assert replaced == 1, "the publisher listed no delta " + served
    write_bytes(manifest, text.encode("ascii"))
    e2e.zwtest.sign_manifest(host.www, host.version, "publisher", e2e.SIGNED)


def served_stem(relative):
    """How nginx's log shows the start of a served name of `relative`."""
    return "/%s.%s." % (relative.replace("\\", "/"), e2e.GAME)


class DeltaTest(HostedRuns, unittest.TestCase):
    work = WORK
    deltas = True

    @classmethod
    def publish(cls, changes, deltas=()):
        """The next version with `changes`, published in place; `deltas`: (relative,
        older content) pairs whose deltas the publisher must have listed."""
        cls.host.publish_next(dict(changes))
        text = read_bytes(cls.host.manifest()).decode("ascii")
        for relative, old in deltas:
            assert delta_name(cls.host, relative, old).replace(" ", "%20") + " " in text, \
                "no delta of %s listed" % relative

    @classmethod
    def run_version(cls):
        outcome = cls.clean_run()
        outcome.requests = list(cls.host.nginx.requests())
        outcome.deltas = [path for _, path in outcome.requests if path.endswith(".txd")]
        outcome.wholes = [path for _, path in outcome.requests if path.endswith(".txf")]
        outcome.inputs = dict(cls.host.files)
        outcome.version = cls.host.version
        return outcome

    @classmethod
    def setUpClass(cls):
        cls.begin()
        rng = random.Random(5)
        b1 = rng.randbytes(600 * 1024)
        other1 = rng.randbytes(200 * 1024)
        cls.publish({BIG: b1, OTHER: other1})
        cls.first = cls.run_version()

        # N-1: the delta from the previous version.
        b2 = edited(b1, 1, insert=True)
        cls.publish({BIG: b2}, [(BIG, b1)])
        cls.previous = cls.run_version()

        # A delta whose bytes were changed after signing.
        b3 = edited(b2, 2)
        cls.publish({BIG: b3}, [(BIG, b2)])
        delta = cls.host.served("%s.%s.%d.%s.txd" % (BIG, e2e.GAME, cls.host.version,
                                                     hashlib.sha256(b2).hexdigest()[:16]))
        body = bytearray(read_bytes(delta))
        body[len(body) // 2] ^= 0x10
        write_bytes(delta, bytes(body))
        cls.corrupted = cls.run_version()

        # A delta made from another content, listed and signed under the player's.
        b4 = edited(b3, 3)
        cls.publish({BIG: b4}, [(BIG, b3)])
        scratch = os.path.join(cls.work, "scratch")
        os.makedirs(scratch, exist_ok=True)
        replace_delta(cls.host, BIG, b3, make_delta(b1, b4, scratch))
        cls.other_base = cls.run_version()

        # N-3: versions 5 and 6 pass the player by; version 7 lists deltas from the
        # contents of 6, 5 and 4 for BIG, and none for OTHER, rewritten whole. The trust
        # record is gone, so the player's contents are hashed.
        b5 = edited(b4, 5)
        b6 = edited(b5, 6)
        cls.publish({BIG: b5})
        cls.publish({BIG: b6, OTHER: edited(other1, 6)})
        b7 = edited(b6, 7, insert=True)
        other7 = rng.randbytes(len(other1))
        cls.publish({BIG: b7, OTHER: other7}, [(BIG, b6), (BIG, b5), (BIG, b4)])
        prefix = "%s.%s.%d." % (OTHER, e2e.GAME, cls.host.version)
        assert not any(line.startswith(prefix) and line.split(" ")[0].endswith(".txd")
                       for line in read_bytes(cls.host.manifest()).decode("ascii").splitlines()), \
            "a delta of a file written anew was listed"
        e2e.zwtest.forget_trust(cls.install.root)
        cls.three_behind = cls.run_version()

        # Manifest=off: a listed delta is never asked for.
        cls.install.write_settings(manifest="off")
        cls.publish({BIG: edited(b7, 8)}, [(BIG, b7)])
        cls.without_manifest = cls.run_version()

    # ---- checks ------------------------------------------------------------------

    def assert_completed(self, outcome):
        """Every file of the publisher's input in place and recorded, version.cfg made
        current, the game started."""
        self.assertEqual(outcome.served_version, outcome.after.version, outcome.log)
        for name, data in outcome.inputs.items():
            self.assertEqual(data, outcome.after.files.get(name), name)
            self.assertIn(name, outcome.after.catalog)
        self.assertTrue(outcome.game, "the game did not start; pivotal log:\n" + outcome.log)
        self.assertNotIn("[step-3]", outcome.log.split("[step-7]")[1] if "[step-7]" in outcome.log else "")

    def big_requests(self, paths):
        return [path for path in paths if served_stem(BIG) in path]

    # ---- tests -------------------------------------------------------------------

    def test_first_install_fetches_whole_files(self):
        self.assert_completed(self.first)
        self.assertEqual([], self.first.deltas)
        self.assertNotIn("deltas:", self.first.log)

    def test_a_player_on_the_previous_version_gets_the_delta(self):
        outcome = self.previous
        self.assert_completed(outcome)
        self.assertEqual(1, len(self.big_requests(outcome.deltas)), outcome.requests)
        self.assertEqual([], self.big_requests(outcome.wholes), outcome.requests)
        self.assertIn(APPLIED + BIG + " (", outcome.log)
        self.assertIn("deltas: 1 applied, 0 fetched whole.", outcome.log)
        self.assertNotIn(NOT_APPLIED, outcome.log)

    def test_a_delta_that_fails_falls_back_to_the_whole_file(self):
        for name, outcome, reason in [("changed after signing", self.corrupted, "the delta differs from the manifest"),
                                      ("made from another content", self.other_base, "Delta not applied")]:
            with self.subTest(name):
                self.assert_completed(outcome)
                self.assertEqual(1, len(self.big_requests(outcome.deltas)), outcome.requests)
                self.assertEqual(1, len(self.big_requests(outcome.wholes)), outcome.requests)
                self.assertIn(NOT_APPLIED + reason, outcome.log)
                self.assertEqual(1, outcome.log.count(NOT_APPLIED), outcome.log)
                self.assertIn("deltas: 0 applied, 1 fetched whole.", outcome.log)
                self.assertNotIn("=>[error]: game resource file download failed", outcome.log)

    def test_a_player_three_versions_behind(self):
        outcome = self.three_behind
        self.assert_completed(outcome)
        # BIG by the delta from its own content (version 4's), OTHER whole: none from it.
        b4 = hashlib.sha256(self.other_base.inputs[BIG]).hexdigest()[:16]
        self.assertEqual(["%s%d.%s.txd" % (served_stem(BIG), outcome.version, b4)],
                         [path[path.index(served_stem(BIG)):] for path in outcome.deltas])
        self.assertEqual([], self.big_requests(outcome.wholes), outcome.requests)
        self.assertEqual(1, len([path for path in outcome.wholes if served_stem(OTHER) in path]))
        self.assertIn("deltas: 1 applied, 0 fetched whole.", outcome.log)
        self.assertNotIn(NOT_APPLIED, outcome.log)

    def test_without_a_manifest_no_delta_is_asked_for(self):
        outcome = self.without_manifest
        self.assertIn("[step-5.1]: manifest check is off.", outcome.log)
        self.assert_completed(outcome)
        self.assertEqual([], outcome.deltas, outcome.requests)
        self.assertEqual(1, len(self.big_requests(outcome.wholes)), outcome.requests)
        self.assertNotIn("deltas:", outcome.log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
