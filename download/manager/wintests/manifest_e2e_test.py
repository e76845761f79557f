"""The signed manifest end to end under Wine: one nginx serves one published game, one
installation (Manifest=required) follows it through a series of tampered hosts. Each
tampering is a new version whose served tree is then changed; the hosted update must
refuse it (no wrong file in place or recorded, version.cfg unchanged, no game), and
after the host is repaired a clean run completes and starts the game."""
import hashlib
import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "manifest-e2e")
DISPLAY = e2e.Display(first=140)
CHANGED_FILE = "Data\\res03.dat"  # changed by every new version; the tampered resource

DIFFERS = "=>[error]: file differs from the manifest, refused! (error=[13])"
REFUSED = "=>[error]: manifest refused: "
MISSING_REQUIRED = "=>[error]: manifest missing, the update stops. (policy=required)"
MISSING_OPTIONAL = "[step-5.1]: manifest missing, files are not checked. (policy=optional)"
SIGNED_BEFORE = "[step-2.1]: a signed manifest was accepted here before: it is required."


read_bytes, write_bytes = e2e.read_bytes, e2e.write_bytes


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class Host:
    """The publisher's input, its signed publication served by nginx, and a copy of the
    served tree as published (what a repair restores). Without `deltas` the publisher
    writes none: a changed file is then fetched whole, as the tampered hosts expect."""

    def __init__(self, root, deltas=False):
        self.root = root
        self.options = [] if deltas else ["--delta-depth", "0"]
        self.source = os.path.join(root, "source")
        self.www = os.path.join(root, "www")
        self.files = e2e.sample_game(seed=11, count=6)
        e2e.write_game(self.source, self.files)
        self.version = 0
        # Plain bodies: a changed byte is a changed file, not a broken pack.
        self.publish_next({})
        self.nginx = e2e.ResourceHost(os.path.join(root, "nginx"), self.www).start()

    def publish_next(self, files):
        self.files.update(files)
        e2e.write_game(self.source, files)
        self.version += 1
        e2e.publish(self.source, self.www, version=self.version, pack="none", options=self.options)
        self.keep("published")

    def keep(self, name):
        """A copy of the served tree as it is now, to restore later."""
        copy = os.path.join(self.root, name)
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(self.www, copy)

    def restore(self, name="published"):
        shutil.rmtree(self.www)
        shutil.copytree(os.path.join(self.root, name), self.www)

    def served(self, relative):
        """Path of a served file of the current version (folder layout)."""
        return os.path.join(self.www, *relative.split("\\"))

    def resource(self, relative):
        return self.served("%s.%s.%d.txf" % (relative, e2e.GAME, self.version))

    def manifest(self):
        return e2e.zwtest.manifest_path(self.www, self.version)


# ---- the tamperings: each changes the served tree of the current version ----------

