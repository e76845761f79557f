"""End to end under Wine: how the update flow ends when a request is refused before any
transfer, and what it keeps between versions.

- An installation whose folder is so long that a request's local path does not fit
  (the manifest's signature, a catalog, a resource) counts the refusal as a failed
  file: the launcher hears of it, restarts, gives up with its box, never makes the
  version current and starts no game; no hosted Pulldock is left waiting.
- A host that switches from the .cfg catalog names to the .txt ones: the run records
  its files in the catalogs of the new names.
- Once a version's manifest is checked, the manifests and signatures of other versions
  are removed; the current signature stays."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "flow-e2e")
DISPLAY = e2e.Display(first=170)
# Beyond the request's local path field (259 characters); any file of the game.
LONG_NAME = "Data\\" + "r" * 36 + ".dat"


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


def long_root(base, data_dir_length):
    """A root below `base` whose data folder (ROOT\\kvrq\\web) is `data_dir_length`
    characters long as Pulldock sees it."""
    tail = len(e2e.win_path(base)) + 1 + len("\\%s\\%s" % (e2e.GAME, e2e.PLATFORM))
    root = os.path.join(base, "x" * (data_dir_length - tail))
    assert len(e2e.win_path(os.path.join(root, e2e.GAME, e2e.PLATFORM))) == data_dir_length
    return root


class RefusedForLength:
    """One hosted start against a game published in WORK/NAME, installed below a root
    whose data folder is `length` characters long; every restart fails."""

    def __init__(self, name, length, manifest, game):
        folder = os.path.join(WORK, name)
        e2e.fresh_folder(folder)
        self.game = game
        source, www = os.path.join(folder, "source"), os.path.join(folder, "www")
        e2e.write_game(source, game)
        e2e.publish(source, www, sign="publisher" if manifest != "off" else False)
        self.host = e2e.ResourceHost(os.path.join(folder, "nginx"), www).start()
        try:
            install = self.install = e2e.Installation(long_root(os.path.join(folder, "i"), length),
                                                      manifest=manifest)
            install.write_server_ini(self.host.base_url, self.host.base_url)
            install.write_debug_ini()
            # Without the failure report the hosted launcher would wait until this ends it.
            self.run = e2e.HostedRun(install, folder, timeout_ms=150000)
            self.gave_up, self.log = e2e.run_until_given_up(self.run, install, settle_s=2.0)
            self.version_made_local = os.path.exists(install.data_file("version.cfg"))
            self.game_lines = self.run.game_lines(wait_s=1)
        finally:
            self.host.stop()


class RefusedForLengthTest(unittest.TestCase):
    """The data folder's length picks what is refused: 226 characters leave room for
    the version file but not for the manifest's signature; 228 (no manifest) for the
    server catalog but not for the entry list; 222 for every catalog but not for a
    resource of 45 characters."""

    @classmethod
    def setUpClass(cls):
        game = e2e.sample_game(seed=17, count=3)
        cls.cases = {
            "signature": RefusedForLength("signature", 226, "required", game),
            "catalog": RefusedForLength("catalog", 228, "off", game),
            "resource": RefusedForLength("resource", 222, "off", dict(game, **{LONG_NAME: b"far down"})),
        }

    def test_each_refusal_fails_the_update_like_a_lost_transfer(self):
        for name, case in self.cases.items():
            with self.subTest(name):
                self.assertIn("=>[error]: resource path too long, refused!", case.log)
                self.assertTrue(case.gave_up, case.log)
                self.assertEqual(5, case.log.count("[step-3]: start entry game thread."), case.log)
                self.assertNotIn("[step-7]", case.log)
                self.assertFalse(case.version_made_local)
                self.assertEqual([], case.game_lines)

    def test_the_refused_request_is_the_one_that_does_not_fit(self):
        self.assertIn("download manifest failed!", self.cases["signature"].log)
        self.assertIn("download entryresource.txt failed!", self.cases["catalog"].log)
        self.assertNotIn("download srvresource.txt failed!", self.cases["catalog"].log)
        resource = self.cases["resource"]
        self.assertIn("[step-6]: start load game resource file", resource.log)
        # Every other file of the game was fetched; only the long one is missing.
        self.assertFalse(os.path.exists(resource.install.data_file(LONG_NAME)))


def catalog_sections(path):
    sections, current = {}, None
    for line in e2e.read_bytes(path).decode("latin-1").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]") and len(line) >= 3:
            current = line[1:-1]
        elif line and current is not None:
            sections.setdefault(current, []).append(line)
    return sections


class VersionsTest(unittest.TestCase):
    """Version 1 published with the .cfg catalog names, version 2 with the .txt ones and
    one file changed; the installation runs each once, then once more unchanged."""

    @classmethod
    def setUpClass(cls):
        root = os.path.join(WORK, "versions")
        e2e.fresh_folder(root)
        source, www = os.path.join(root, "source"), os.path.join(root, "www")
        cls.game = e2e.sample_game(seed=23, count=6)
        e2e.write_game(source, cls.game)
        e2e.publish(source, www, version=1, cfg=True)
        cls.host = e2e.ResourceHost(os.path.join(root, "nginx"), www).start()
        install = cls.install = e2e.Installation(os.path.join(root, "install"))
        install.write_server_ini(cls.host.base_url, cls.host.base_url)
        install.write_debug_ini()
        cls.first = e2e.HostedRun(install, root, name="first").run()

        cls.game["Data\\res00.dat"] = b"version two of the first resource\n" * 40
        e2e.write_game(source, cls.game)
        e2e.publish(source, www, version=2)
        cls.second = e2e.HostedRun(install, root, name="second").run()
        cls.cfg_folder = os.listdir(install.data_file("DownloadCfg"))
        cls.host.clear_log()
        cls.third = e2e.HostedRun(install, root, name="third").run()
        cls.third_fetched = [path for status, path in cls.host.requests() if status == 200]

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def test_every_run_completes_with_the_published_files(self):
        self.assertEqual([0, 0, 0], [self.first, self.second, self.third], self.install.pivotal_log())
        for relative, data in self.game.items():
            self.assertEqual(data, e2e.read_bytes(self.install.data_file(relative)), relative)

    def test_the_switched_variant_records_into_its_own_client_catalog(self):
        recorded = catalog_sections(self.install.data_file("DownloadCfg\\ClientResource.txt"))
        self.assertEqual(sorted(self.game), sorted(recorded))
        # So the unchanged run that follows fetches no resource again.
        self.assertEqual([], [path for path in self.third_fetched if ".txf" in path and "DownloadCfg" not in path],
                         self.third_fetched)

    def test_only_the_current_manifest_and_its_signature_stay(self):
        manifests = sorted(name for name in self.cfg_folder if name.lower().startswith("manifest."))
        self.assertEqual(["Manifest.%s.2.txt" % e2e.GAME, "Manifest.%s.2.txt.p7s" % e2e.GAME], manifests)


if __name__ == "__main__":
    unittest.main(verbosity=2)
