"""End to end under Wine with nginx: a data folder on a small filesystem (a size-limited
tmpfs this test mounts) that fills up while a body is written. The file fails with the
disk named as the cause: nothing of it is recorded or left behind, the launcher restarts
as after any failure, and the box it shows when the restarts end says that the disk is
full. With room again, the next run completes.

Mounting needs root or CAP_SYS_ADMIN; without it the test is skipped (the failing write
itself is also covered by the transfer tests, through their write seam)."""
import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support as e2e  # noqa: E402

WORK = os.path.join(e2e.BINARY, "diskfull-e2e")
DISPLAY = e2e.Display(first=130)
BOX_TEXT = os.environ.get("ZW_BOX_TEXT", "")

# 磁盘空间不足，无法保存游戏文件。请清理磁盘后重新启动游戏！ (code page 936)
DISK_FULL_TEXT = "磁盘空间不足，无法保存游戏文件。请清理磁盘后重新启动游戏！".encode("gbk")
SMALL_FS = "2m"
LARGE_FILE = "Large\\big.bin"


def mount_small_filesystem(folder, size):
    """Mounts a tmpfs of `size` on `folder`; the reason when that is not allowed."""
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "zw-diskfull", folder],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return None if result.returncode == 0 else (result.stdout.strip() or "mount failed")


def resize_filesystem(folder, size):
    subprocess.run(["mount", "-o", "remount,size=%s" % size, folder], check=True)


def unmount(folder):
    """Unmounts `folder`; one that a Wine process still holds goes once it lets go."""
    if subprocess.run(["umount", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["umount", "-l", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def unmount_below(root):
    """What an aborted run left mounted below `root`."""
    try:
        with open("/proc/self/mounts") as mounts:
            targets = [line.split()[1] for line in mounts]
    except OSError:
        return
    for target in reversed(targets):
        if target.startswith(root + os.sep):
            unmount(target)


def box_text(seconds=10):
    """The text of the open "Tip" box, as bytes of the launcher's code page."""
    code, output = e2e.WINE.output([BOX_TEXT, "Tip", str(seconds * 1000)])
    return bytes.fromhex(output.strip().splitlines()[-1]) if code == 0 else None


def leftovers(folder):
    """Our temporary files anywhere below `folder`."""
    return [os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs
            if f.startswith("~zw") and f.endswith(".part")]


def setUpModule():
    DISPLAY.start()


def tearDownModule():
    DISPLAY.stop()


class DiskFullTest(unittest.TestCase):
    def setUp(self):
        unmount_below(WORK)
        e2e.fresh_folder(WORK)
        self.game = e2e.sample_game(seed=31, count=6)
        # Random bytes do not pack: the body itself is larger than the filesystem.
        self.game[LARGE_FILE] = random.Random(31).randbytes(3 * 1024 * 1024)
        source = os.path.join(WORK, "source")
        e2e.write_game(source, self.game)
        www = os.path.join(WORK, "www")
        e2e.publish(source, www, pack="auto")
        self.host = e2e.ResourceHost(os.path.join(WORK, "nginx"), www).start()
        self.addCleanup(self.host.stop)
        self.install = e2e.Installation(os.path.join(WORK, "install"), manifest="required")
        self.install.write_server_ini(self.host.base_url, self.host.base_url)
        self.install.write_debug_ini()
        os.makedirs(self.install.data_dir, exist_ok=True)
        refused = mount_small_filesystem(self.install.data_dir, SMALL_FS)
        if refused:
            self.skipTest("a small filesystem cannot be mounted here (needs root or CAP_SYS_ADMIN): " + refused)
        self.addCleanup(unmount, self.install.data_dir)

    def test_a_full_disk_fails_the_file_says_so_and_the_next_run_completes(self):
        run = e2e.HostedRun(self.install, WORK, name="full", timeout_ms=180000)
        run.start()
        try:
            self.assertTrue(e2e.wait_for_give_up(150), self.install.pivotal_log())
            shown = box_text()
            log = self.install.pivotal_log()
        finally:
            e2e.kill_pulldock(self.install.program_dir)
            run.wait()
        self.assertEqual(DISK_FULL_TEXT, shown, log)
        self.assertIn("=>[error]: the disk is full, the file was not stored!", log)
        self.assertNotIn("network connection", log)
        # Five failed runs, as after any failure: restarts 2 to 4 on the spare host.
        self.assertEqual(log.count("[step-3]: start entry game thread."), 5, log)
        self.assertNotIn("[step-7]", log)
        self.assertEqual([], leftovers(self.install.data_dir))
        self.assertFalse(os.path.exists(self.install.data_file(LARGE_FILE)))
        catalog = self.install.data_file("DownloadCfg\\ClientResource.txt")
        if os.path.exists(catalog):
            self.assertNotIn(b"[Large\\big.bin]", e2e.read_bytes(catalog))

        resize_filesystem(self.install.data_dir, "64m")
        again = e2e.HostedRun(self.install, WORK, name="again")
        self.assertEqual(0, again.run(), self.install.pivotal_log())
        for relative, data in self.game.items():
            with self.subTest(relative):
                self.assertEqual(data, e2e.read_bytes(self.install.data_file(relative)))
        self.assertIn(b"[Large\\big.bin]", e2e.read_bytes(catalog))
        self.assertEqual([], leftovers(self.install.data_dir))


if __name__ == "__main__":
    unittest.main(verbosity=2)
