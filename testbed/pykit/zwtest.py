#!/usr/bin/env python3
"""The Python half of the test kit: what the end-to-end tests, the registration test,
the demo and the update benchmark share.

  - Display: an Xvfb of our own on a free display, ended by its process id;
  - ResourceHost: a real nginx serving a resource tree on free loopback ports (a plain
    server and, on request, one throttled per connection), with an access log;
  - Wine: Windows programs through scripts/wine-run, in the build's prefix or one of
    the caller's own, and the prefix's wineserver;
  - the updater's world: publish() with zarnpublish, an Installation folder,
    a HostedRun of Pulldock.exe started by the plugin-window stand-in, and the
    processes and windows to watch;
  - the setup program and its uninstaller, silently (run_setup, run_uninstaller).

Import it by path (sys.path.insert(0, "<top>/testbed/pykit")). Shell scripts use its
command line instead of a copy:

  zwtest.py display [--first N]                 starts an Xvfb, prints ":N PID"
  zwtest.py resource-host start STATE [ROOT]    starts nginx over ROOT (default
                                                STATE/www), prints the port
  zwtest.py resource-host stop STATE            ends the nginx of STATE
"""
import argparse
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(TOP, "scripts", "wine-run")
WINESERVER = "/usr/lib/wine/wineserver"

PUBLISHER_NAME = "Zarn Test Publisher"
GAME, PLATFORM = "kvrq", "web"
START_COMMAND = "A 8000 pid=%s,game=%s" % (PLATFORM, GAME)

# Protocol messages the plugin window receives.
PROGRESS, STATUS, SET_UPDATER = 2525, 2526, 2529


def win_path(path):
    """Wine sees the Unix file system as drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read_text(path):
    """The whole file as text (bytes as Latin-1); "" when it is missing."""
    if not os.path.exists(path):
        return ""
    with open(path, encoding="latin-1") as text:
        return text.read()


def read_lines(path):
    """The file's lines without their line ends; [] when it is missing."""
    lines = read_text(path).split("\n")
    return lines[:-1] if lines[-1] == "" else lines


def write_files(folder, files):
    """files: relative path ('\\' or '/' between parts) -> bytes."""
    for relative, data in files.items():
        target = os.path.join(folder, *re.split(r"[\\/]", relative))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(data)


