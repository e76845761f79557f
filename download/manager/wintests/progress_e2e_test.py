"""The percentage a plugin window is shown, end to end under Wine: a hosted Pulldock.exe
started by the plugin-window stand-in updates a game from a throttled nginx, and the
WM_HOST_PROGRESS bar-1 and WM_HOST_STATUS percentages the window receives during the
file phase move by the bytes fetched, not by the files done."""
import os
import random
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "manager-progress-e2e")
DISPLAY = e2e.Display(first=140, count=10)

LARGE = "Big\\large.bin"
LARGE_BYTES = 12 * 1024 * 1024
# Per connection, in small sends: the large file takes about 6 s, and its bytes come
# steadily rather than in bursts of a second's worth.
THROTTLE = "2m; sendfile_max_chunk 32k"
PART_NAME = re.compile(r"^~zw%[0-9a-f]{8}\.part$")


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


def game_with_large_file(seed):
    """Eleven small files and one large one that does not pack."""
    rng = random.Random(seed)
    files = e2e.sample_game(seed=seed, count=11)
    files[LARGE] = rng.randbytes(LARGE_BYTES)
    return files


class Scenario:
    """A game published and served by a throttled nginx, and one installation whose
    hosts are the throttled server."""

    def __init__(self, name, files):
        self.root = os.path.join(WORK, name)
        e2e.fresh_folder(self.root)
        self.files = files
        source, www = os.path.join(self.root, "source"), os.path.join(self.root, "www")
        e2e.write_game(source, files)
        e2e.publish(source, www)
        self.host = e2e.ResourceHost(os.path.join(self.root, "nginx"), www, throttle=THROTTLE).start()
        self.install = e2e.Installation(os.path.join(self.root, "install"))
        url = self.host.url(throttled=True)
        self.install.write_server_ini(url, url)
        self.runs = 0

    def hosted_run(self):
        self.runs += 1
        return e2e.HostedRun(self.install, self.root, name="run%d" % self.runs, timeout_ms=120000)

    def stop(self):
        self.host.stop()


def file_phase(messages):
    """(bar-1 values, status percentages) posted after the file phase began (stage 1)."""
    start = messages.index((e2e.STATUS, 0, 1))
    bar = [lparam for number, wparam, lparam in messages[start:] if number == e2e.PROGRESS and wparam == 1]
    status = [lparam for number, wparam, lparam in messages[start:] if number == e2e.STATUS and wparam == 2]
    return bar, status


def part_bytes(folder):
    """Size of the kept part in `folder` (0: none)."""
    if not os.path.isdir(folder):
        return 0
    sizes = [os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder) if PART_NAME.match(name)]
    return max(sizes, default=0)


class ProgressTestCase(unittest.TestCase):
    def assert_rises_steadily(self, values, what):
        self.assertTrue(values, what + ": none posted")
        self.assertEqual(values, sorted(values), what + " went back: %r" % values)
        self.assertEqual(100, values[-1], what + " did not end at 100: %r" % values)
        steps = sorted(set(values) - {0, 100})
        self.assertGreaterEqual(len(steps), 12, what + " rose in few steps: %r" % values)
        jumps = [later - earlier for earlier, later in zip(values, values[1:])]
        self.assertLessEqual(max(jumps), 25, what + " jumped: %r" % values)


class LargeAmongSmallTest(ProgressTestCase):
    """A first update: eleven small files and one of 12 MiB. By file count the bar
    would stand still while the large file comes; by bytes it rises with it."""

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("large-among-small", game_with_large_file(seed=19))
        cls.hosted = cls.scenario.hosted_run()
        cls.exit_code = cls.hosted.run(timeout=180)
        cls.bar, cls.status = file_phase(cls.hosted.messages())

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_update_completes(self):
        self.assertEqual(0, self.exit_code, "\n".join(self.hosted.plugin_lines()[-5:]))
        with open(self.scenario.install.data_file(LARGE), "rb") as stored:
            self.assertEqual(self.scenario.files[LARGE], stored.read())

    def test_bar_rises_steadily_with_the_bytes(self):
        self.assert_rises_steadily(self.bar, "bar 1")
        # By file count the eleven small files alone would show 91 %; by bytes the
        # bar passes through the middle while the large file comes.
        self.assertGreaterEqual(len([value for value in self.bar if 10 <= value <= 90]), 8, self.bar)

    def test_status_follows_the_bar(self):
        self.assert_rises_steadily(self.status, "status percentage")
        self.assertLessEqual(set(self.status), set(self.bar))


class ResumedFileTest(ProgressTestCase):
    """Pulldock killed when half of the large file is kept; the next run continues it
    with a range request, and its percentage starts near 0, not at the kept half."""

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("resumed", game_with_large_file(seed=23))
        install = cls.scenario.install
        killed = cls.scenario.hosted_run().start()
        folder = install.data_file("Big")
        deadline = time.time() + 120
        while time.time() < deadline and killed.process.poll() is None and part_bytes(folder) < LARGE_BYTES // 2:
            time.sleep(0.05)
        cls.was_running = e2e.kill_pulldock(install.program_dir)
        killed.wait()
        cls.kept = part_bytes(folder)
        cls.scenario.host.clear_log()
        cls.hosted = cls.scenario.hosted_run()
        cls.exit_code = cls.hosted.run(timeout=180)
        cls.bar, cls.status = file_phase(cls.hosted.messages())
        cls.requests = cls.scenario.host.requests(throttled=True)

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_the_large_file_was_continued(self):
        self.assertTrue(self.was_running, "Pulldock ended before it was killed")
        self.assertGreaterEqual(self.kept, LARGE_BYTES // 2)
        self.assertLess(self.kept, LARGE_BYTES)
        self.assertEqual(0, self.exit_code, "\n".join(self.hosted.plugin_lines()[-5:]))
        large = [status for status, path in self.requests if path.startswith("/Big")]
        self.assertEqual([206], large, self.requests)
        with open(self.scenario.install.data_file(LARGE), "rb") as stored:
            self.assertEqual(self.scenario.files[LARGE], stored.read())

    def test_percentage_starts_near_zero_and_rises_steadily(self):
        self.assertLess(self.bar[0], 15, "started at the kept fraction: %r" % self.bar)
        self.assert_rises_steadily(self.bar, "bar 1")
        self.assert_rises_steadily(self.status, "status percentage")


if __name__ == "__main__":
    unittest.main(verbosity=2)
