"""End to end under Wine: a page cannot steer the data folder onto the installation.
nginx serves a signed game that also names the installation's own files. Tried as an
attacker would, a hosted start whose pid names the program folder `Launcher` (in any
spelling) and whose game is empty is refused before any update; an installation in
the old environment (data in the program folder, on purpose) that is served a refused
update gives up after five runs; an installation inside the hall platform's data
folder (so that folder holds the program folder) is refused before any update, with
the give-up box. In no case is a file of the installation written."""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "datafolder-e2e")
DISPLAY = e2e.Display(first=140)
STEP_3 = "[step-3]: start entry game thread."

# Served under the installation's own names; none may land.
HOSTILE = {
    "Pulldock.exe": b"MZ not the launcher",
    "version.dll": b"MZ a library the launcher would load",
    "settings.ini": b"[Verification]\r\nPublisher=Someone Else\r\n",
    "server.ini": b"[Default]\r\nres_host=http://127.0.0.2/\r\n",
}


def setUpModule():
    DISPLAY.start()
    e2e.fresh_folder(WORK)
    global SOURCE, WWW, HOST
    SOURCE, WWW = os.path.join(WORK, "source"), os.path.join(WORK, "www")
    e2e.write_game(SOURCE, dict(e2e.sample_game(seed=16, count=3), **HOSTILE))
    e2e.publish(SOURCE, WWW)
    HOST = e2e.ResourceHost(os.path.join(WORK, "nginx"), WWW).start()


def tearDownModule():
    HOST.stop()
    DISPLAY.stop()


def snapshot(folder):
    """Every file below `folder` with its bytes, but the launcher's own pivotal.log."""
    files = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            relative = os.path.relpath(path, folder)
            if relative != "pivotal.log":
                files[relative] = e2e.read_bytes(path)
    return files


def server_ini(sections):
    """server.ini of (section, [(key, value)...]) pairs."""
    text = ""
    for section, pairs in sections:
        text += "[%s]\r\n" % section + "".join("%s=%s\r\n" % pair for pair in pairs)
    return text


def host_keys():
    return [("res_host", HOST.base_url), ("res_host_spare", HOST.base_url), ("exe_file", "Orvane.exe")]


def write_text(path, text):
    with open(path, "w", newline="") as out:
        out.write(text)


class AttackerStartTest(unittest.TestCase):
    """The standard installation ROOT/Launcher, its data folder ROOT/kvrq/web; the
    section "Default" would serve. An empty game (or pid) would make the program
    folder's parent, or with pid=launcher the program folder itself, the data folder."""

    COMMANDS = [
        ("lower", "x 1 game=,pid=launcher"),
        ("upper", "x 1 game=,pid=LAUNCHER"),
        ("exact", "x 1 game=,pid=Launcher"),
        ("no-pid", "x 1 game=kvrq"),
        ("hash", "#x 1 acc 0 game=,pid=launcher"),
    ]

    def test_refused_before_any_update_and_nothing_written(self):
        for name, command in self.COMMANDS:
            with self.subTest(command=command):
                root = os.path.join(WORK, "attack-" + name)
                e2e.fresh_folder(root)
                install = e2e.Installation(root)
                install.write_server_ini(HOST.base_url)
                install.write_debug_ini()
                before = snapshot(install.program_dir)
                HOST.clear_log()
                run = e2e.HostedRun(install, root, name=name, timeout_ms=60000, start_command=command)
                run.start()
                # The launcher ends by itself: no update, no restart, nothing to wait for.
                self.assertEqual(0, run.wait(timeout=60), run.plugin_lines())
                log = install.pivotal_log()
                self.assertIn("=>[fatal error]: start command value \"", log)
                self.assertIn("\" is empty or missing!", log)
                self.assertNotIn(STEP_3, log)
                self.assertEqual(before, snapshot(install.program_dir))
                # Nor beside it, in the parent an empty pid and game would have made the data folder.
                self.assertEqual(["Launcher"], [n for n in os.listdir(root) if not n.startswith(name + "-")])
                self.assertEqual([], HOST.requests())
                self.assertEqual([], run.game_lines(wait_s=1))
                self.assertEqual([], e2e.pulldock_pids(install.program_dir))