def free_port():
    """A loopback port that was free a moment ago."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def dead_url():
    """A loopback URL where nothing listens: connections are refused."""
    return "http://127.0.0.1:%d/" % free_port()


def _alive(pid):
    try:
        os.kill(pid, 0)
    except PermissionError:
        return True
    except OSError:
        return False
    return True


def _wait_gone(pid, seconds=5.0):
    deadline = time.monotonic() + seconds
    while _alive(pid) and time.monotonic() < deadline:
        time.sleep(0.1)


# ---- X display ----------------------------------------------------------------

def display_owner(number):
    """The process id in the lock file of display `number`, or None."""
    try:
        with open("/tmp/.X%d-lock" % number) as lock:
            return int(lock.read().strip() or 0) or None
    except (OSError, ValueError):
        return None


def display_taken(number):
    """A display is taken while its lock file names a live process; a lock or socket
    left by a killed server does not count (Xvfb replaces them)."""
    owner = display_owner(number)
    return owner is not None and _alive(owner)


class Display:
    """An Xvfb of our own on the first free display from `first` on, always a fresh
    one, so that the windows looked for are only those of its users. start() sets
    DISPLAY for this process and the programs it starts."""

    def __init__(self, first=100, count=100, screen="1280x1024x24"):
        self.first, self.count, self.screen = first, count, screen
        self.process = None
        self.name = None

    def start(self, detach=False):
        for number in range(self.first, self.first + self.count):
            if display_taken(number):
                continue
            process = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", self.screen, "-nolisten", "tcp"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=detach)
            # Ready once its own lock and socket are there; another server that won
            # the race for this number ends ours.
            for _ in range(50):
                if process.poll() is not None:
                    break
                if display_owner(number) == process.pid and os.path.exists("/tmp/.X11-unix/X%d" % number):
                    self.process, self.name = process, ":%d" % number
                    os.environ["DISPLAY"] = self.name
                    return self
                time.sleep(0.1)
            if process.poll() is None:
                process.kill()
                process.wait()
        raise RuntimeError("no free X display from :%d on" % self.first)

    def stop(self):
        if self.process:
            self.process.kill()
            self.process.wait()
            self.process = None


# ---- resource host ------------------------------------------------------------

_NGINX_CONFIG = """{user}
daemon on;
worker_processes 2;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
events {{ worker_connections 512; }}
http {{
  log_format resource escape=none '$server_port $status $body_bytes_sent $request_uri';
  access_log {state}/access.log resource;
  log_format connection '$server_port $connection $connection_requests $msec';
  access_log {state}/connections.log connection;
  client_body_temp_path {state}/temp/body;
  proxy_temp_path {state}/temp/proxy;
  fastcgi_temp_path {state}/temp/fastcgi;
  uwsgi_temp_path {state}/temp/uwsgi;
  scgi_temp_path {state}/temp/scgi;
  default_type application/octet-stream;
  sendfile on;
  keepalive_timeout 5;
{servers}
}}
"""

# The updater appends relative paths with backslashes (Data\ui.pak): a file named with
# the raw path is served when it exists, otherwise each backslash is taken as a folder
# separator, so either tree layout of the publisher works.
_NGINX_SERVER = r"""
  server {
    listen 127.0.0.1:%d;
    root %s;
    %s
    location / { try_files $uri @folders; }
    location @folders { rewrite "^([^\x5C]*)\x5C(.*)$" $1/$2 last; }
  }"""

_OTHER_ORIGIN = r"""listen 127.0.0.2:%d;
    ssi on;
    location ~ "^/other-origin/(.*)$" { return 302 http://127.0.0.2:$server_port/$1; }"""


class ResourceHost:
    """A real nginx serving `root` (default STATE/www) on a free loopback port; with
    `throttle` (an nginx rate such as "64k") a second server over the same tree sends
    that much per connection and second. STATE/access.log holds one line per request:
    server port, status, body bytes, request path as received; STATE/connections.log
    the connection that carried it. STATE/port holds the
    plain server's port.

    With `other_origin` the plain server is also a second web origin for pages: it
    listens on 127.0.0.2 at the same port, includes `<!--#echo var="server_port" -->`
    in HTML (server-side includes), and answers /other-origin/PATH with a redirect to
    http://127.0.0.2:PORT/PATH."""

    def __init__(self, state, root=None, throttle=None, other_origin=False):
        self.state = os.path.abspath(state)
        self.root = os.path.abspath(root) if root else os.path.join(self.state, "www")
        self.throttle = throttle
        self.other_origin = other_origin
        self.ports = None

    def start(self):
        self.stop()  # one left by an aborted run
        os.makedirs(os.path.join(self.state, "temp"), exist_ok=True)
        os.makedirs(self.root, exist_ok=True)
        error_log = os.path.join(self.state, "error.log")
        for _ in range(5):
            ports = (free_port(), free_port() if self.throttle else None)
            servers = _NGINX_SERVER % (ports[0], self.root,
                                       _OTHER_ORIGIN % ports[0] if self.other_origin else "")
            if self.throttle:
                servers += _NGINX_SERVER % (ports[1], self.root, "limit_rate %s;" % self.throttle)
            config = _NGINX_CONFIG.format(user="user root;" if os.getuid() == 0 else "", state=self.state,
                                          servers=servers)
            with open(os.path.join(self.state, "nginx.conf"), "w") as out:
                out.write(config)
            with open(error_log, "ab") as errors:
                started = subprocess.run(["nginx", "-p", self.state, "-e", error_log,
                                          "-c", os.path.join(self.state, "nginx.conf")],
                                         stdout=subprocess.DEVNULL, stderr=errors)
            if started.returncode == 0:
                self.ports = ports
                with open(os.path.join(self.state, "port"), "w") as out:
                    out.write("%d\n" % ports[0])
                return self
        raise RuntimeError("nginx did not start; see %s" % error_log)

    def stop(self):
        pid_file = os.path.join(self.state, "nginx.pid")
        try:
            with open(pid_file) as text:
                pid = int(text.read().strip() or 0)
        except (OSError, ValueError):
            return
        if pid > 0:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
            _wait_gone(pid)
        if os.path.exists(pid_file):  # nginx removes it when it ends
            os.remove(pid_file)

    @property
    def port(self):
        return self.ports[0]

    def url(self, throttled=False):
        return "http://127.0.0.1:%d/" % self.ports[1 if throttled else 0]

    @property
    def base_url(self):
        return self.url()

    def clear_log(self):
        for name in ("access.log", "connections.log"):
            with open(os.path.join(self.state, name), "w"):
                pass

    def connections(self, throttled=False):
        """{connection serial number: requests it carried} of the given server since
        the last clear_log()."""
        port = str(self.ports[1 if throttled else 0])
        carried = {}
        for line in read_lines(os.path.join(self.state, "connections.log")):
            row = line.split()
            if len(row) == 4 and row[0] == port:
                carried[int(row[1])] = max(carried.get(int(row[1]), 0), int(row[2]))
        return carried

    def requests(self, throttled=False):
        """(status, path) of each request the given server answered since the last
        clear_log()."""
        port = str(self.ports[1 if throttled else 0])
        rows = [line.split(" ", 3) for line in read_lines(os.path.join(self.state, "access.log"))]
        return [(int(row[1]), row[3]) for row in rows if len(row) == 4 and row[0] == port]


# ---- Wine -----------------------------------------------------------------------

class Wine:
    """Windows programs through scripts/wine-run (code page 936, its own X display
    when DISPLAY is unset). `prefix`: a Wine prefix of the caller's own; without it
    wine-run takes the build's ($ZW_BINARY_DIR/wineprefix). `env`: more variables for
    every program."""

    def __init__(self, prefix=None, env=None):
        self.prefix = prefix
        self.extra = dict(env or {})

    @property
    def prefix_dir(self):
        """The prefix wine-run uses."""
        if self.prefix:
            return self.prefix
        build = self.extra.get("ZW_BINARY_DIR") or os.environ.get("ZW_BINARY_DIR") or \
            os.path.join(TOP, "build", "win64")
        return os.environ.get("WINEPREFIX") or os.path.join(build, "wineprefix")

    def environment(self, env=None):
        # Read at each start: the display may be chosen after this object is made.
        merged = dict(os.environ, **self.extra)
        if self.prefix:
            merged["WINEPREFIX"] = self.prefix
        merged.update(env or {})
        return merged

    def run(self, args, log=None, env=None, timeout=120):
        """Runs a program to its end; its output goes to the file `log` (not a pipe: a
        wineserver started by the run would hold a pipe open). Returns the exit code."""
        if log is None:
            return subprocess.run([WINE_RUN] + args, env=self.environment(env), stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=timeout).returncode
        with open(log, "wb") as out:
            return subprocess.run([WINE_RUN] + args, env=self.environment(env), stdout=out,
                                  stderr=subprocess.STDOUT, timeout=timeout).returncode

    def output(self, args, env=None, timeout=120):
        """Runs a program to its end; returns its exit code and its output (code page
        936). For programs that start no server of their own."""
        result = subprocess.run([WINE_RUN] + args, env=self.environment(env), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=timeout)
        return result.returncode, result.stdout.decode("gbk", "replace")

    def start(self, args, log, env=None):
        """Starts a program; its output goes to the file `log`. Returns the Popen."""
        with open(log, "wb") as out:
            return subprocess.Popen([WINE_RUN] + args, env=self.environment(env), stdout=out,
                                    stderr=subprocess.STDOUT)

    def keep_server(self, seconds=None):
        """Keeps the prefix's wineserver up between programs (for `seconds` after the
        last one, or until stop_all), instead of one start per program."""
        option = "-p" if seconds is None else "-p%d" % seconds
        subprocess.run([WINESERVER, option], env=dict(os.environ, WINEPREFIX=self.prefix_dir),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop_all(self):
        """Ends every process of the prefix."""
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=self.prefix_dir),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---- publication, installation, hosted runs --------------------------------------

# Test signers of the signing material: the configured publisher, another publisher
# under the same test root, and a self-signed certificate with the publisher's name.
SIGNERS = ("publisher", "foreign", "selfsigned")


def signing_dir():
    """The build's test signing material (made by the CTest fixture test_signing)."""
    build = os.environ.get("ZW_BINARY_DIR") or os.path.join(TOP, "build", "win64")
    return os.path.join(build, "signed")


def trust_test_publisher(wine, trust_program, signing):
    """Makes the test publisher's material in `signing` (once, as the CTest fixture
    does) and trusts its root in `wine`'s prefix, so that Manifest=required can pass."""
    subprocess.run([os.path.join(TOP, "testbed", "resource_host", "test_signing.sh"), "make", signing],
                   check=True)
    code = wine.run([trust_program, win_path(os.path.join(signing, "ca.der"))], timeout=900)
    if code != 0:
        raise RuntimeError("the test root could not be trusted in the prefix (%d)" % code)


def manifest_path(out, version, game=GAME):
    """The manifest of `version` in the published tree `out` (either layout)."""
    name = "Manifest.%s.%d.txt" % (game, version)
    folders = os.path.join(out, "DownloadCfg", name)
    return folders if os.path.exists(folders) else os.path.join(out, "DownloadCfg\\" + name)


def sign_manifest(out, version, signer="publisher", signing=None, game=GAME):
    """Signs the manifest of `version` in `out` with the test signer `signer` (of the
    material in `signing`, default signing_dir()), exactly as zarnpublish --sign does:
    the same openssl cms command, the signature written whole or not at all.

    Under Wine zarnpublish cannot run the machine's openssl itself: Wine starts a Unix
    program from a Windows one but hands back no process to wait for, so the
    publisher's --sign reports a failure. Tests and scripts therefore sign here."""
    signing = signing or signing_dir()
    manifest = manifest_path(out, version, game)
    if not os.path.exists(manifest):
        raise RuntimeError("no manifest of version %d in %s" % (version, out))
    signature = manifest + ".p7s"
    temporary = signature + ".signing"
    command = ["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-nosmimecap", "-outform", "DER",
               "-in", manifest, "-signer", os.path.join(signing, signer + ".crt"),
               "-inkey", os.path.join(signing, signer + ".key"), "-out", temporary]
    made = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if made.returncode != 0:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise RuntimeError("signing %s failed: %s" % (manifest, made.stderr.decode(errors="replace")))
    os.replace(temporary, signature)
    return signature


def publish(wine, publisher, source, out, version=None, pack=None, log=None, sign="publisher",
            signing=None, options=(), game=GAME):
    """Publishes `source` into `out` with zarnpublish (the Windows program, folder
    layout), signs the new manifest with the test signer `sign` (see sign_manifest;
    None or False: left unsigned) and returns zarnpublish's summary line. `options`:
    more zarnpublish arguments; `game`: the game's name. Raises RuntimeError when it fails."""
    command = [publisher, "--game", game, "--source", win_path(source), "--out", win_path(out),
               "--layout", "folders"] + list(options)
    if version is not None:
        command += ["--version", str(version)]
    if pack is not None:
        command += ["--pack", pack]
    with tempfile.TemporaryDirectory(prefix="zw-publish.") as scratch:
        output_file = log or os.path.join(scratch, "publish.log")
        code = wine.run(command, output_file)
        output = read_text(output_file)
    if code != 0:
        raise RuntimeError("zarnpublish failed (%d):\n%s" % (code, output))
    summary = [line for line in output.splitlines() if line.strip()]
    summary = summary[-1] if summary else ""
    if sign:
        published = re.search(r" version (\d+) ", summary)
        if not published:
            raise RuntimeError("zarnpublish named no version: %r" % summary)
        sign_manifest(out, int(published.group(1)), "publisher" if sign is True else sign, signing, game)
    return summary


def write_server_ini(program_dir, primary, spare=None):
    """server.ini naming the resource hosts for the test's section and [Default]."""
    text = ""
    for section in ("%s_%s" % (PLATFORM, GAME), "Default"):
        text += "[%s]\r\nres_host=%s\r\nres_host_spare=%s\r\nexe_file=Orvane.exe\r\n" % (
            section, primary, spare or primary)
    with open(os.path.join(program_dir, "server.ini"), "w", newline="") as out:
        out.write(text)


def trust_records(prefix=None):
    """The trust records in the Wine prefix (default: the build's): {path: data folder}."""
    prefix = prefix or Wine().prefix_dir
    records = {}
    for path in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Zarn", "Pulldock",
                                       "Trust", "*.txt")):
        folder = ""
        for line in read_text(path).splitlines():
            if line.startswith("folder "):
                folder = line[len("folder "):]
        records[path] = folder
    return records


