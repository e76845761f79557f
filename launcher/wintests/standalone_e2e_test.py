"""A standalone Pulldock.exe end to end under Wine, started as a user starts it (a
channel link and a Qzone link) with its login page and resource host enciphered in
server.ini: the skin and the page appear, the page (served by nginx, run by the page
stand-in) hands over the game command, the progress window comes to the front while
the update runs from nginx, the signed game stand-in starts with the page's command,
the launcher ends, and the statistics host stand-in has received the visit's events."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import standalone_support as sa  # noqa: E402

sys.path.insert(0, os.path.join(sa.TOP, "download", "manager", "wintests"))
import e2e_support as e2e  # noqa: E402

EXIT_QUESTION = "是否确定退出微端？"
WORK = os.path.join(e2e.BINARY, "standalone-e2e")
DISPLAY = e2e.Display(first=140)


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class StandaloneFlowTest(unittest.TestCase):
    """One world (nginx, statistics host, page stand-in) for both ways of starting."""

    @classmethod
    def setUpClass(cls):
        cls.programs = sa.Programs.from_environment()
        os.makedirs(WORK, exist_ok=True)
        cls.statistics = sa.StatisticsHost(os.path.join(WORK, "statistics"))
        cls.server = sa.GameServer(e2e.WINE, cls.programs, WORK, e2e.sample_game(seed=8, count=9),
                                   throttle="16k")
        cls.override = sa.WebPageOverride(e2e.WINE, cls.programs)
        cls.override.set()

    @classmethod
    def tearDownClass(cls):
        cls.override.restore()
        cls.server.stop()
        cls.statistics.stop()

    def start(self, name, args):
        self.statistics.clear()
        install = sa.StandaloneInstall(os.path.join(WORK, name), e2e.WINE, self.programs, self.statistics.port,
                                       self.server)
        run = sa.UserStart(e2e.WINE, self.programs, install, WORK, name, args)
        run.wait()
        return install, run

    def check_flow(self, install, run, game_arguments):
        log = install.pivotal_log()
        self.assertEqual(0, run.exit_code, log)
        states = run.window_states()
        # The skin with the login page's window, before the update.
        self.assertTrue(any(s["Irregular"] == "v" and s["VexmarVD"] == "v" and s["VexmarBrowser"] == "v"
                            for s in states), states)
        # Then the progress window on top of the launcher's windows, the page hidden.
        progress = [i for i, s in enumerate(states)
                    if s["VexmarProgressWnd"] == "v" and s["top"] == "VexmarProgressWnd" and s["VexmarVD"] == "h"]
        self.assertTrue(progress, states)
        first_page = next(i for i, s in enumerate(states) if s["VexmarBrowser"] == "v")
        self.assertLess(first_page, progress[0], states)

        lines = run.game_lines(wait_s=10)
        self.assertTrue(lines, "the game did not start; pivotal log:\n" + log)
        self.assertRegex(lines[0], game_arguments)
        for relative in ("Data\\res00.dat", "Orvane.exe"):
            self.assertTrue(os.path.exists(install.data_file(relative)), relative)

        events = self.statistics.events()
        self.assertEqual("LaunchPulldock", events[0], events)
        # "LaunchGame" is sent at once when the game starts, while the tenths go through
        # the reporter's queue: the last tenth may still be queued then, and arrive after it.
        self.assertEqual(1, events.count("LaunchGame"), events)
        progress = [name for name in events[1:] if name != "LaunchGame"]
        tenths = [int(name[len("DownLoadProgress"):]) for name in progress]
        self.assertEqual(["DownLoadProgress%d" % t for t in tenths], progress, events)
        self.assertEqual(sorted(set(tenths)), tenths, "tenths in order, none repeated")
        self.assertEqual(10, tenths[-1], events)

    def test_channel_link_with_the_hash_command(self):
        install, run = self.start("channel", sa.CHANNEL_ARGS)
        self.check_flow(install, run, r"#Zarn 8000 player7 0 pid=web,sid=s9,game=kvrq -?\d+ \d+ web$")

    def test_qzone_link_with_the_plain_command(self):
        install, run = self.start("qzone", sa.QZONE_ARGS)
        self.check_flow(install, run, r"Zarn 8000 -?\d+ \d+ web$")


    def test_exit_question_at_the_login_page(self):
        """Cancel keeps the launcher; OK ends it and reports "Pulldock_Exit" at once."""
        self.statistics.clear()
        install = sa.StandaloneInstall(os.path.join(WORK, "exit"), e2e.WINE, self.programs, self.statistics.port,
                                       self.server)
        run = sa.UserStart(e2e.WINE, self.programs, install, WORK, "exit", sa.WAITING_ARGS)
        try:
            self.assertTrue(self.statistics.wait_for("LaunchPulldock", 90), install.pivotal_log())
            self.assertEqual(["Zarnhold", EXIT_QUESTION], run.answer_exit_question(2))
            time.sleep(2)
            self.assertTrue(run.running())
            self.assertEqual(["LaunchPulldock"], self.statistics.events())

            self.assertEqual(["Zarnhold", EXIT_QUESTION], run.answer_exit_question(1))
            self.assertEqual(0, run.wait(timeout=60), install.pivotal_log())
            self.assertEqual(["LaunchPulldock", "Pulldock_Exit"], self.statistics.events())
            self.assertEqual([], run.game_lines())
        finally:
            if run.exit_code is None:
                e2e.kill_pulldock(install.program_dir)
                run.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
