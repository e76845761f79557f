"""Shared pieces of the end-to-end update tests: a real nginx resource host, the
operator's publisher, an installation folder, and a hosted Pulldock.exe started by
the plugin-window stand-in under Wine.

Environment (set by CTest): ZW_SOURCE_DIR, ZW_BINARY_DIR, ZW_DIST_DIR, and
ZW_PULLDOCK, ZW_PLUGIN_STANDIN, ZW_PUBLISH (program paths of this build)."""
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import time

SOURCE = os.environ.get("ZW_SOURCE_DIR", "")
BINARY = os.environ.get("ZW_BINARY_DIR", "")
PULLDOCK = os.environ.get("ZW_PULLDOCK", "")
PLUGIN_STANDIN = os.environ.get("ZW_PLUGIN_STANDIN", "")
PUBLISH = os.environ.get("ZW_PUBLISH", "")
SIGNED = os.path.join(BINARY, "signed")
WINE_RUN = os.path.join(SOURCE, "scripts", "wine-run")
RESOURCE_HOST = os.path.join(SOURCE, "testbed", "resource_host", "resource_host.sh")
PUBLISHER_NAME = "Zarn Test Publisher"
GAME = "kvrq"
PLATFORM = "web"

# Flow messages and their sequence rules.
PROGRESS, STATUS, SET_UPDATER = 2525, 2526, 2529