def forget_trust(root, prefix=None):
    """Removes what the prefix's trust store learnt about the data folders below `root`:
    a test folder made anew is a new installation."""
    below = win_path(root).lower().rstrip("\\") + "\\"
    for path, folder in trust_records(prefix).items():
        if (folder.lower() + "\\").startswith(below):
            os.remove(path)


class Installation:
    """The installation folder (ROOT/Launcher, holding `programs`) and the data folder
    beside it (ROOT/kvrq/web)."""

    def __init__(self, root, programs=(), prefix=None):
        self.root = root
        self.program_dir = os.path.join(root, "Launcher")
        self.data_dir = os.path.join(root, GAME, PLATFORM)
        os.makedirs(self.program_dir, exist_ok=True)
        forget_trust(root, prefix)
        for program in programs:
            shutil.copy(program, self.program_dir)

    @property
    def pulldock(self):
        return os.path.join(self.program_dir, "Pulldock.exe")

    def write_settings(self, publisher=PUBLISHER_NAME, manifest="required", extra=None):
        """[Verification] with the test publisher; `manifest`: the Manifest policy
        (None: the key is left out, so the built-in default holds); `extra`: more
        (section, key, value) settings."""
        text = "[Verification]\r\nPublisher=%s\r\n" % publisher
        if manifest is not None:
            text += "Manifest=%s\r\n" % manifest
        sections = {}
        for section, key, value in extra or ():
            sections.setdefault(section, []).append("%s=%s\r\n" % (key, value))
        for section, lines in sections.items():
            text += "[%s]\r\n%s" % (section, "".join(lines))
        with open(os.path.join(self.program_dir, "settings.ini"), "w", newline="") as out:
            out.write(text)

    def write_server_ini(self, primary, spare=None):
        write_server_ini(self.program_dir, primary, spare)

    def write_debug_ini(self, print_log=1, log_enable=1):
        text = "[Default]\r\nPrintLog=%d\r\n" % print_log
        if log_enable is not None:
            text += "LogEnable=%d\r\n" % log_enable
        with open(os.path.join(self.program_dir, "download_debug.ini"), "w", newline="") as out:
            out.write(text)

    def pivotal_log(self):
        return read_text(os.path.join(self.program_dir, "pivotal.log"))

    def data_file(self, relative):
        return os.path.join(self.data_dir, *re.split(r"[\\/]", relative))


