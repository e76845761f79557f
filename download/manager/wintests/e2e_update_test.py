"""End-to-end updates under Wine: a hosted Pulldock.exe, started by the plugin-window
stand-in exactly as a plugin starts it, brings a game up to date from a real nginx
serving a tree made by zarnpublish, then starts the signed game stand-in."""
import os
import random
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "manager-e2e")
DISPLAY = e2e.Display(first=120)
read_text = e2e.read_text
read_bytes = e2e.read_bytes


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class Scenario:
    """A game source, its publication served by nginx, and one installation."""

    def __init__(self, name, files, pack=None, cfg=False, manifest="required", settings=None):
        self.root = os.path.join(WORK, name)
        e2e.fresh_folder(self.root)
        self.source = os.path.join(self.root, "source")
        self.www = os.path.join(self.root, "www")
        self.files = dict(files)
        self.cfg = cfg
        e2e.write_game(self.source, self.files)
        e2e.publish(self.source, self.www, pack=pack, cfg=cfg)
        self.host = e2e.ResourceHost(os.path.join(self.root, "nginx"), self.www).start()
        self.install = e2e.Installation(os.path.join(self.root, "install"), manifest=manifest, extra=settings)
        self.install.write_server_ini(self.host.base_url, self.host.base_url)
        self.install.write_debug_ini()
        self.runs = 0

    def change(self, files):
        self.files.update(files)
        e2e.write_game(self.source, files)
        e2e.publish(self.source, self.www, cfg=self.cfg)

    def run(self, **options):
        self.host.clear_log()
        self.runs += 1
        run = e2e.HostedRun(self.install, self.root, name="run%d" % self.runs, **options)
        run.exit_code = run.run()
        return run

    def stop(self):
        self.host.stop()


def served_name(request_path):
    """The tree path of a request, whichever separator the client sent."""
    return request_path.lstrip("/").replace("\\", "/")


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
    """One installation over three runs: fresh, nothing changed, two files changed."""

    CHANGED = ["Data\\res03.dat", "Ui\\Skin\\res05.dat"]

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("fresh", e2e.sample_game(seed=1))
        cls.first = cls.scenario.run()
        cls.first_fetched = [p for s, p in cls.scenario.host.requests() if s == 200]
        cls.second = cls.scenario.run()
        cls.second_fetched = [p for s, p in cls.scenario.host.requests() if s == 200]
        cls.scenario.change({path: b"changed content of " + path.encode() * 50 for path in cls.CHANGED})
        cls.third = cls.scenario.run()
        cls.third_fetched = [p for s, p in cls.scenario.host.requests() if s == 200]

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

    def test_first_run_fetches_each_file_once(self):
        served = [served_name(path) for path in self.first_fetched]
        self.assertEqual(sorted(set(served)), sorted(served))
        # + version file, manifest and its signature, two catalogs
        self.assertEqual(len(self.scenario.files) + 5, len(served))

    def test_second_run_without_change_fetches_only_the_version_file_and_manifest(self):
        self.assertEqual(sorted(["DownloadCfg/version.cfg", "DownloadCfg/Manifest.kvrq.1.txt",
                                 "DownloadCfg/Manifest.kvrq.1.txt.p7s"]),
                         sorted(served_name(p) for p in self.second_fetched))
        self.assertNotIn((2526, 0, 3), self.second.messages())  # no list stage
        self.assertNotIn((2526, 0, 1), self.second.messages())  # no file stage
        self.assert_game_started(self.second, self.scenario)

    def test_published_change_fetches_only_the_changed_files(self):
        served = sorted(served_name(p) for p in self.third_fetched)
        expected = sorted(["DownloadCfg/version.cfg", "DownloadCfg/Manifest.kvrq.2.txt",
                           "DownloadCfg/Manifest.kvrq.2.txt.p7s", "DownloadCfg/SrvResource.txt.kvrq.2.txf",
                           "DownloadCfg/EntryResourceCfg.txt.kvrq.2.txf"] +
                          [path.replace("\\", "/") + ".kvrq.2.txf" for path in self.CHANGED])
        self.assertEqual(expected, served)
        self.assert_installed(self.scenario)
        self.assert_version_current(self.scenario)
        self.assert_game_started(self.third, self.scenario)