class OldEnvironmentGiveUpTest(unittest.TestCase):
    """[Dump] addr selects the old environment: the program folder is the data folder
    on purpose. The served names of the installation are refused on every run; the
    launcher restarts on the same host and gives up at the fifth failure."""

    @classmethod
    def setUpClass(cls):
        root = os.path.join(WORK, "old-environment")
        e2e.fresh_folder(root)
        install = cls.install = e2e.Installation(root)
        write_text(os.path.join(install.program_dir, "server.ini"), server_ini([
            ("Dump", [("addr", "127.0.0.1")]),
            ("%s_%s" % (e2e.PLATFORM, e2e.GAME), [("exe_file", "Orvane.exe")]),
            ("Default", host_keys()),
        ]))
        install.write_debug_ini()
        cls.installation_files = ["Pulldock.exe", "settings.ini", "server.ini", "download_debug.ini"]
        cls.before = {n: e2e.read_bytes(os.path.join(install.program_dir, n)) for n in cls.installation_files}
        cls.hosted = e2e.HostedRun(install, root, name="old", timeout_ms=120000)
        # A sixth run would show within the settle time: a refused run takes well under a second.
        cls.gave_up, cls.log = e2e.run_until_given_up(cls.hosted, install, settle_s=3.0)

    def test_five_runs_then_the_give_up_box(self):
        self.assertIn("[step-2]: current is in [new] download environment.", self.log)  # [Dump] says "new"
        self.assertTrue(self.gave_up, self.log[-3000:])
        self.assertEqual(5, self.log.count(STEP_3), self.log[-3000:])
        self.assertIn("=>[error]: resource entry refused (", self.log)

    def test_the_installation_is_not_overwritten(self):
        after = {n: e2e.read_bytes(os.path.join(self.install.program_dir, n)) for n in self.installation_files}
        self.assertEqual(self.before, after)
        self.assertFalse(os.path.exists(os.path.join(self.install.program_dir, "version.dll")))
        self.assertEqual([], self.hosted.game_lines(wait_s=1))


def roaming_app_data():
    users = os.path.join(e2e.WINE.prefix_dir, "drive_c", "users")
    for user in sorted(os.listdir(users)):
        folder = os.path.join(users, user, "AppData", "Roaming")
        if user != "Public" and os.path.isdir(folder):
            return folder
    raise unittest.SkipTest("no roaming application-data folder in the prefix")


class DataFolderAboveTheInstallationTest(unittest.TestCase):
    """pid=qqgame keeps its data in <AppData>\\tamix\\kvrq\\qqgame. An installation below
    that folder (here reached through the Z: drive, a spelling other than the C: path
    the rule makes) would have every entry reach it through a sub-path: refused."""

    @classmethod
    def setUpClass(cls):
        cls.data_dir = os.path.join(roaming_app_data(), "tamix", e2e.GAME, "qqgame")
        root = cls.root = os.path.join(cls.data_dir, "zw-datafolder-e2e")
        shutil.rmtree(root, ignore_errors=True)
        install = cls.install = e2e.Installation(root)
        write_text(os.path.join(install.program_dir, "server.ini"),
                   server_ini([("qqgame_%s" % e2e.GAME, host_keys()), ("Default", host_keys())]))
        install.write_debug_ini()
        cls.before = snapshot(install.program_dir)
        cls.data_before = sorted(os.listdir(cls.data_dir))
        HOST.clear_log()
        cls.hosted = e2e.HostedRun(install, WORK, name="above", timeout_ms=60000,
                                start_command="A 8000 pid=qqgame,game=%s" % e2e.GAME)
        cls.gave_up, cls.log = e2e.run_until_given_up(cls.hosted, install, settle_s=1.0)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_refused_with_the_give_up_box_and_no_update(self):
        self.assertTrue(self.gave_up, self.log)
        self.assertIn("=>[fatal error]: data folder [", self.log)
        self.assertIn("] holds the program folder [", self.log)
        self.assertNotIn("[step-1]", self.log)
        self.assertNotIn(STEP_3, self.log)
        self.assertEqual([], HOST.requests())

    def test_nothing_is_written(self):
        self.assertEqual(self.before, snapshot(self.install.program_dir))
        self.assertEqual(self.data_before, sorted(os.listdir(self.data_dir)))
        self.assertEqual([], self.hosted.game_lines(wait_s=1))


if __name__ == "__main__":
    unittest.main(verbosity=2)