def wait_exact(process, timeout):
    """`process.wait(timeout)`, ending when the process ends: Popen.wait with a timeout
    polls at up to 50 ms, which the benchmarks' times would carry."""
    waiter = threading.Thread(target=process.wait, daemon=True)
    waiter.start()
    waiter.join(timeout)
    if waiter.is_alive():
        raise subprocess.TimeoutExpired(process.args, timeout)
    return process.returncode


class HostedRun:
    """One hosted start as a plugin makes it: the plugin-window stand-in `standin`
    starts `pulldock` hidden with `start_command` and its window, logs every protocol
    message to `plugin_log` and ends when the updater ends (or after `timeout_ms`).
    The game stand-in started by the update logs to `game_log`."""

    def __init__(self, wine, standin, pulldock, plugin_log, game_log, timeout_ms=60000,
                 start_command=START_COMMAND, game_lifetime_ms=2000):
        self.wine = wine
        self.plugin_log, self.game_log = plugin_log, game_log
        for path in (plugin_log, game_log):
            if os.path.exists(path):
                os.remove(path)
        self.command = [standin, win_path(plugin_log), str(timeout_ms), win_path(pulldock)] + start_command.split(" ")
        self.env = {"ZW_GAME_LOG": win_path(game_log), "ZW_GAME_LIFETIME_MS": str(game_lifetime_ms)}
        self.process = None

    def start(self):
        self.process = self.wine.start(self.command, self.plugin_log + ".out", env=self.env)
        return self

    def wait(self, timeout=120):
        return wait_exact(self.process, timeout)

    def run(self, timeout=120):
        self.start()
        return self.wait(timeout)

    def plugin_lines(self):
        return read_lines(self.plugin_log)

    def messages(self):
        """(number, wParam, lParam) of every protocol message the plugin window got."""
        rows = []
        for line in self.plugin_lines():
            parts = line.split()
            if len(parts) >= 3 and parts[0].isdigit():
                rows.append((int(parts[0]), int(parts[1]), int(parts[2])))
        return rows

    def game_lines(self, wait_s=0.0):
        """The game stand-in's log, waited for up to `wait_s` seconds."""
        deadline = time.monotonic() + wait_s
        while True:
            lines = read_lines(self.game_log)
            if lines or time.monotonic() >= deadline:
                return lines
            time.sleep(0.2)