class KeepAliveTest(UpdateTestCase):
    """[Download] KeepAlive=1: the same update, its files carried by a few kept
    connections; a published change then comes the same way."""

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("keepalive", e2e.sample_game(seed=4), settings=[("Download", "KeepAlive", 1)])
        cls.first = cls.scenario.run()
        cls.first_requests = cls.scenario.host.requests()
        cls.first_connections = cls.scenario.host.connections()
        cls.scenario.change({"Data\\res03.dat": b"changed over a kept connection" * 99})
        cls.second = cls.scenario.run()
        cls.second_connections = cls.scenario.host.connections()

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_update_completes_and_starts_the_game(self):
        self.assertEqual(0, self.first.exit_code, self.first.plugin_lines())
        self.assert_game_started(self.first, self.scenario)
        self.assertEqual(0, self.second.exit_code, self.second.plugin_lines())
        self.assert_installed(self.scenario)
        self.assert_version_current(self.scenario)
        self.assert_game_started(self.second, self.scenario)

    def test_connections_carry_many_files(self):
        self.assertEqual(len(self.scenario.files) + 5, len(self.first_requests))
        # the version file's connection and at most one per worker
        self.assertLessEqual(len(self.first_connections), 6, self.first_connections)
        self.assertEqual(len(self.first_requests), sum(self.first_connections.values()))
        self.assertLessEqual(len(self.second_connections), 6, self.second_connections)


class ProgramVerificationTest(UpdateTestCase):
    """The game program comes from the resource host: only the configured publisher's
    signature lets it start. Each run publishes another build of Orvane.exe."""

    REFUSED = [("unsigned", "missing or invalid signature"),
               ("selfsigned", "untrusted certificate chain"),
               ("foreign", "foreign publisher")]

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("verify", e2e.sample_game(seed=2, count=3, signed_game="unsigned"))
        cls.results = {}
        for kind, _ in cls.REFUSED + [("publisher", None)]:
            if kind != "unsigned":
                cls.scenario.change({"Orvane.exe": read_bytes(os.path.join(e2e.SIGNED, kind, "Orvane.exe"))})
            run = cls.scenario.run()
            cls.results[kind] = (run, cls.scenario.install.pivotal_log())  # one log per process

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_foreign_unsigned_and_self_signed_programs_are_refused(self):
        for kind, reason in self.REFUSED:
            run, log = self.results[kind]
            self.assertEqual([], run.game_lines(wait_s=3), kind)
            self.assertIn("=>[error]: program refused (%s)" % reason, log, kind)
            # The routine goes on as after a failed start: the launcher still ends.
            self.assertEqual("ended updater-exit 0", run.plugin_lines()[-1], kind)

    def test_the_publishers_program_starts(self):
        run, log = self.results["publisher"]
        self.assertNotIn("program refused", log)
        self.assert_game_started(run, self.scenario)


class HostFailureTest(UpdateTestCase):
    """Real connection failures drive the launcher's restart policy."""

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("failover", e2e.sample_game(seed=3, count=3))

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_spare_host_takes_over_from_the_second_failure(self):
        install = self.scenario.install
        install.write_server_ini(e2e.dead_url(), self.scenario.host.base_url)
        run = self.scenario.run()
        log = install.pivotal_log()
        failures = log.count("=>[error]: download game version.cfg failed! (usesparehost=[0])")
        self.assertEqual(2, failures, log)
        self.assertIn("=>[error]: switch to spare resource address...", log)
        self.assertIn("[step-3]: start entry game thread.(usesparehost=[1])", log)
        self.assert_installed(self.scenario)
        self.assert_game_started(run, self.scenario)

    def test_fifth_failure_gives_up_with_a_message(self):
        install = self.scenario.install
        install.write_server_ini(e2e.dead_url(), e2e.dead_url())
        run = e2e.HostedRun(install, self.scenario.root, name="give-up", timeout_ms=120000)
        gave_up, log = e2e.run_until_given_up(run, install, settle_s=1.0)
        self.assertTrue(gave_up, log)
        self.assertEqual(5, log.count("=>[error]: download game version.cfg failed!"), log)
        self.assertEqual(5, log.count("[step-3]: start entry game thread."), log)


