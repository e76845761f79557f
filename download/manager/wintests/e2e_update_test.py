"""End-to-end updates under Wine: a hosted Pulldock.exe, started by the plugin-window
stand-in exactly as a plugin starts it, brings a game up to date from a real nginx
serving a tree made by zarnpublish, then starts the signed game stand-in."""
import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "manager-e2e")
DISPLAY = e2e.Display()


def read_text(path):
    with open(path, encoding="latin-1") as text:
        return text.read()


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class Scenario:
    """A game source, its publication served by nginx, and one installation."""

    def __init__(self, name, files):
        self.root = os.path.join(WORK, name)
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self.source = os.path.join(self.root, "source")
        self.www = os.path.join(self.root, "www")
        self.files = dict(files)
        e2e.write_game(self.source, self.files)
        e2e.publish(self.source, self.www)
        self.host = e2e.ResourceHost(os.path.join(self.root, "nginx"), self.www).start()
        self.install = e2e.Installation(os.path.join(self.root, "install"))
        self.install.write_server_ini(self.host.base_url, self.host.base_url)
        self.install.write_debug_ini()

    def change(self, files):
        self.files.update(files)
        e2e.write_game(self.source, files)
        e2e.publish(self.source, self.www)

    def run(self, **options):
        self.host.clear_log()
        run = e2e.HostedRun(self.install, self.root, **options)
        run.exit_code = run.run()
        return run

    def stop(self):
        self.host.stop()


class UpdateTestCase(unittest.TestCase):
    def assert_installed(self, scenario):
        """Every published file is in the data folder, byte for byte."""
        for relative, data in scenario.files.items():
            path = scenario.install.data_file(relative)
            self.assertTrue(os.path.exists(path), relative)
            with open(path, "rb") as installed:
                self.assertEqual(data, installed.read(), relative)

    def assert_version_current(self, scenario):
        with open(os.path.join(scenario.www, "DownloadCfg", "version.cfg"), "rb") as served, \
                open(scenario.install.data_file("version.cfg"), "rb") as local:
            self.assertEqual(served.read(), local.read())

    def assert_game_started(self, run, scenario):
        lines = run.game_lines(wait_s=10)
        self.assertTrue(lines, "the game did not start; pivotal log:\n" + scenario.install.pivotal_log())
        match = re.search(r"A 8000 (-?\d+) 1 web$", lines[0])
        self.assertIsNotNone(match, lines[0])
        # The game got the plugin window, the window that received the progress.
        self.assertIn("host %s mode 1" % match.group(1), "\n".join(lines))

    def fetched(self, scenario):
        return [path for status, path in scenario.host.requests() if status == 200]


class FreshInstallTest(UpdateTestCase):
    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("fresh", e2e.sample_game(seed=1))
        cls.first = cls.scenario.run()

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_every_file_is_fetched_and_unpacked(self):
        self.assertEqual(0, self.first.exit_code, self.first.plugin_lines())
        self.assert_installed(self.scenario)

    def test_version_catalogs_and_lander_dir_are_recorded(self):
        self.assert_version_current(self.scenario)
        client = read_text(self.scenario.install.data_file("DownloadCfg\\ClientResource.txt"))
        for relative in self.scenario.files:
            self.assertIn("[%s]" % relative, client)
        config = read_text(self.scenario.install.data_file("config.ini"))
        self.assertIn("LanderDir=" + e2e.win_path(self.scenario.install.program_dir), config)

    def test_plugin_window_sees_the_flow(self):
        messages = self.first.messages()
        self.assertEqual(e2e.SET_UPDATER, messages[0][0])
        flow = [m for m in messages if m[0] in (e2e.PROGRESS, e2e.STATUS)]
        # Version file, then the lists, then the files, then the end of the flow.
        self.assertEqual([(2526, 0, 0), (2525, 0, 0), (2525, 1, 0)], flow[:3])
        self.assertIn((2526, 0, 3), flow)
        self.assertIn((2526, 0, 1), flow)
        self.assertLess(flow.index((2526, 0, 3)), flow.index((2526, 0, 1)))
        self.assertEqual([(2526, 0, 2), (2526, 2, 100), (2525, 0, 100), (2525, 1, 100)], flow[-4:])
        # File percentages only grow, and the formatted status reaches 100.
        statuses = [m[2] for m in flow if m[0] == 2526 and m[1] == 2]
        self.assertEqual(100, statuses[-1])
        files_done = [m[2] for m in flow[flow.index((2526, 0, 1)):-4] if m[0] == 2526 and m[1] == 2]
        self.assertEqual(sorted(files_done), files_done)

    def test_signed_game_starts_with_the_plugin_window(self):
        self.assert_game_started(self.first, self.scenario)
        self.assertEqual("ended updater-exit 0", self.first.plugin_lines()[-1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
