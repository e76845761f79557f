"""End to end under Wine: an installation whose data folder is its program folder (the
folder ends in the platform's name), served a game that names the installation's own
files. Those entries are refused: they never overwrite Pulldock.exe, a library beside
it, settings.ini or server.ini; the update fails and starts no game; once the host
serves a clean publication, the next run completes and starts the game."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "protected-e2e")
DISPLAY = e2e.Display(first=130)

# Served under the installation's own names; none may land.
HOSTILE = {
    "Pulldock.exe": b"MZ not the launcher",
    "version.dll": b"MZ a library the launcher would load",
    "settings.ini": b"[Verification]\r\nPublisher=Someone Else\r\n",
    "server.ini": b"[Default]\r\nres_host=http://127.0.0.2/\r\n",
}
REFUSED_KINDS = ["a program or library of the installation", "a settings file of the installation"]


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


def read_bytes(path):
    return e2e.read_bytes(path) if os.path.exists(path) else None


class ProgramFolderInstallation(e2e.Installation):
    """Pulldock.exe in ROOT/Play/web: its folder is also the game's data folder."""

    def __init__(self, root):
        super().__init__(root)
        folder = os.path.join(root, "Play", e2e.PLATFORM)
        os.makedirs(folder, exist_ok=True)
        for name in os.listdir(self.program_dir):
            shutil.move(os.path.join(self.program_dir, name), folder)
        os.rmdir(self.program_dir)
        self.program_dir = self.data_dir = folder


class ProtectedEntriesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        root = os.path.join(WORK, "program-folder")
        e2e.fresh_folder(root)
        cls.source, cls.www = os.path.join(root, "source"), os.path.join(root, "www")
        cls.game = e2e.sample_game(seed=11, count=3)
        e2e.write_game(cls.source, dict(cls.game, **HOSTILE))
        e2e.publish(cls.source, cls.www)
        cls.host = e2e.ResourceHost(os.path.join(root, "nginx"), cls.www).start()
        install = cls.install = ProgramFolderInstallation(os.path.join(root, "install"))
        install.write_server_ini(cls.host.base_url, cls.host.base_url)
        install.write_debug_ini()
        cls.before = {name: read_bytes(os.path.join(install.program_dir, name)) for name in HOSTILE}

        cls.refused_run = e2e.HostedRun(install, root, name="refused", timeout_ms=120000)
        cls.gave_up, cls.refused_log = e2e.run_until_given_up(cls.refused_run, install)
        cls.after = {name: read_bytes(os.path.join(install.program_dir, name)) for name in HOSTILE}
        cls.version_made_local = os.path.exists(install.data_file("version.cfg"))

        # The host is repaired: a publication without the hostile names.
        shutil.rmtree(cls.source)
        shutil.rmtree(cls.www)
        e2e.write_game(cls.source, cls.game)
        e2e.publish(cls.source, cls.www, version=2)
        cls.host.clear_log()
        cls.repaired = e2e.HostedRun(install, root, name="repaired")
        cls.repaired.exit_code = cls.repaired.run()

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def test_the_installation_files_are_never_overwritten(self):
        self.assertEqual(self.before, self.after)
        self.assertIsNone(self.after["version.dll"])
        for kind in REFUSED_KINDS:
            self.assertIn("=>[error]: resource entry refused (%s): " % kind, self.refused_log)
        for name in HOSTILE:
            self.assertIn("): %s" % name, self.refused_log, name)

    def test_a_refused_entry_fails_the_update_and_starts_no_game(self):
        self.assertTrue(self.gave_up, self.refused_log)
        self.assertEqual(5, self.refused_log.count("[step-3]: start entry game thread."), self.refused_log)
        self.assertNotIn("[step-7]", self.refused_log)
        self.assertFalse(self.version_made_local)
        self.assertEqual([], self.refused_run.game_lines(wait_s=1))

    def test_a_clean_publication_then_completes(self):
        self.assertEqual(0, self.repaired.exit_code, self.repaired.plugin_lines())
        for relative, data in self.game.items():
            self.assertEqual(data, read_bytes(self.install.data_file(relative)), relative)
        self.assertEqual(self.before, {name: read_bytes(os.path.join(self.install.program_dir, name))
                                       for name in HOSTILE})
        self.assertTrue(self.repaired.game_lines(wait_s=10), self.install.pivotal_log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