class FailedFileTest(UpdateTestCase):
    """A resource the host cannot serve: every manager of the restart policy stops with
    the others' files recorded and starts no game; once the host serves it again, the
    next run fetches only what is still missing."""

    BROKEN = "Aaa\\first.dat"  # requested first, so it fails while the others still run
    NAME = "failed-file"

    @classmethod
    def setUpClass(cls):
        rng = random.Random(6)
        files = e2e.sample_game(seed=6, count=3)
        files[cls.BROKEN] = rng.randbytes(50_000)
        for index in range(40):
            files["Big\\part%02d.bin" % index] = rng.randbytes(400_000)
        cls.scenario = Scenario(cls.NAME, files, pack="none")
        served = os.path.join(cls.scenario.www, cls.BROKEN.replace("\\", "/") + ".kvrq.1.txf")
        hidden = served + ".away"
        os.rename(served, hidden)
        install = cls.scenario.install
        cls.broken_run = e2e.HostedRun(install, cls.scenario.root, name="broken", timeout_ms=120000)
        cls.gave_up, cls.broken_log = e2e.run_until_given_up(cls.broken_run, install)
        path = install.data_file("DownloadCfg\\ClientResource.txt")
        cls.recorded = sorted(parse_catalog(path)) if os.path.exists(path) else []
        cls.version_made_local = os.path.exists(install.data_file("version.cfg"))
        os.rename(hidden, served)
        cls.repaired = cls.scenario.run()
        cls.repaired_fetched = [served_name(p) for s, p in cls.scenario.host.requests() if s == 200]

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_every_restart_fails_on_the_file_and_starts_no_game(self):
        self.assertTrue(self.gave_up, self.broken_log)
        self.assertEqual(5, self.broken_log.count("[step-3]: start entry game thread."), self.broken_log)
        self.assertNotIn("[step-7]", self.broken_log)
        self.assertNotIn("program refused", self.broken_log)  # no launch was tried
        self.assertEqual([], self.broken_run.game_lines(wait_s=1))
        self.assertFalse(self.version_made_local)

    def test_files_recorded_before_the_stops_are_kept(self):
        self.assertNotIn(self.BROKEN, self.recorded)
        self.assertGreater(len(self.recorded), 0)
        fetched_again = [p for p in self.repaired_fetched if p.endswith(".txf") and not p.startswith("DownloadCfg/")]
        expected = sorted(set(self.scenario.files) - set(self.recorded))
        self.assertEqual(sorted(p.replace("\\", "/") + ".kvrq.1.txf" for p in expected), sorted(fetched_again))
        self.assert_installed(self.scenario)
        self.assert_version_current(self.scenario)
        self.assert_game_started(self.repaired, self.scenario)


class LateFailedFileTest(FailedFileTest):
    """The same with the file requested last: its failure, among the last transfers, must
    not end the wait as if every file had come (no "[step-7]", no version, no game)."""

    BROKEN = "Zzz\\last.dat"
    NAME = "failed-last-file"


class CatalogFailureTest(UpdateTestCase):
    """An entry catalog the host cannot serve: the catalog phase fails, and no manager
    goes on to the files, the version or the game."""

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("failed-catalog", e2e.sample_game(seed=7, count=3))
        entry = os.path.join(cls.scenario.www, "DownloadCfg", "EntryResourceCfg.txt.kvrq.1.txf")
        os.rename(entry, entry + ".away")
        install = cls.scenario.install
        run = e2e.HostedRun(install, cls.scenario.root, name="no-catalog", timeout_ms=120000)
        cls.gave_up, cls.log = e2e.run_until_given_up(run, install)
        cls.hosted = run
        cls.version_made_local = os.path.exists(install.data_file("version.cfg"))

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_no_manager_goes_past_the_failed_catalog(self):
        self.assertTrue(self.gave_up, self.log)
        self.assertEqual(5, self.log.count("[step-3]: start entry game thread."), self.log)
        self.assertNotIn("[step-6]", self.log)
        self.assertNotIn("[step-7]", self.log)
        self.assertFalse(self.version_made_local)
        self.assertEqual([], self.hosted.game_lines(wait_s=1))