# ---- the setup program (scripts/package) ---------------------------------------------

SETUP_X64 = os.path.join(TOP, "dist", "ZarnWebSetup-x64.exe")


def run_setup(wine, program_dir=None, options=(), setup=SETUP_X64, log=None, timeout=180):
    """Runs the setup program silently (/S) in `wine`'s prefix, into `program_dir` (/D=,
    which must come last) or, without one, where it decides. Returns its exit code:
    0 installed, 2 refused."""
    args = [win_path(setup), "/S"] + list(options)
    if program_dir:
        args.append("/D=" + win_path(program_dir))
    return wine.run(args, log=log, timeout=timeout)


def run_uninstaller(wine, program_dir, options=(), wait_s=60):
    """Runs the uninstaller of `program_dir` silently as a player starts it: it copies
    itself away and returns at once, and has finished when its own file is gone.
    True when it exited 0 and finished in `wait_s` seconds."""
    uninstaller = os.path.join(program_dir, "uninstall.exe")
    if wine.run([win_path(uninstaller), "/S"] + list(options)) != 0:
        return False
    deadline = time.monotonic() + wait_s
    while os.path.exists(uninstaller) and time.monotonic() < deadline:
        time.sleep(0.3)
    return not os.path.exists(uninstaller)


def build_programs(build):
    """The programs of a win64 build folder the scenarios start."""
    return {name: os.path.join(build, *path) for name, path in {
        "pulldock": ("launcher", "Pulldock.exe"),
        "plugin_window": ("testbed", "plugin_window", "plugin_window_standin.exe"),
        "browser": ("testbed", "browser", "browser_standin.exe"),
        "game": ("testbed", "game", "Orvane.exe"),
        "trust": ("testbed", "resource_host", "trust_test_root.exe"),
        "publish": ("tools", "publish", "zarnpublish.exe"),
        "terminate": ("testbed", "process_killer", "terminate_process.exe"),
    }.items()}


