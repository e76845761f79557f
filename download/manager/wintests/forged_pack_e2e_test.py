"""End to end under Wine: a host that checks nothing (an unsigned publication, Manifest
off or optional) serves forgeries. A catalog pack that holds a second file, a catalog
pack that holds another catalog, an entry list naming version.cfg in a spelling of its
own, and a version file, manifest signature or manifest beyond its cap are each
refused: the update fails and starts no game, and no file of the forgery lands
(version.cfg least of all). The untouched publication completes."""
import os
import shutil
import struct
import sys
import unittest
import lzma

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "forged-pack-e2e")
DISPLAY = e2e.Display(first=150)
ENTRY_LIST = "DownloadCfg\\EntryResourceCfg.txt"
SERVER_CATALOG = "DownloadCfg\\SrvResource.txt"
FORGED_VERSION = b"[Version]\r\nVersion=99\r\nGameName=kvrq\r\n"


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


def unpack(body):
    """The entries (name, data) of a served pack."""
    properties, dictionary = body[0], struct.unpack("<I", body[1:5])[0]
    size = int(body[5:37].split(b"\0")[0].strip())
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": dictionary, "lc": properties % 9,
                "lp": properties // 9 % 5, "pb": properties // 45}]
    plain = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(body[37:], max_length=size)
    count = struct.unpack("<I", plain[:4])[0]
    entries, at = [], 4 + 268 * count
    for index in range(count):
        record = plain[4 + 268 * index:4 + 268 * (index + 1)]
        length = struct.unpack("<I", record[4:8])[0]
        entries.append((record[8:].split(b"\0")[0].decode(), plain[at:at + length]))
        at += length
    return entries


def pack(entries):
    """A served pack of `entries` (name, data), as the publisher lays one out."""
    table = b"".join(struct.pack("<II", 0, len(data)) + name.encode().ljust(260, b"\0")
                     for name, data in entries)
    plain = struct.pack("<I", len(entries)) + table + b"".join(data for _, data in entries)
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}]
    stream = lzma.compress(plain, format=lzma.FORMAT_RAW, filters=filters)
    return bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 1 << 16) + str(len(plain)).encode().ljust(32, b"\0") + stream


def served(www, relative):
    """The served file of catalog `relative` (its one published version)."""
    folder, name = os.path.split(relative.replace("\\", "/"))
    matches = [n for n in os.listdir(os.path.join(www, folder)) if n.startswith(name + ".") and n.endswith(".txf")]
    assert len(matches) == 1, matches
    return os.path.join(www, folder, matches[0])


def forge_second_entry(www):
    # The entry list's pack also carries the installed version file.
    path = served(www, ENTRY_LIST)
    e2e.write_bytes(path, pack(unpack(e2e.read_bytes(path)) + [("version.cfg", FORGED_VERSION)]))


def forge_other_catalog(www):
    # The server catalog's pack holds an entry list that names nothing.
    e2e.write_bytes(served(www, SERVER_CATALOG), pack([(ENTRY_LIST, b"[Default]\r\n")]))


def forge_dotted_entry(www):
    # The entry list names the installed version file as ".\.\version.cfg".
    path = served(www, ENTRY_LIST)
    (name, data), = unpack(e2e.read_bytes(path))
    e2e.write_bytes(path, pack([(name, data.replace(b"[Default]\r\n", b"[Default]\r\n.\\.\\version.cfg\r\n", 1))]))


def forge_huge_version_file(www):
    # A version file one byte beyond its 1 MiB cap, valid up to there.
    path = os.path.join(www, "DownloadCfg", "version.cfg")
    text = e2e.read_bytes(path)
    e2e.write_bytes(path, text + b";" * ((1 << 20) + 1 - len(text)))


def forge_huge_signature(www):
    # A manifest signature one byte beyond its 1 MiB cap.
    e2e.write_bytes(os.path.join(www, "DownloadCfg", "Manifest.kvrq.1.txt.p7s"), b"\0" * ((1 << 20) + 1))


