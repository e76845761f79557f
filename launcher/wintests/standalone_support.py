"""The standalone world of Pulldock under Wine, shared by the end-to-end test and the
demo: a published game and the login pages on a real nginx, the statistics host
stand-in, the page stand-in as the prefix's WebBrowser control, an installation whose
server.ini names the login page and the resource host enciphered, and Pulldock.exe
started as a user starts it, with a watcher of its windows beside it.

Programs (paths of a win64 build) come from the caller; see Programs.from_build."""
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.request

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "testbed", "pykit"))
import zwtest  # noqa: E402

STATISTICS_HOST = os.path.join(TOP, "testbed", "statistics", "statistics_host.py")

# A cipher key of this installation's own, not the built-in one: hostcrypt must be
# given the installation's settings.ini for the launcher to read the hosts.
CIPHER = "[Cipher]\r\nKeyWord=0x1F2E3D4C\r\nPreScramble=A1B2C3D4E5F6\r\n"

# Login pages: reporting on, then the game command, '#' form and plain form.
HASH_COMMAND = "#Zarn 8000 player7 0 pid=web,sid=s9,game=kvrq 0"
PLAIN_COMMAND = "Zarn 8000 pid=web,game=kvrq"
PAGE = """<!DOCTYPE html>
<html><head><title>Zarnhold login</title></head>
<body>
<p>Welcome back, player7. Your game starts now.</p>
<script>
window.external.NewUser("1");
window.external.IntoGame("%s");
</script>
</body></html>
"""
# Padding that makes a page take a while on the throttled server, so that the skin
# and the empty page area are on the screen long enough to be seen.
PADDING = "<!-- %s -->\n" % ("padding " * 4096)
# A page that turns reporting on and waits for the player: the launcher stays at it.
WAITING_PAGE = """<!DOCTYPE html>
<html><head><title>Zarnhold login</title></head>
<body><p>Enter your account to play.</p>
<script>window.external.NewUser("1");</script>
</body></html>
"""
PAGES = {"c.html": PADDING + PAGE % HASH_COMMAND, "q.html": PADDING + PAGE % PLAIN_COMMAND,
         "w.html": WAITING_PAGE}

# How a user starts it: a channel link and a Qzone link.
CHANNEL_ARGS = ["pid=web", "game=kvrq"]
QZONE_ARGS = ["ID=openid7", "Key=key7", "pfkey=pf7", "ModelID=Zarn.Kvrq", "PID=web"]
WAITING_ARGS = ["pid=stay", "game=kvrq"]
CHANNEL_SECTION, QZONE_SECTION, WAITING_SECTION = "web_kvrq", "zrk-qzone_kvrq", "stay_kvrq"


class Programs:
    def __init__(self, pulldock, publish, webpage_dll, webpage_class, hostcrypt, window_watch, window_answer):
        self.pulldock, self.publish = pulldock, publish
        self.webpage_dll, self.webpage_class = webpage_dll, webpage_class
        self.hostcrypt, self.window_watch, self.window_answer = hostcrypt, window_watch, window_answer

    @classmethod
    def from_build(cls, build):
        path = lambda *parts: os.path.join(build, *parts)  # noqa: E731
        return cls(path("launcher", "Pulldock.exe"), path("tools", "publish", "zarnpublish.exe"),
                   path("testbed", "webpage", "webpage_standin.dll"),
                   path("testbed", "webpage", "webpage_class.exe"),
                   path("tools", "hostcrypt", "hostcrypt.exe"),
                   path("launcher", "wintests", "window_watch.exe"),
                   path("launcher", "wintests", "window_answer.exe"))

    @classmethod
    def from_environment(cls):
        env = os.environ
        return cls(env["ZW_PULLDOCK"], env["ZW_PUBLISH"], env["ZW_WEBPAGE_DLL"], env["ZW_WEBPAGE_CLASS"],
                   env["ZW_HOSTCRYPT"], env["ZW_WINDOW_WATCH"], env["ZW_WINDOW_ANSWER"])


class StatisticsHost:
    """The statistics host stand-in in the background, on loopback ports."""

    def __init__(self, state):
        self.state = state
        subprocess.run([sys.executable, STATISTICS_HOST, "stop", state], check=False)
        shutil.rmtree(state, ignore_errors=True)
        ports = subprocess.run([sys.executable, STATISTICS_HOST, "start", state], check=True,
                               capture_output=True, text=True).stdout.split()
        self.port, self.control_port = int(ports[0]), int(ports[1])

    def clear(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/clear" % self.control_port, timeout=10):
            pass

    def events(self):
        """The eventName of each report received, in order."""
        text = zwtest.read_text(os.path.join(self.state, "posts.log"))
        return re.findall(r"^field eventName=(.*)$", text, re.M)

    def wait_for(self, event, timeout_s):
        """True once a report of `event` has arrived."""
        deadline = time.monotonic() + timeout_s
        while event not in self.events():
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.2)
        return True

    def stop(self):
        subprocess.run([sys.executable, STATISTICS_HOST, "stop", self.state], check=False)


class WebPageOverride:
    """The page stand-in as CLSID_WebBrowser of the prefix, until restore()."""

    def __init__(self, wine, programs):
        self.wine, self.programs = wine, programs

    def set(self):
        code, output = self.wine.output([self.programs.webpage_class, "set", zwtest.win_path(self.programs.webpage_dll)])
        if code != 0:
            raise RuntimeError("webpage_class set failed (%d): %s" % (code, output))

    def restore(self):
        self.wine.output([self.programs.webpage_class, "restore"])


