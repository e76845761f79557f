"""Trust that holds at its edges, end to end under Wine against nginx: one installation
on the built-in policy (no Manifest key, so "optional") follows a host through what a
man in the middle would serve.

- Before any signed manifest, a host without one still updates it, unchecked; a file
  forged then is hashed against the first signed manifest and fetched again.
- Once a signed manifest was accepted, a stripped signature is refused as under
  "required", also when the trust record was lost.
- A validly signed older version is refused after the local version.cfg is gone, and
  another game's signed release is refused, whatever its own version.cfg says."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402
from manifest_e2e_test import CHANGED_FILE, HostedRuns, change_a_byte, remove_the_manifest  # noqa: E402

WORK = os.path.join(e2e.BINARY, "trust-e2e")
DISPLAY = e2e.Display(first=180)
MISSING_REQUIRED = "=>[error]: manifest missing, the update stops. (policy=required)"
MISSING_OPTIONAL = "[step-5.1]: manifest missing, files are not checked. (policy=optional)"
SIGNED_BEFORE = "[step-2.1]: a signed manifest was accepted here before: it is required."
RECORD_LOST = "=>[error]: trust record missing, but a signed manifest was fetched here before"
OTHER_GAME = "othr"

def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class TrustTest(HostedRuns, unittest.TestCase):
    work = WORK

    @classmethod
    def setUpClass(cls):
        cls.begin(manifest=None)  # the built-in policy; the host's version 1 is signed
        cls.v1_inputs = dict(cls.host.files)

        # A man in the middle before the first signed manifest: version 1 with one file
        # forged (same size) and no manifest. Then the real, signed version 1.
        change_a_byte(cls.host)
        remove_the_manifest(cls.host)
        cls.forged_v1 = cls.clean_run()
        cls.host.restore()
        cls.signed_v1 = cls.clean_run()
        cls.record_after_v1 = cls.trust_record()

        # Version 2 with its signature stripped; again once the trust record is gone.
        cls.host.publish_next({CHANGED_FILE: b"version 2 of the changed file\n" * 120})
        cls.v2_inputs = dict(cls.host.files)
        remove_the_manifest(cls.host)
        cls.stripped = cls.refused_run()
        e2e.zwtest.forget_trust(cls.install.root)
        cls.stripped_record_lost = cls.refused_run()
        cls.host.restore()
        cls.signed_v2 = cls.clean_run()

        # The signed version 1 again, once the local version.cfg is gone.
        os.remove(cls.install.data_file("version.cfg"))
        cls.host.restore("version-1")
        cls.rollback = cls.refused_run()
        cls.host.restore()
        cls.after_rollback = cls.clean_run()

        # Another game of the same publisher, signed, consistent in itself.
        other_www = os.path.join(WORK, "other-www")
        e2e.publish(cls.host.source, other_www, version=5, pack="none", game=OTHER_GAME)
        shutil.rmtree(cls.host.www)
        shutil.copytree(other_www, cls.host.www)
        cls.other_game = cls.refused_run()
        cls.host.restore()

    @classmethod
    def trust_record(cls):
        for path, folder in e2e.zwtest.trust_records().items():
            if folder.lower() == e2e.win_path(cls.install.data_dir).lower():
                return e2e.read_bytes(path).decode("latin-1")
        return ""

    def assert_refused(self, outcome, *lines):
        self.assertTrue(outcome.gave_up, outcome.log)
        self.assertEqual(5, outcome.log.count("[step-3]: start entry game thread."), outcome.log)
        for line in lines:
            self.assertGreaterEqual(outcome.log.count(line), 5, line + "\n" + outcome.log)
        self.assertNotIn("[step-7]", outcome.log)
        self.assertEqual(outcome.before.files, outcome.after.files)
        self.assertEqual([], outcome.game)

    def assert_completed(self, outcome, files):
        self.assertIn("[step-5.1]: manifest checked.", outcome.log)
        self.assertEqual(outcome.served_version, outcome.after.version)
        for name, data in files.items():
            self.assertEqual(data, outcome.after.files.get(name), name)
        self.assertTrue(outcome.game, "the game did not start; pivotal log:\n" + outcome.log)

    def test_before_any_signed_manifest_an_unsigned_host_still_updates(self):
        outcome = self.forged_v1
        self.assertIn(MISSING_OPTIONAL, outcome.log)
        self.assertTrue(outcome.game, outcome.log)
        self.assertNotEqual(self.host.files[CHANGED_FILE], outcome.after.files[CHANGED_FILE])

    def test_a_file_stored_unchecked_is_hashed_and_fetched_again_under_the_first_manifest(self):
        outcome = self.signed_v1
        self.assert_completed(outcome, self.v1_inputs)
        self.assertEqual(1, outcome.log.count("local file differs from the manifest"), outcome.log)
        self.assertIn("=>[error]: local file differs from the manifest, fetched again: %s" % CHANGED_FILE, outcome.log)
        self.assertIn("signed 1\n", self.record_after_v1)
        self.assertIn("game kvrq 1\n", self.record_after_v1)

    def test_a_stripped_signature_is_refused_once_a_signed_manifest_was_accepted(self):
        self.assert_refused(self.stripped, SIGNED_BEFORE, MISSING_REQUIRED)
        self.assertEqual(self.stripped.before.version, self.stripped.after.version)

    def test_a_lost_trust_record_does_not_lower_the_policy(self):
        self.assert_refused(self.stripped_record_lost, RECORD_LOST, SIGNED_BEFORE, MISSING_REQUIRED)
        self.assert_completed(self.signed_v2, self.v2_inputs)

    def test_a_signed_older_version_is_refused_without_the_local_version_file(self):
        self.assert_refused(self.rollback, "=>[error]: manifest version [1] is lower than the accepted [2], refused.")
        self.assertIsNone(self.rollback.after.version)
        self.assert_completed(self.after_rollback, self.v2_inputs)

    def test_another_games_signed_release_is_refused(self):
        self.assert_refused(self.other_game, "=>[error]: manifest refused: another game or version: the start "
                                             "command names game [kvrq], the manifest [%s]" % OTHER_GAME)
        self.assertEqual(self.other_game.before.version, self.other_game.after.version)


if __name__ == "__main__":
    unittest.main(verbosity=2)