class CatalogReloadTest(UpdateTestCase):
    """With the .cfg catalog names the launcher reads the catalogs when it opens, before
    the flow fetches the new ones: the new server catalog must be the one that decides
    which files are current."""

    CHANGED = ["Data\\res00.dat", "Ui\\Skin\\res02.dat"]

    @classmethod
    def setUpClass(cls):
        cls.scenario = Scenario("reload", e2e.sample_game(seed=8, count=6), cfg=True)
        cls.first = cls.scenario.run()
        cls.scenario.change({path: b"second version of " + path.encode() * 40 for path in cls.CHANGED})
        cls.second = cls.scenario.run()
        cls.second_fetched = [served_name(p) for s, p in cls.scenario.host.requests() if s == 200]

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_changed_files_are_fetched_with_the_new_version(self):
        for path in self.CHANGED:
            self.assertIn(path.replace("\\", "/") + ".kvrq.2.txf", self.second_fetched)
        self.assert_installed(self.scenario)
        self.assert_version_current(self.scenario)
        self.assert_game_started(self.second, self.scenario)


class CatalogFallbackTest(UpdateTestCase):
    """An entry missing from the server catalog is fetched with the record of
    DownloadCfg\\SrvFirst.txt in the launcher's folder; one missing from both is
    skipped and the update still finishes. The host serves a hand-made mix of two
    publications that no manifest covers, so the installation does not check one."""

    @classmethod
    def setUpClass(cls):
        game = e2e.sample_game(seed=4, count=3)
        cls.fallback = "Data\\first.dat"
        cls.missing = "Data\\nowhere.dat"
        extra = {cls.fallback: b"listed in SrvFirst only" * 40, cls.missing: b"listed nowhere" * 40}
        # The entry list of a publication with both files, beside the server catalog
        # of one without them, at the same resource version.
        full = Scenario("fallback-full", dict(game, **extra), pack="none")
        full.stop()
        cls.scenario = Scenario("fallback", game, pack="none", manifest="off")
        entry = os.path.join("DownloadCfg", "EntryResourceCfg.txt.kvrq.1.txf")
        shutil.copy(os.path.join(full.www, entry), os.path.join(cls.scenario.www, entry))
        served = cls.fallback.replace("\\", "/") + ".kvrq.7.txf"
        os.makedirs(os.path.dirname(os.path.join(cls.scenario.www, served)), exist_ok=True)
        shutil.copy(os.path.join(full.www, cls.fallback.replace("\\", "/") + ".kvrq.1.txf"),
                    os.path.join(cls.scenario.www, served))
        first = os.path.join(cls.scenario.install.program_dir, "DownloadCfg")
        os.makedirs(first, exist_ok=True)
        size = len(extra[cls.fallback])
        with open(os.path.join(first, "SrvFirst.txt"), "w") as out:
            out.write("[%s]\r\n7|0|0|%d|0|%s\r\n" % (cls.fallback, size, cls.fallback))
        cls.extra = extra
        cls.hosted = cls.scenario.run()

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_fallback_record_fetches_the_file(self):
        with open(self.scenario.install.data_file(self.fallback), "rb") as installed:
            self.assertEqual(self.extra[self.fallback], installed.read())
        log = self.scenario.install.pivotal_log()
        self.assertIn("=>[error]: file can't found in srvresource.txt!\nFile: %s\n" % self.fallback,
                      log.replace("\r\n", "\n"))

    def test_file_missing_everywhere_is_skipped(self):
        self.assertFalse(os.path.exists(self.scenario.install.data_file(self.missing)))
        self.assertIn("  =>[error]: request error:", self.scenario.install.pivotal_log())
        self.assert_game_started(self.hosted, self.scenario)



RECORD = re.compile(r"^-?\d+\|-?\d+\|-?\d+\|-?\d+\|-?\d+\|\S+$")


