"""End to end under Wine with nginx: published names with a blank, '#', '+', '&',
parentheses and code page 936 characters, plain and packed, arrive with the manifest
checked (the request line carries what it cannot hold raw as %XX); and the box the launcher shows when its restarts end,
read as the user sees it: the unverified-update text after refusals (a foreign
signer, a changed file), the network text after failed connections."""
import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "names-e2e")
DISPLAY = e2e.Display(first=170)
BOX_TEXT = os.environ.get("ZW_BOX_TEXT", "")

# The launcher's own texts (code page 936).
UNVERIFIED_TEXT = "无法验证本次更新，请稍后再试或联系游戏客服。".encode("gbk")
NETWORK_TEXT = b"network connection is not response now.Please try again later."


def named_game():
    """Files whose names need encoding on the request line; text packs, random bytes
    stay plain, so each kind of name comes both ways."""
    rng = random.Random(21)
    text = lambda n: ("line %d of a named file\n" % n * 400).encode()  # noqa: E731
    noise = lambda n: bytes(rng.getrandbits(8) for _ in range(3000 + n))  # noqa: E731
    files = {
        "Data\\big assets.pak": text(1),
        "Data\\big assets plain.bin": noise(1),
        "Maps\\(1) start.dat": text(2),
        "Maps\\no#1.dat": noise(2),
        "Maps\\a+b&c.dat": text(3),
        "Ui\\a+b&c #2.dat": noise(3),
        "地图\\城镇 1.dat": text(4),
        "地图\\城镇 2.bin": noise(4),
    }
    files.update(e2e.sample_game(seed=21, count=2))
    return files


def serve_code_page_names(www):
    """The publisher ran under Wine, whose files on Linux have UTF-8 names; the client
    asks for a name's code page 936 bytes, so a host stores the names as those bytes."""
    for folder, dirs, names in os.walk(www.encode(), topdown=False):
        for name in dirs + names:
            try:
                name.decode("ascii")
            except UnicodeDecodeError:
                os.rename(os.path.join(folder, name), os.path.join(folder, name.decode("utf-8").encode("gbk")))


def box_text(seconds=10):
    """The text of the open "Tip" box, as bytes of the launcher's code page."""
    code, output = e2e.WINE.output([BOX_TEXT, "Tip", str(seconds * 1000)])
    if code != 0:
        return None
    return bytes.fromhex(output.strip().splitlines()[-1])


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class NamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.fresh_folder(WORK)
        cls.game = named_game()
        cls.source = os.path.join(WORK, "source")
        e2e.write_game(cls.source, cls.game)
        cls.host = e2e.ResourceHost(os.path.join(WORK, "nginx"), os.path.join(WORK, "www")).start()

    @classmethod
    def tearDownClass(cls):
        cls.host.stop()

    def publish(self, sign="publisher", change=None):
        """A fresh publication of the named game; `change(www)` alters it after signing."""
        www = self.host.root
        shutil.rmtree(www, ignore_errors=True)
        e2e.publish(self.source, www, sign=sign, pack="auto")
        serve_code_page_names(www)
        if change:
            change(www)
        self.host.clear_log()

    def installation(self, name, host_url=None):
        install = e2e.Installation(os.path.join(WORK, name), manifest="required")
        install.write_server_ini(host_url or self.host.base_url)
        install.write_debug_ini()
        return install

    def test_names_arrive_plain_and_packed_with_the_manifest_checked(self):
        self.publish()
        install = self.installation("names")
        run = e2e.HostedRun(install, WORK, name="names")
        self.assertEqual(0, run.run(), install.pivotal_log())
        log = install.pivotal_log()
        self.assertIn("[step-5.1]: manifest checked.", log)
        for relative, data in self.game.items():
            with self.subTest(relative):
                self.assertEqual(data, e2e.read_bytes(install.data_file(relative)))
        requests = self.host.requests()
        self.assertEqual([], [r for r in requests if r[0] != 200], requests)
        paths = [path for _, path in requests]
        # On the wire, each byte a line cannot carry as %XX; the rest as it was.
        for encoded in ("big%20assets.pak.kvrq.", "big%20assets%20plain.bin.kvrq.", "(1)%20start.dat.kvrq.",
                        "no%231.dat.kvrq.", "a+b&c.dat.kvrq.", "a+b&c%20%232.dat.kvrq.",
                        "%B5%D8%CD%BC", "%B3%C7%D5%F2%201.dat.kvrq.", "%B3%C7%D5%F2%202.bin.kvrq."):
            self.assertTrue(any(encoded in path for path in paths), (encoded, paths))
        self.assertTrue(run.game_lines(wait_s=10), log)

    def give_up(self, name, host_url=None):
        """A hosted start whose every restart fails: the give-up box's text and the log."""
        install = self.installation(name, host_url)
        run = e2e.HostedRun(install, WORK, name=name, timeout_ms=120000)
        run.start()
        try:
            self.assertTrue(e2e.wait_for_give_up(), install.pivotal_log())
            text = box_text()
            log = install.pivotal_log()
        finally:
            e2e.kill_pulldock(install.program_dir)
            run.wait()
        return text, log

    def test_the_box_at_give_up_says_why_the_restarts_ended(self):
        def change_a_file(www):
            # Same size, another byte: only the manifest's digest tells.
            path = os.path.join(www, "Maps", "no#1.dat.kvrq.1.txf")
            data = bytearray(e2e.read_bytes(path))
            data[100] ^= 0xFF
            e2e.write_bytes(path, bytes(data))

        cases = [
            ("foreign-signer", "foreign", None, UNVERIFIED_TEXT,
             "=>[error]: manifest refused: foreign publisher: [Verification] Publisher is [%s], the signer "
             "[Someone Else Games]" % e2e.PUBLISHER_NAME),
            ("changed-file", "publisher", change_a_file, UNVERIFIED_TEXT,
             "=>[error]: file differs from the manifest, refused! (error=[13])"),
            ("no-host", None, None, NETWORK_TEXT, "=>[error]: last attempt: socket error [10061]."),
        ]
        for name, sign, change, text, line in cases:
            with self.subTest(name):
                if sign:
                    self.publish(sign=sign, change=change)
                shown, log = self.give_up(name, None if sign else e2e.dead_url())
                self.assertEqual(text, shown, log)
                self.assertIn(line, log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