def change_a_byte(host):
    path = host.resource(CHANGED_FILE)
    data = bytearray(read_bytes(path))
    data[len(data) // 2] ^= 0x20
    write_bytes(path, bytes(data))


def forge_the_catalog(host):
    """The server catalog of another publication at the same version, whose changed file
    is served too: well-formed, but not what was signed."""
    forged_source, forged_www = os.path.join(host.root, "forged-source"), os.path.join(host.root, "forged-www")
    for folder in (forged_source, forged_www):
        shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(host.source, forged_source)
    e2e.write_game(forged_source, {CHANGED_FILE: b"not what the publisher published\n" * 80})
    e2e.publish(forged_source, forged_www, version=host.version, pack="none", sign=False)
    for served in ("DownloadCfg\\SrvResource.txt.%s.%d.txf" % (e2e.GAME, host.version),
                   "%s.%s.%d.txf" % (CHANGED_FILE, e2e.GAME, host.version)):
        shutil.copy(os.path.join(forged_www, *served.split("\\")), host.served(served))
    assert read_bytes(os.path.join(forged_www, "DownloadCfg", "SrvResource.txt.%s.%d.txf"
                                   % (e2e.GAME, host.version))) != read_bytes(
        os.path.join(host.root, "published", "DownloadCfg", "SrvResource.txt.%s.%d.txf" % (e2e.GAME, host.version)))


def rewrite_the_manifest(host):
    """A changed resource and the manifest line rewritten to match it, the publisher's
    signature kept: only the signed digest of the manifest tells."""
    change_a_byte(host)
    served = read_bytes(host.resource(CHANGED_FILE))
    name = "%s.%s.%d.txf" % (CHANGED_FILE, e2e.GAME, host.version)
    text = read_bytes(host.manifest()).decode("ascii")
    line = re.compile(r"^%s \d+ [0-9a-f]{64}$" % re.escape(name), re.M)
    assert line.search(text), text
    text = line.sub("%s %d %s" % (name, len(served), hashlib.sha256(served).hexdigest()), text)
    write_bytes(host.manifest(), text.encode("ascii"))


def sign_with(signer):
    def tamper(host):
        e2e.zwtest.sign_manifest(host.www, host.version, signer, e2e.SIGNED)
    tamper.__name__ = "sign_with_" + signer
    return tamper


def remove_the_manifest(host):
    os.remove(host.manifest() + ".p7s")
    os.remove(host.manifest())


# name, tampering, the pivotal line each refusing manager writes
REFUSALS = [
    ("a changed byte in a resource", change_a_byte, DIFFERS),
    # Another size than the manifest's: refused as a failed transfer whose line is the
    # transfer's own, so only the outcome is checked.
    ("a forged catalog", forge_the_catalog, None),
    ("a rewritten manifest under its old signature", rewrite_the_manifest,
     REFUSED + "signed digest differs from the manifest"),
    ("a manifest signed by a foreign publisher", sign_with("foreign"), REFUSED + "foreign publisher"),
    ("a self-signed manifest", sign_with("selfsigned"), REFUSED + "untrusted certificate chain"),
    ("a missing manifest under required", remove_the_manifest, MISSING_REQUIRED),
]


def parse_catalog(path):
    """Section name -> its record lines; {} when the file is missing."""
    sections, current = {}, None
    if not os.path.exists(path):
        return sections
    for line in read_bytes(path).decode("latin-1").splitlines():
        line = line.strip(" ")
        if len(line) >= 3 and line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            sections[current] = []
        elif line and current is not None:
            sections[current].append(line)
    return sections


class Snapshot:
    """What an installation holds: version.cfg, the client catalog, the game's files."""

    def __init__(self, install, names):
        self.version = read_bytes(install.data_file("version.cfg")) \
            if os.path.exists(install.data_file("version.cfg")) else None
        self.catalog = parse_catalog(install.data_file("DownloadCfg\\ClientResource.txt"))
        self.files = {name: read_bytes(install.data_file(name)) for name in names
                      if os.path.exists(install.data_file(name))}


class Outcome:
    """One hosted run: its pivotal log, the game's log, the installation before and after,
    the version.cfg the host served."""

    def __init__(self, run, log, before, after, served_version, gave_up=None):
        self.run, self.log, self.before, self.after, self.gave_up = run, log, before, after, gave_up
        self.served_version = served_version
        write_bytes(run.plugin_log.replace("-plugin.log", "-pivotal.log"), log.encode("latin-1"))  # for a reader
        self.game = run.game_lines(wait_s=1 if gave_up is not None else 10)


class HostedRuns:
    """Hosted runs of one installation (`cls.install`) against one host (`cls.host`),
    their logs below `cls.work`; `deltas`: the host's publisher writes deltas."""
    deltas = False

    @classmethod
    def begin(cls, **settings):
        """A fresh work folder, the host's first signed version (also kept as
        "version-1") and an installation with `settings` (see e2e.Installation)."""
        e2e.fresh_folder(cls.work)
        e2e.WINE.keep_server(60)
        cls.host = Host(cls.work, cls.deltas)
        cls.host.keep("version-1")
        cls.install = e2e.Installation(os.path.join(cls.work, "install"), **settings)
        cls.install.write_server_ini(cls.host.nginx.base_url, cls.host.nginx.base_url)
        cls.install.write_debug_ini()
        cls.runs = 0

    @classmethod
    def tearDownClass(cls):
        cls.host.nginx.stop()

    @classmethod
    def snapshot(cls):
        return Snapshot(cls.install, cls.host.files)

    @classmethod
    def served_version(cls):
        return read_bytes(os.path.join(cls.host.www, "DownloadCfg", "version.cfg"))

    @classmethod
    def start(cls, **options):
        cls.runs += 1
        cls.host.nginx.clear_log()
        return e2e.HostedRun(cls.install, cls.work, name="run%d" % cls.runs, **options)

    @classmethod
    def clean_run(cls):
        before, served = cls.snapshot(), cls.served_version()
        run = cls.start()
        run.exit_code = run.run()
        return Outcome(run, cls.install.pivotal_log(), before, cls.snapshot(), served)

    @classmethod
    def refused_run(cls):
        """A run every manager of the restart policy refuses: it ends with the launcher's
        message after the fifth failure (then the test ends it)."""
        before, served = cls.snapshot(), cls.served_version()
        run = cls.start(timeout_ms=120000)
        gave_up, log = e2e.run_until_given_up(run, cls.install)
        return Outcome(run, log, before, cls.snapshot(), served, gave_up)


class ManifestTamperTest(HostedRuns, unittest.TestCase):
    work = WORK

    @classmethod
    def setUpClass(cls):
        cls.begin()
        cls.first_inputs = dict(cls.host.files)
        cls.first = cls.clean_run()
        cls.refusals = {}
        for name, tamper, _ in REFUSALS:
            cls.host.publish_next({CHANGED_FILE: ("version %d of the changed file\n" % (cls.host.version + 1)
                                                  * (100 + cls.host.version)).encode()})
            inputs = dict(cls.host.files)
            tamper(cls.host)
            refused = cls.refused_run()
            cls.host.restore()
            cls.refusals[name] = (refused, inputs, cls.clean_run())
        # Optional, once signed manifests were accepted here: a host without one (its
        # signature stripped) is refused as under required.
        cls.host.publish_next({CHANGED_FILE: b"published for the optional run\n" * 90})
        remove_the_manifest(cls.host)
        cls.install.write_settings(manifest="optional")
        cls.optional_inputs = dict(cls.host.files)
        cls.optional = cls.refused_run()
        cls.install.write_settings()
        cls.host.restore()
        # Rollback: the first version, validly signed, served to an installation ahead of it.
        cls.host.restore("version-1")
        cls.rollback = cls.refused_run()
        cls.host.restore()
        cls.after_rollback = cls.clean_run()

    # ---- checks ------------------------------------------------------------------

    def assert_completed(self, outcome, files):
        """The update went through: every file of the publisher's input in place and
        recorded, the served version.cfg local, the game started."""
        self.assertIn("[step-5.1]: manifest checked.", outcome.log)
        self.assertEqual(outcome.served_version, outcome.after.version)
        for name, data in files.items():
            self.assertEqual(data, outcome.after.files.get(name), name)
            self.assertIn(name, outcome.after.catalog)
        self.assertTrue(outcome.game, "the game did not start; pivotal log:\n" + outcome.log)

    def assert_refused(self, outcome, line, inputs):
        """Every manager refused; nothing wrong is in place or recorded, and each file
        that changed holds the publisher's new input whole."""
        self.assertTrue(outcome.gave_up, outcome.log)
        self.assertEqual(5, outcome.log.count("[step-3]: start entry game thread."), outcome.log)
        if line:
            self.assertGreaterEqual(outcome.log.count(line), 5, outcome.log)
        self.assertNotIn("[step-7]", outcome.log)
        self.assertEqual(outcome.before.version, outcome.after.version)
        self.assertEqual([], outcome.game)
        for name, data in outcome.after.files.items():
            if data != outcome.before.files.get(name):
                self.assertEqual(inputs[name], data, name)
        for name, record in outcome.after.catalog.items():
            if record != outcome.before.catalog.get(name) and name in inputs:
                self.assertEqual(inputs[name], outcome.after.files.get(name), name)
        # The tampered file keeps its old record, or none (records of the files an update
        # will replace are dropped before it fetches them); never a new one.
        self.assertIn(outcome.after.catalog.get(CHANGED_FILE), (outcome.before.catalog.get(CHANGED_FILE), None))

    # ---- tests -------------------------------------------------------------------

    def test_signed_publication_installs_under_required(self):
        self.assert_completed(self.first, self.first_inputs)
        self.assertIn("[step-5.1]: manifest checked. (version=[1],files=[", self.first.log)

    def test_each_tampered_host_is_refused(self):
        for name, _, line in REFUSALS:
            with self.subTest(name):
                refused, inputs, _ = self.refusals[name]
                self.assert_refused(refused, line, inputs)

    def test_each_repaired_host_completes_the_update(self):
        for name, _, _ in REFUSALS:
            with self.subTest(name):
                _, inputs, repaired = self.refusals[name]
                self.assert_completed(repaired, inputs)
                self.assertNotIn("refused", repaired.log)

    def test_the_refused_file_is_named(self):
        catalog = "DownloadCfg\\SrvResource.txt.%s." % e2e.GAME
        for name, served in [("a changed byte in a resource", "%s.%s." % (CHANGED_FILE, e2e.GAME)),
                             ("a forged catalog", catalog)]:
            with self.subTest(name):
                lines = [line.strip() for line in self.refusals[name][0].log.splitlines()]
                named = [following for line, following in zip(lines, lines[1:])
                         if line.startswith("=>[error]:") and following.startswith(("URL: ", "File: "))]
                self.assertTrue(named, self.refusals[name][0].log)
                for following in named:
                    self.assertIn(served, following.replace("/", "\\"))

    def test_missing_manifest_under_optional_is_refused_once_one_was_accepted(self):
        outcome = self.optional
        self.assert_refused(outcome, MISSING_REQUIRED, self.optional_inputs)
        self.assertIn(SIGNED_BEFORE, outcome.log)
        self.assertNotIn(MISSING_OPTIONAL, outcome.log)

    def test_a_lower_signed_version_is_refused(self):
        # The optional run's version was never installed.
        line = "=>[error]: manifest version [1] is lower than the installed [%d], refused." % (self.host.version - 1)
        self.assert_refused(self.rollback, line, self.host.files)
        self.assertEqual(self.rollback.before.files, self.rollback.after.files)
        self.assert_completed(self.after_rollback, self.host.files)


if __name__ == "__main__":
    unittest.main(verbosity=2)