def parse_catalog(path):
    """Sections of a catalog file; fails on anything a catalog cannot hold."""
    sections, current = {}, None
    for line in read_bytes(path).decode("latin-1").splitlines():
        line = line.strip(" ")
        if not line:
            continue
        if len(line) >= 3 and line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            sections.setdefault(current, [])
        else:
            if current is None:
                raise ValueError("line before any section: %r" % line)
            sections[current].append(line)
    return sections


class KillAndResumeTest(UpdateTestCase):
    """A large update killed at several points: each later run goes on from what the
    killed one recorded, and what is recorded is always whole."""

    # Files stored in the data folder. The client catalog is written in batches, so its
    # record count jumps and can reach these only at the last write.
    KILL_AT_STORED = [5, 40, 80]

    @classmethod
    def setUpClass(cls):
        rng = random.Random(5)
        files = e2e.sample_game(seed=5, count=6)
        for index in range(120):
            size = rng.randint(100_000, 1_200_000)
            if index % 10 == 0:
                files["Big\\text%03d.txt" % index] = (b"packed text %d " % index) * (size // 14)
            else:
                files["Big\\part%03d.bin" % index] = rng.randbytes(size)
        cls.scenario = Scenario("resume", files)
        cls.snapshots, cls.killed_runs = [], []
        install = cls.scenario.install
        for threshold in cls.KILL_AT_STORED:
            run = e2e.HostedRun(install, cls.scenario.root, name="killed-%d" % threshold).start()
            deadline = time.time() + 60
            while time.time() < deadline and run.process.poll() is None:
                if cls.stored_files() >= threshold:
                    break
                time.sleep(0.005)
            killed = e2e.kill_pulldock(install.program_dir)
            run.wait()
            cls.snapshots.append((threshold, killed, cls.catalog_state()))
            cls.killed_runs.append(run)
        cls.final = cls.scenario.run()

    @classmethod
    def stored_files(cls):
        return sum(1 for name in cls.scenario.files if os.path.exists(cls.scenario.install.data_file(name)))

    @classmethod
    def catalog_state(cls):
        path = cls.scenario.install.data_file("DownloadCfg\\ClientResource.txt")
        return parse_catalog(path) if os.path.exists(path) else None

    @classmethod
    def tearDownClass(cls):
        cls.scenario.stop()

    def test_kills_hit_a_running_update(self):
        for threshold, killed, catalog in self.snapshots:
            self.assertTrue(killed, "Pulldock had ended before %d files were stored" % threshold)
            self.assertLess(len(catalog or {}), len(self.scenario.files), "killed after the update")
        for run in self.killed_runs:
            self.assertTrue(run.plugin_lines()[-1].startswith("ended updater-exit"), run.plugin_lines()[-1])
            self.assertEqual([], run.game_lines())


    def test_recorded_files_are_whole_after_every_kill(self):
        for threshold, _, catalog in self.snapshots:
            for section, lines in (catalog or {}).items():
                self.assertTrue(lines and RECORD.match(lines[0]), "%s: %r" % (section, lines))
                if section in self.scenario.files:
                    with open(self.scenario.install.data_file(section), "rb") as installed:
                        self.assertEqual(self.scenario.files[section], installed.read(),
                                         "%s after the kill at %d files" % (section, threshold))

    def test_last_run_completes_the_update(self):
        self.assert_installed(self.scenario)
        self.assert_version_current(self.scenario)
        catalog = parse_catalog(self.scenario.install.data_file("DownloadCfg\\ClientResource.txt"))
        self.assertEqual(sorted(self.scenario.files), sorted(catalog))
        for name in ("SrvResource.txt", "EntryResourceCfg.txt"):
            parse_catalog(self.scenario.install.data_file("DownloadCfg\\" + name))
        self.assert_game_started(self.final, self.scenario)
        # The killed runs' temporary files were swept when their folders were written again.
        leftovers = [os.path.join(folder, name) for folder, _, names in os.walk(self.scenario.install.data_file(""))
                     for name in names if re.match(r"^~zw%[0-9a-f]{8}\.part$", name)]
        self.assertEqual([], leftovers)


if __name__ == "__main__":
    unittest.main(verbosity=2)