class GameServer:
    """The published game and the login pages under one nginx root; `throttle` adds
    a slow server over the same tree (for an update that can be watched). The manifest
    is signed by the test publisher of `signing` (default: the build's material)."""

    def __init__(self, wine, programs, work, files, throttle=None, signing=None):
        self.source, self.www = os.path.join(work, "source"), os.path.join(work, "www")
        zwtest.ResourceHost(os.path.join(work, "nginx")).stop()  # left by an aborted run
        zwtest.write_files(self.source, files)
        zwtest.publish(wine, programs.publish, self.source, self.www, signing=signing)
        zwtest.write_files(self.www, {name: text.encode() for name, text in PAGES.items()})
        self.host = zwtest.ResourceHost(os.path.join(work, "nginx"), self.www, throttle=throttle).start()

    def page_url(self, name):
        return self.host.url(throttled=bool(self.host.throttle)) + name

    def resource_url(self):
        return self.host.url(throttled=bool(self.host.throttle))

    def stop(self):
        self.host.stop()


class StandaloneInstall(zwtest.Installation):
    """Pulldock.exe in ROOT/Launcher with settings naming the test publisher, the
    statistics host and a cipher key of its own, and a server.ini whose sections
    have compress=1: login page and resource hosts enciphered with hostcrypt."""

    def __init__(self, root, wine, programs, statistics_port, server):
        shutil.rmtree(root, ignore_errors=True)
        super().__init__(root, [programs.pulldock])
        self.wine, self.programs = wine, programs
        # The skin and progress images that ship beside Pulldock.exe.
        dist = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dist", "win64")
        for name in sorted(os.listdir(dist)):
            if name.endswith(".png"):
                shutil.copy(os.path.join(dist, name), self.program_dir)
        settings = os.path.join(self.program_dir, "settings.ini")
        with open(settings, "w", newline="") as out:
            out.write("%s[Report]\r\nStatisticsHost=127.0.0.1:%d\r\n"
                      "[Verification]\r\nPublisher=%s\r\nManifest=required\r\n"
                      % (CIPHER, statistics_port, zwtest.PUBLISHER_NAME))
        resources = self.encipher(server.resource_url())
        text = ""
        for section, page in ((CHANNEL_SECTION, "c.html"), (QZONE_SECTION, "q.html"), (WAITING_SECTION, "w.html")):
            text += "[%s]\r\ncompress=1\r\nvd_host=%s\r\nres_host=%s\r\nres_host_spare=%s\r\n" \
                    "exe_file=Orvane.exe\r\n" % (section, self.encipher(server.page_url(page)), resources, resources)
        text += "[Default]\r\nres_host=%s\r\nres_host_spare=%s\r\nexe_file=Orvane.exe\r\n" % (
            server.resource_url(), server.resource_url())
        with open(os.path.join(self.program_dir, "server.ini"), "w", newline="") as out:
            out.write(text)
        self.write_debug_ini()

    def encipher(self, value):
        settings = zwtest.win_path(os.path.join(self.program_dir, "settings.ini"))
        code, output = self.wine.output([self.programs.hostcrypt, "--settings", settings, value])
        digits = re.findall(r"^[0-9A-Fa-f]{64}\r?$", output, re.M)
        if code != 0 or not digits:
            raise RuntimeError("hostcrypt failed for %s (%d): %s" % (value, code, output))
        return digits[-1]


class UserStart:
    """Pulldock.exe started from the command line as a user's link starts it (shown),
    with window_watch logging its windows until the launcher has ended. The game
    stand-in logs to WORK/NAME-game.log."""

    def __init__(self, wine, programs, install, work, name, args, game_lifetime_ms=2000, env=None):
        self.wine, self.install, self.programs = wine, install, programs
        self.game_log = os.path.join(work, name + "-game.log")
        self.watch_log = os.path.join(work, name + "-windows.log")
        self.stop_file = os.path.join(work, name + "-windows.stop")
        self.out_log = os.path.join(work, name + "-pulldock.out")
        for path in (self.game_log, self.watch_log, self.stop_file):
            if os.path.exists(path):
                os.remove(path)
        self.watch = wine.start([programs.window_watch, zwtest.win_path(self.watch_log),
                                 zwtest.win_path(self.stop_file), "300000"], self.watch_log + ".out")
        self.process = wine.start([install.pulldock] + args, self.out_log,
                                  env=dict(env or {}, ZW_GAME_LOG=zwtest.win_path(self.game_log),
                                           ZW_GAME_LIFETIME_MS=str(game_lifetime_ms)))
        self.exit_code = None

    def wait(self, timeout=180):
        try:
            self.exit_code = self.process.wait(timeout=timeout)
        finally:
            self.stop_watch()
        return self.exit_code

    def stop_watch(self):
        with open(self.stop_file, "w"):
            pass
        try:
            self.watch.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.watch.kill()

    def answer_exit_question(self, button, timeout_ms=60000):
        """Sends the skin window the close command and presses `button` (1 OK, 2
        Cancel) in the question it raises; returns the question's title and text lines."""
        code, output = self.wine.output([self.programs.window_answer, "Irregular", str(button), str(timeout_ms)])
        if code != 0:
            raise RuntimeError("window_answer failed (%d): %s" % (code, output))
        return [line.rstrip("\r") for line in output.split("\n") if line.strip()]

    def running(self):
        return self.process.poll() is None

    def window_states(self):
        """Each logged state: a dict class -> 'v'/'h'/'-', and 'top'."""
        states = []
        for line in zwtest.read_lines(self.watch_log):
            states.append(dict(field.split("=", 1) for field in line.split()[1:]))
        return states

    def game_lines(self, wait_s=0.0):
        deadline = time.monotonic() + wait_s
        while True:
            lines = zwtest.read_lines(self.game_log)
            if lines or time.monotonic() >= deadline:
                return lines
            time.sleep(0.2)