def program_pids(program):
    """Unix process ids of the Windows program `program`, started by its full path (Wine
    shows the Windows path)."""
    wanted = win_path(program).lower()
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


def pulldock_pids(program_dir):
    """Unix process ids of the Pulldock.exe of `program_dir`."""
    return program_pids(os.path.join(program_dir, "Pulldock.exe"))


def kill_pulldock(program_dir):
    """The hardest stop there is: the process vanishes without any clean-up."""
    pids = pulldock_pids(program_dir)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return bool(pids)


def window_titles():
    """Titles of the top-level windows on the display."""
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', out, re.M)


# ---- command line for the shell scripts ---------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description="Test kit: X display and resource host for shell scripts.")
    commands = parser.add_subparsers(dest="command", required=True)
    display = commands.add_parser("display", help='start an Xvfb on a free display, print ":N PID"')
    display.add_argument("--first", type=int, default=100, help="first display number to try")
    host = commands.add_parser("resource-host", help="start or stop nginx over a resource tree")
    host.add_argument("action", choices=["start", "stop"])
    host.add_argument("state", help="state folder (config, pid, port, logs)")
    host.add_argument("root", nargs="?", help="served tree (default STATE/www)")
    host.add_argument("--other-origin", action="store_true",
                      help="also serve pages as a second origin (127.0.0.2, same port)")
    host.add_argument("--throttle", metavar="RATE",
                      help="also serve the tree throttled per connection (nginx rate, e.g. 2m); "
                           "its port goes to STATE/throttled-port")
    args = parser.parse_args(argv)
    try:
        if args.command == "display":
            started = Display(first=args.first).start(detach=True)
            print(started.name, started.process.pid)
        elif args.action == "start":
            host = ResourceHost(args.state, args.root, throttle=args.throttle,
                                other_origin=args.other_origin).start()
            if args.throttle:
                with open(os.path.join(host.state, "throttled-port"), "w") as out:
                    out.write("%d\n" % host.ports[1])
            print(host.port)
        else:
            ResourceHost(args.state).stop()
    except RuntimeError as error:
        print("zwtest: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