def win_path(path):
    """Wine sees the Unix file system as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Display:
    """An Xvfb of our own for the tests of a module, ended by its process id. Always a
    fresh one, so that the windows looked for are only those of these tests."""

    def __init__(self):
        self.process = None

    def start(self):
        for number in range(120, 200):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            self.process = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(50):
                if os.path.exists("/tmp/.X11-unix/X%d" % number):
                    os.environ["DISPLAY"] = ":%d" % number
                    return
                if self.process.poll() is not None:
                    break
                time.sleep(0.1)
            self.stop()
        raise RuntimeError("no display for Wine")

    def stop(self):
        if self.process:
            self.process.kill()
            self.process.wait()
            self.process = None


class ResourceHost:
    """nginx serving `root`; the access log lists each request path."""

    def __init__(self, state_dir, root):
        self.state_dir, self.root = state_dir, root
        self.port = None

    def start(self):
        out = subprocess.run([RESOURCE_HOST, "start", self.state_dir, self.root], check=True,
                             capture_output=True, text=True).stdout
        self.port = int(out.strip().splitlines()[-1])
        return self

    def stop(self):
        subprocess.run([RESOURCE_HOST, "stop", self.state_dir], check=False)

    @property
    def base_url(self):
        return "http://127.0.0.1:%d/" % self.port

    def clear_log(self):
        with open(os.path.join(self.state_dir, "access.log"), "w"):
            pass

    def requests(self):
        """(status, path) of every request since the last clear_log."""
        path = os.path.join(self.state_dir, "access.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as log:
            rows = [line.rstrip("\n").split(" ", 2) for line in log if line.strip()]
        return [(int(row[0]), row[2]) for row in rows if len(row) == 3]


def write_game(folder, files):
    """files: relative path (backslashes) -> bytes."""
    for relative, data in files.items():
        target = os.path.join(folder, *relative.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(data)


def sample_game(seed=1, count=12, signed_game="publisher"):
    """A small game: text files that pack well, random ones that do not, nested folders,
    and the game program signed as asked (None: no program)."""
    rng = random.Random(seed)
    files = {}
    for index in range(count):
        if index % 3 == 0:
            data = ("line %d of resource %d\n" % (index, seed) * (200 + index * 50)).encode()
        else:
            data = bytes(rng.getrandbits(8) for _ in range(1000 + index * 997))
        folder = ["Data", "Data\\Maps", "Ui\\Skin"][index % 3]
        files["%s\\res%02d.dat" % (folder, index)] = data
    if signed_game:
        with open(os.path.join(SIGNED, signed_game, "Orvane.exe"), "rb") as program:
            files["Orvane.exe"] = program.read()
    return files


def publish(source, out, version=None, pack=None):
    command = [WINE_RUN, PUBLISH, "--game", GAME, "--source", win_path(source), "--out", win_path(out),
               "--layout", "folders"]
    if version is not None:
        command += ["--version", str(version)]
    if pack is not None:
        command += ["--pack", pack]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("zarnpublish failed: %s %s" % (result.stdout, result.stderr))


class Installation:
    """The installation folder (Launcher) and the data folder beside it (kvrq\\web)."""

    def __init__(self, root):
        self.root = root
        self.program_dir = os.path.join(root, "Launcher")
        self.data_dir = os.path.join(root, GAME, PLATFORM)
        os.makedirs(self.program_dir, exist_ok=True)
        shutil.copy(PULLDOCK, os.path.join(self.program_dir, "Pulldock.exe"))
        self.write_settings()

    def write_settings(self, publisher=PUBLISHER_NAME):
        with open(os.path.join(self.program_dir, "settings.ini"), "w") as out:
            out.write("[Verification]\r\nPublisher=%s\r\n" % publisher)

    def write_server_ini(self, primary, spare):
        section = "%s_%s" % (PLATFORM, GAME)
        text = ""
        for name in (section, "Default"):
            text += "[%s]\r\nres_host=%s\r\nres_host_spare=%s\r\nexe_file=Orvane.exe\r\n" % (name, primary, spare)
        with open(os.path.join(self.program_dir, "server.ini"), "w") as out:
            out.write(text)

    def write_debug_ini(self, print_log=1, log_enable=1):
        with open(os.path.join(self.program_dir, "download_debug.ini"), "w") as out:
            out.write("[Default]\r\nPrintLog=%d\r\nLogEnable=%d\r\n" % (print_log, log_enable))

    def pivotal_log(self):
        path = os.path.join(self.program_dir, "pivotal.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="latin-1") as log:
            return log.read()

    def data_file(self, relative):
        return os.path.join(self.data_dir, *relative.split("\\"))


class HostedRun:
    """One hosted start: the plugin-window stand-in starts Pulldock.exe hidden."""

    def __init__(self, install, work, name="run", timeout_ms=60000,
                 start_command="A 8000 pid=%s,game=%s" % (PLATFORM, GAME), game_lifetime_ms=2000):
        self.install, self.work = install, work
        self.plugin_log = os.path.join(work, name + "-plugin.log")
        self.game_log = os.path.join(work, name + "-game.log")
        for path in (self.plugin_log, self.game_log):
            if os.path.exists(path):
                os.remove(path)
        env = dict(os.environ)
        env["ZW_BINARY_DIR"] = BINARY
        env["ZW_GAME_LOG"] = win_path(self.game_log)
        env["ZW_GAME_LIFETIME_MS"] = str(game_lifetime_ms)
        self.command = [WINE_RUN, PLUGIN_STANDIN, win_path(self.plugin_log), str(timeout_ms),
                        win_path(os.path.join(install.program_dir, "Pulldock.exe"))] + start_command.split(" ")
        self.env = env
        self.process = None

    def start(self):
        # Output goes to a file: a wineserver started by this run inherits it and would
        # hold a pipe open for seconds after the run has ended.
        with open(os.path.join(self.work, os.path.basename(self.plugin_log) + ".out"), "wb") as out:
            self.process = subprocess.Popen(self.command, env=self.env, stdout=out, stderr=subprocess.STDOUT)
        return self

    def wait(self, timeout=120):
        return self.process.wait(timeout=timeout)

    def run(self, timeout=120):
        self.start()
        return self.wait(timeout)

    def messages(self):
        """(number, wParam, lParam) of every protocol message the plugin window got."""
        rows = []
        if not os.path.exists(self.plugin_log):
            return rows
        with open(self.plugin_log) as log:
            for line in log:
                parts = line.split()
                if len(parts) >= 3 and parts[0].isdigit():
                    rows.append((int(parts[0]), int(parts[1]), int(parts[2])))
        return rows

    def plugin_lines(self):
        if not os.path.exists(self.plugin_log):
            return []
        with open(self.plugin_log) as log:
            return [line.rstrip("\n") for line in log]

    def game_lines(self, wait_s=0.0):
        deadline = time.time() + wait_s
        while True:
            lines = []
            if os.path.exists(self.game_log):
                with open(self.game_log, encoding="latin-1") as log:
                    lines = [line.rstrip("\r\n") for line in log]
            if lines or time.time() >= deadline:
                return lines
            time.sleep(0.2)


def pulldock_pids(program_dir):
    """Unix process ids of the Pulldock.exe of `program_dir` (Wine shows the Windows path)."""
    wanted = win_path(os.path.join(program_dir, "Pulldock.exe")).lower()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as cmd:
                text = cmd.read().replace(b"\0", b" ").decode("latin-1").lower()
        except OSError:
            continue
        # Not the stand-in or the runner, which carry the path as an argument.
        if text.startswith(wanted):
            pids.append(int(entry))
    return pids


def kill_pulldock(program_dir):
    """The hardest stop there is: the process vanishes without any clean-up."""
    pids = pulldock_pids(program_dir)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return bool(pids)


def dead_url():
    """A loopback URL where nothing listens: connections are refused."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return "http://127.0.0.1:%d/" % port


def window_titles():
    """Titles of the top-level windows on the test display."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', out, re.M)
