"""The update flow's check of the signed manifest under Wine: a hosted Pulldock.exe
against a real nginx serving a tree made by zarnpublish, its manifest signed with
openssl by the test signers. Each case serves a copy of one publication with one
fault and runs a fresh installation (or the same one, where the local state is the
subject), then checks the pivotal log, what is installed and whether the game began.

A refused update takes the shell's restart path: five managers, then the message
that gives up; the case then ends Pulldock."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "manifest-flow")
DISPLAY = e2e.Display(first=160)
MANIFEST = "DownloadCfg/Manifest.kvrq.1.txt"
SIGNATURE = MANIFEST + ".p7s"
CHECKED = "[step-5.1]: manifest checked. (version=[1],files=[%d])"


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


def sign(manifest, signer="publisher"):
    """The operators' command, by a test signer (ca.crt is the trusted test root)."""
    command = ["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-nosmimecap", "-outform", "DER",
               "-in", manifest, "-out", manifest + ".p7s",
               "-signer", os.path.join(e2e.SIGNED, signer + ".crt"),
               "-inkey", os.path.join(e2e.SIGNED, signer + ".key")]
    if signer != "selfsigned":
        command += ["-certfile", os.path.join(e2e.SIGNED, "ca.crt")]
    subprocess.run(command, check=True, capture_output=True)


read_bytes, write_bytes = e2e.read_bytes, e2e.write_bytes


def manifest_lines(www):
    return read_bytes(os.path.join(www, MANIFEST)).decode().splitlines()


def rewrite_manifest(www, edit):
    """Applies `edit` to the manifest's lines, fixes the file count and signs it again."""
    lines = edit(manifest_lines(www))
    lines[3] = "files %d" % len(lines[4:])
    write_bytes(os.path.join(www, MANIFEST), ("\n".join(lines) + "\n").encode())
    sign(os.path.join(www, MANIFEST))


def plain_resource(www):
    """A resource served as it is (a file line of 3 fields), as its tree path
    ("Data/res01.dat.kvrq.1.txf")."""
    for line in manifest_lines(www)[4:]:
        fields = line.split(" ")
        if len(fields) == 3 and not fields[0].startswith("DownloadCfg"):
            return fields[0].replace("\\", "/")
    raise AssertionError("no plain resource in the publication")


class ManifestFlowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.fresh_folder(WORK)
        cls.files = e2e.sample_game(seed=21, count=6)
        source = os.path.join(WORK, "source")
        cls.pristine = os.path.join(WORK, "published")
        e2e.write_game(source, cls.files)
        e2e.publish(source, cls.pristine)
        sign(os.path.join(cls.pristine, MANIFEST))
        cls.file_count = len(manifest_lines(cls.pristine)) - 4  # after the 4 header lines
        cls.www = os.path.join(WORK, "www")
        shutil.copytree(cls.pristine, cls.www)
        cls.host = e2e.ResourceHost(os.path.join(WORK, "nginx"), cls.www).start()
        cls.cases = 0

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def serve(self, fault=None):
        """Serves the publication afresh, with `fault(www)` applied."""
        shutil.rmtree(self.www)
        shutil.copytree(self.pristine, self.www)
        if fault:
            fault(self.www)
        self.host.clear_log()

    def installation(self, policy):
        type(self).cases += 1
        install = e2e.Installation(os.path.join(WORK, "case%d" % self.cases))
        with open(os.path.join(install.program_dir, "settings.ini"), "w", newline="") as out:
            out.write("[Verification]\r\nPublisher=%s\r\nManifest=%s\r\n" % (e2e.PUBLISHER_NAME, policy))
        install.write_server_ini(self.host.base_url, self.host.base_url)
        install.write_debug_ini()
        return install

    def run_update(self, install, name="run"):
        self.host.clear_log()
        run = e2e.HostedRun(install, install.root, name=name)
        run.run()
        return run

    def run_refused(self, install):
        """Runs until the restart path gives up; returns the run and the pivotal log."""
        run = e2e.HostedRun(install, install.root, name="refused", timeout_ms=120000)
        gave_up, log = e2e.run_until_given_up(run, install, settle_s=1.0)
        self.assertTrue(gave_up, log)
        return run, log

    def assert_installed(self, install):
        for relative, data in self.files.items():
            path = install.data_file(relative)
            self.assertTrue(os.path.exists(path), relative)
            self.assertEqual(data, read_bytes(path), relative)

    def assert_game_started(self, run, install):
        self.assertTrue(run.game_lines(wait_s=10), "no game; pivotal log:\n" + install.pivotal_log())

    def fetched(self):
        return [path.lstrip("/").replace("\\", "/") for status, path in self.host.requests() if status == 200]

    def test_refused_updates_record_nothing_and_start_no_game(self):
        resource = plain_resource(self.pristine)

        def remove(*paths):
            return lambda www: [os.remove(os.path.join(www, path)) for path in paths]

        def resign(signer):
            return lambda www: sign(os.path.join(www, MANIFEST), signer)

        def other_version(www):
            rewrite_manifest(www, lambda lines: lines[:2] + ["version 2"] + lines[3:])

        def unlisted(www):
            rewrite_manifest(www, lambda lines: [line for line in lines
                                                 if not line.startswith(resource.replace("/", "\\") + " ")])

        def unreadable(www):
            write_bytes(os.path.join(www, MANIFEST), b"zarn-manifest 1\ngame kvrq\n")
            sign(os.path.join(www, MANIFEST))

        def changed_version_file(www):
            path = os.path.join(www, "DownloadCfg", "version.cfg")
            write_bytes(path, read_bytes(path) + b"\r\n")

        def changed_resource(www):
            path = os.path.join(www, resource)
            data = bytearray(read_bytes(path))
            data[len(data) // 2] ^= 0x01
            write_bytes(path, bytes(data))

        cases = [
            ("missing", remove(MANIFEST, SIGNATURE),
             "=>[error]: manifest missing, the update stops. (policy=required)"),
            ("unsigned", remove(SIGNATURE), "=>[error]: manifest missing, the update stops. (policy=required)"),
            ("foreign signer", resign("foreign"), "=>[error]: manifest refused: foreign publisher"),
            ("self-signed", resign("selfsigned"), "=>[error]: manifest refused: untrusted certificate chain"),
            ("signed but unreadable", unreadable, "=>[error]: manifest refused: unreadable (bad manifest header)"),
            ("another version", other_version, "=>[error]: manifest refused: another game or version"),
            ("version.cfg changed", changed_version_file,
             "=>[error]: manifest refused: version.cfg differs from the manifest"),
            ("file not listed", unlisted, "=>[error]: file not in the manifest, refused!\nFile: "
             + resource.replace("/", "\\")),
            ("resource changed", changed_resource,
             "=>[error]: file differs from the manifest, refused! (error=[13])\nURL: %s%s"
             % (self.host.base_url, resource.replace("/", "\\"))),
        ]
        for name, fault, line in cases:
            with self.subTest(name):
                self.serve(fault)
                install = self.installation("required")
                run, log = self.run_refused(install)
                self.assertIn(line, log)
                self.assertEqual(5, log.count("[step-3]: start entry game thread."), log)
                self.assertNotIn("[step-7]", log)
                self.assertFalse(os.path.exists(install.data_file("version.cfg")), name)
                self.assertFalse(os.path.exists(install.data_file(resource[:-len(".kvrq.1.txf")])), name)
                self.assertEqual([], run.game_lines(wait_s=1), name)

    def test_a_signed_version_lower_than_the_installed_is_refused(self):
        self.serve()
        install = self.installation("required")
        self.assert_game_started(self.run_update(install), install)
        local = install.data_file("version.cfg")
        newer = re.sub(rb"Version=1", b"Version=3", read_bytes(local))
        write_bytes(local, newer)
        run, log = self.run_refused(install)
        self.assertIn("=>[error]: manifest version [1] is lower than the installed [3], refused.", log)
        self.assertEqual(newer, read_bytes(local))
        self.assertEqual([], run.game_lines(wait_s=1))

    def test_optional_runs_unchecked_without_a_manifest_and_off_fetches_none(self):
        for policy, line in (("optional", "[step-5.1]: manifest missing, files are not checked. (policy=optional)"),
                             ("off", "[step-5.1]: manifest check is off.")):
            with self.subTest(policy):
                self.serve(lambda www: os.remove(os.path.join(www, SIGNATURE)))
                install = self.installation(policy)
                run = self.run_update(install)
                self.assertIn(line, install.pivotal_log())
                self.assert_installed(install)
                self.assert_game_started(run, install)
                asked = [path for status, path in self.host.requests() if "Manifest" in path]
                if policy == "off":
                    self.assertEqual([], asked)
                else:
                    self.assertTrue(asked)

    def test_checked_update_and_catalogs_fetched_again_when_they_differ(self):
        self.serve()
        install = self.installation("required")
        run = self.run_update(install, "first")
        self.assertIn(CHECKED % self.file_count, install.pivotal_log())
        self.assert_installed(install)
        self.assert_game_started(run, install)

        # Unchanged: only the version file and the manifest come again.
        self.run_update(install, "second")
        self.assertEqual(sorted(["DownloadCfg/version.cfg", MANIFEST, SIGNATURE]), sorted(self.fetched()))

        # A local catalog that is not the signed one is never trusted.
        catalog = install.data_file("DownloadCfg\\SrvResource.txt")
        write_bytes(catalog, read_bytes(catalog) + b"\r\n")
        run = self.run_update(install, "third")
        fetched = self.fetched()
        self.assertIn("DownloadCfg/SrvResource.txt.kvrq.1.txf", fetched)
        self.assertIn("DownloadCfg/EntryResourceCfg.txt.kvrq.1.txf", fetched)
        self.assert_installed(install)
        self.assert_game_started(run, install)


if __name__ == "__main__":
    unittest.main()
