"""A hosted Pulldock.exe (started hidden by the plugin-window stand-in) brings a game
up to date from nginx and starts it, with the statistics host stand-in as its
statistics host: a launcher started by a plugin sends no report at all."""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("ZW_SOURCE_DIR", os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "download", "manager", "wintests"))
import e2e_support as e2e  # noqa: E402

STATISTICS_HOST = os.path.join(SOURCE, "testbed", "statistics", "statistics_host.py")
WORK = os.path.join(e2e.BINARY, "report-e2e")
DISPLAY = e2e.Display()


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class HostedLauncherTest(unittest.TestCase):
    def setUp(self):
        self.statistics_dir = os.path.join(WORK, "statistics")
        self.nginx_dir = os.path.join(WORK, "nginx")
        e2e.ResourceHost(self.nginx_dir, None).stop()  # left by an aborted run
        subprocess.run([sys.executable, STATISTICS_HOST, "stop", self.statistics_dir], check=False)
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        ports = subprocess.run([sys.executable, STATISTICS_HOST, "start", self.statistics_dir],
                               check=True, capture_output=True, text=True).stdout.split()
        self.report_port, self.control_port = int(ports[0]), int(ports[1])

        source, www = os.path.join(WORK, "source"), os.path.join(WORK, "www")
        e2e.write_game(source, e2e.sample_game(seed=3, count=6))
        e2e.publish(source, www)
        self.host = e2e.ResourceHost(self.nginx_dir, www).start()
        self.install = e2e.Installation(os.path.join(WORK, "install"))
        self.install.write_server_ini(self.host.base_url, self.host.base_url)
        with open(os.path.join(self.install.program_dir, "settings.ini"), "w") as out:
            out.write("[Verification]\r\nPublisher=%s\r\nManifest=required\r\n"
                      "[Report]\r\nStatisticsHost=127.0.0.1:%d\r\n"
                      % (e2e.PUBLISHER_NAME, self.report_port))

    def tearDown(self):
        self.host.stop()
        subprocess.run([sys.executable, STATISTICS_HOST, "stop", self.statistics_dir], check=False)

    def counts(self):
        import urllib.request
        with urllib.request.urlopen("http://127.0.0.1:%d/counts" % self.control_port, timeout=10) as answer:
            return answer.read().decode()

    def test_a_whole_hosted_update_reports_nothing(self):
        run = e2e.HostedRun(self.install, WORK)
        self.assertEqual(0, run.run(), run.plugin_lines())
        lines = run.game_lines(wait_s=10)
        self.assertTrue(lines, "the game did not start; pivotal log:\n" + self.install.pivotal_log())
        # The launcher has ended: whatever it would have sent is on the wire by now.
        self.assertEqual("posts 0 resets 0", self.counts())
        with open(os.path.join(self.statistics_dir, "posts.log"), "rb") as posts:
            self.assertEqual(b"", posts.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