def forge_huge_manifest(www):
    # A small signature, then a manifest one byte beyond its 64 MiB cap.
    e2e.write_bytes(os.path.join(www, "DownloadCfg", "Manifest.kvrq.1.txt.p7s"), b"\0" * 100)
    e2e.write_bytes(os.path.join(www, "DownloadCfg", "Manifest.kvrq.1.txt"), b"\n" * ((64 << 20) + 1))


# (name, forgery, the policy of the installation, the refusal's pivotal line)
FORGERIES = [
    ("second-entry", forge_second_entry, "off",
     "=>[error]: pack refused (not exactly one entry): %s" % ENTRY_LIST),
    ("other-catalog", forge_other_catalog, "off",
     "=>[error]: pack refused (the entry is not the requested file): %s" % SERVER_CATALOG),
    ("dotted-entry", forge_dotted_entry, "off",
     "=>[error]: resource entry refused (not a plain path below the data folder): .\\.\\version.cfg"),
    ("huge-version-file", forge_huge_version_file, "off", "=>[error]: file beyond 1048576 bytes, refused!"),
    ("huge-signature", forge_huge_signature, "optional", "=>[error]: file beyond 1048576 bytes, refused!"),
    ("huge-manifest", forge_huge_manifest, "optional", "=>[error]: file beyond 67108864 bytes, refused!"),
]


class ForgedPackTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        root = cls.root = WORK
        e2e.fresh_folder(root)
        source = os.path.join(root, "source")
        cls.www, cls.pristine = os.path.join(root, "www"), os.path.join(root, "pristine")
        cls.game = e2e.sample_game(seed=5, count=4)
        e2e.write_game(source, cls.game)
        e2e.publish(source, cls.pristine, sign=False)
        shutil.copytree(cls.pristine, cls.www)
        cls.host = e2e.ResourceHost(os.path.join(root, "nginx"), cls.www).start()

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def installation(self, name, manifest="off"):
        install = e2e.Installation(os.path.join(self.root, name), manifest=manifest)
        install.write_server_ini(self.host.base_url, self.host.base_url)
        install.write_debug_ini()
        return install

    def serve(self, forge=None):
        shutil.rmtree(self.www)
        shutil.copytree(self.pristine, self.www)
        if forge:
            forge(self.www)

    def test_each_forgery_is_refused_and_nothing_of_it_lands(self):
        for name, forge, policy, refusal in FORGERIES:
            with self.subTest(name):
                self.serve(forge)
                install = self.installation(name, policy)
                run = e2e.HostedRun(install, self.root, name=name, timeout_ms=120000)
                gave_up, log = e2e.run_until_given_up(run, install)
                self.assertTrue(gave_up, log)
                self.assertIn(refusal, log)
                self.assertNotIn("[step-7]", log)
                self.assertFalse(os.path.exists(install.data_file("version.cfg")), log)
                for oversized in ("version.cfg", "Manifest.kvrq.1.txt", "Manifest.kvrq.1.txt.p7s"):
                    path = install.data_file("DownloadCfg\\" + oversized)
                    self.assertTrue(not os.path.exists(path) or os.path.getsize(path) <= 1 << 20, path)
                entry_list = install.data_file(ENTRY_LIST)
                if os.path.exists(entry_list):
                    self.assertNotEqual(b"[Default]\r\n", e2e.read_bytes(entry_list))
                self.assertEqual([], run.game_lines(wait_s=1))

    def test_the_untouched_publication_completes(self):
        self.serve()
        install = self.installation("untouched")
        run = e2e.HostedRun(install, self.root, name="untouched")
        self.assertEqual(0, run.run(), run.plugin_lines())
        for relative, data in self.game.items():
            self.assertEqual(data, e2e.read_bytes(install.data_file(relative)), relative)
        self.assertTrue(run.game_lines(wait_s=10), install.pivotal_log())


if __name__ == "__main__":
    unittest.main(verbosity=2)
