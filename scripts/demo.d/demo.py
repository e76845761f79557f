#!/usr/bin/env python3
"""The main job after the build: a hosted update and the plugin view, end to end.

  demo.py [--build BUILD_DIR] [--out OUT_DIR]

1. generates a small game, publishes it with zarnpublish, signs its manifest with the
   test publisher and serves it with nginx (a plain server and a throttled one, on
   free loopback ports);
2. installs the deliverables with the setup program (dist/ZarnWebSetup-x64.exe, made
   by scripts/package) silently into its installation folder, writes the operator's
   settings.ini (Manifest=required) and server.ini, and trusts the test root in a Wine
   prefix of its own;
3. runs the hosted update as a plugin starts it (plugin-window stand-in -> hidden
   Pulldock.exe), prints the decoded progress messages, the pivotal log and the
   command line the signed game stand-in was started with;
4. publishes a larger second version (one changed data file goes out as a delta, and
   the output names it), hosts the real NPAPI plugin in the browser
   stand-in, calls GameStart from an allowed page and takes a screenshot of the
   plugin window while the update runs (OUT_DIR/plugin-view.png);
5. starts Pulldock.exe standalone, as a player's channel link does, against its own
   nginx (game and login page) and the statistics host stand-in, with the page
   stand-in as the prefix's WebBrowser control: screenshots of the skin window with
   the login page (OUT_DIR/standalone-login.png) and of the progress window during
   the update (OUT_DIR/standalone-progress.png), the game command the page handed
   over, and the events the statistics host received.

Every process it starts (Xvfb, nginx, the Wine processes of its prefix) is ended
before it returns. Exit status 0 when every step worked.
"""
import argparse
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIGNING = os.path.join(TOP, "testbed", "resource_host", "test_signing.sh")
sys.path.insert(0, os.path.join(TOP, "testbed", "pykit"))
import zwtest  # noqa: E402
sys.path.insert(0, os.path.join(TOP, "launcher", "wintests"))
import standalone_support as standalone  # noqa: E402
from zwtest import START_COMMAND, read_text, win_path  # noqa: E402
from zwtest import PUBLISHER_NAME as PUBLISHER  # noqa: E402

PAGE_ORIGIN = "http://127.0.0.1"
PAGE = PAGE_ORIGIN + "/kvrq/play.html"
THROTTLE = "64k"          # per connection, throttled server only
PLUGIN_AREA = (960, 640)  # the plugin window inside the browser stand-in
BROWSER_WINDOW = (1024, 768)
SCREEN_AREA = None  # the standalone windows are centred on the whole screen
# The login page is drawn, and its script hands over the game command this much later.
PAGE_READING_MS = 4000


def say(text=""):
    print(("demo: " + text) if text else "", flush=True)


class Failure(RuntimeError):
    pass


# ---- the game and its publication -------------------------------------------

def make_game(source, game_program):
    """A few dozen files, a few MB: random data that does not pack, text and maps that
    pack well, and the signed game program. Returns (file count, bytes)."""
    rng = random.Random(1207)
    files = {}
    for index in range(14):
        files["Data/chunk%02d.dat" % index] = rng.randbytes(rng.randint(60_000, 260_000))
    for index in range(10):
        words = " ".join(rng.choice(["realm", "zarn", "tower", "river", "gate", "ember"]) for _ in range(40))
        files["Ui/Skin/panel%02d.xml" % index] = ("<panel id='%d'>%s</panel>\n" % (index, words) * 300).encode()
    for index in range(8):
        row = bytes(rng.randrange(4) for _ in range(256))
        files["Maps/zone%02d.map" % index] = row * 400 + rng.randbytes(2_000)
    files["Config/game.ini"] = b"[Game]\r\nName=Zarnrealm\r\nVersion=1\r\n"
    with open(game_program, "rb") as program:
        files["Orvane.exe"] = program.read()
    zwtest.write_files(source, files)
    return len(files), sum(len(data) for data in files.values())


def standalone_game(signed_game):
    """The game of the standalone part: enough that its update can be watched."""
    rng = random.Random(3107)
    files = {"Data\\part%02d.dat" % index: rng.randbytes(rng.randint(120_000, 200_000)) for index in range(12)}
    files["Config\\game.ini"] = b"[Game]\r\nName=Zarnrealm\r\n"
    with open(signed_game, "rb") as program:
        files["Orvane.exe"] = program.read()
    return files


DELTA_FILE = "Data/chunk03.dat"


def grow_game(source):
    """The second version: new media files, changed interface texts, and 8 KB changed
    in the middle of a data file (which the player gets as a delta)."""
    rng = random.Random(2408)
    with open(os.path.join(source, *DELTA_FILE.split("/")), "rb") as data:
        old = data.read()
    middle = len(old) // 2
    files = {DELTA_FILE: old[:middle] + rng.randbytes(8192) + old[middle + 8192:]}
    for index in range(10):
        files["Media/music%02d.ogg" % index] = rng.randbytes(rng.randint(260_000, 340_000))
    for index in range(3):
        files["Ui/Skin/panel%02d.xml" % index] = ("<panel id='%d' version='2'/>\n" % index * 2000).encode()
    zwtest.write_files(source, files)
    return len(files), sum(len(data) for data in files.values())


# ---- panel images -------------------------------------------------------------

def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG (colour type 2); pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def write_panel_images(folder):
    """Background with two bar slots, an amber and a blue bar, and a simple logo."""
    def background(x, y):
        if 4 <= y <= 13 or 17 <= y <= 26:
            return (18, 18, 24) if 4 <= x <= 727 else (60, 60, 72)
        return (60, 60, 72) if y < 31 else (40, 40, 48)
    write_png(os.path.join(folder, "progress_bg.png"), 802, 32, background)
    write_png(os.path.join(folder, "progress_1.png"), 722, 7,
              lambda x, y: (255, 120 + x * 100 // 722, 0 if y != 1 else 80))
    write_png(os.path.join(folder, "progress_2.png"), 722, 7,
              lambda x, y: (0, 110 + x * 100 // 722, 255 if y != 1 else 200))

    def logo(x, y):
        # A ring and a diagonal "Z" on dark blue.
        cx, cy = 110, 60
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if 46 ** 2 <= d2 <= 52 ** 2:
            return (255, 190, 40)
        inside = d2 < 46 ** 2
        if inside and (30 <= y <= 38 or 82 <= y <= 90) and 80 <= x <= 140:
            return (255, 230, 160)
        if inside and 38 < y < 82 and abs((x - 80) - (82 - y) * 60 // 44) <= 5:
            return (255, 230, 160)
        return (16, 28, 64) if inside else (0, 0, 0)
    write_png(os.path.join(folder, "log.png"), 220, 120, logo)


# ---- installation ---------------------------------------------------------------

def copy_settings(sample, target):
    """The shipped sample with the test publisher, the demo page's origin and the
    signed manifest required."""
    with open(sample, encoding="latin-1") as text:
        lines = text.read().splitlines()
    values = {"Publisher": PUBLISHER, "AllowedOrigins": PAGE_ORIGIN, "Manifest": "required"}
    out = []
    for line in lines:
        key = line.split("=", 1)[0].strip()
        out.append("%s=%s" % (key, values[key]) if "=" in line and key in values else line)
    with open(target, "w", encoding="latin-1", newline="\r\n") as text:
        text.write("\n".join(out) + "\n")


# ---- messages -------------------------------------------------------------------

STATUS_TABLE = ["Update version files...", "Update resource files...",
                "Update completed, coming into the game...", "Update list files...", "", ""]
STAGES = {0: "version file", 3: "resource lists", 1: "resource files", 2: "finished"}


def status_text(kind, value):
    if kind == 0:
        return "Update files(0%)..." if value == 1 else (STATUS_TABLE[value] if 0 <= value <= 5 else None)
    if kind == 2:
        return "Update files(%d%%)..." % value
    return None


def decode_messages(lines):
    """The plugin window's log as readable lines; runs of progress messages are
    summarised (bars from first to last value, status texts, top speed)."""
    out, run = [], []

    def flush():
        if not run:
            return
        bars = {0: [], 1: []}
        speeds, texts = [], []
        for number, w, l in run:
            if number == 2525 and w in bars:
                bars[w].append(l)
            elif number == 2525 and w == 2:
                speeds.append(l)
            else:
                texts.append(status_text(w, l))
        parts = ["bar0 %d%%->%d%%" % (bars[0][0], bars[0][-1])] if bars[0] else []
        parts += ["bar1 %d%%->%d%%" % (bars[1][0], bars[1][-1])] if bars[1] else []
        if texts:
            parts.append('status "%s"' % texts[0] + (' .. "%s"' % texts[-1] if len(texts) > 1 else ""))
        if speeds:
            parts.append("up to %d kb/s" % max(speeds))
        out.append("  WM_HOST_PROGRESS/STATUS x%-4d %s" % (len(run), ", ".join(parts)))
        run.clear()

    for line in lines:
        fields = line.split()
        if len(fields) >= 3 and fields[0].isdigit():
            number, w, l = int(fields[0]), int(fields[1]), int(fields[2])
            if number == 2525 or (number == 2526 and w == 2):
                run.append((number, w, l))
                continue
            flush()
            if number == 2526 and w == 0:
                out.append('  WM_HOST_STATUS   stage %d (%s): "%s"' % (l, STAGES.get(l, "?"), status_text(w, l)))
            elif number == 2529:
                live = "live updater window" if line.endswith("updater=1") else "NOT a live updater window"
                out.append("  WM_HOST_SET_UPDATER  window %d (%s)" % (w, live))
            elif number == 2527:
                out.append("  WM_HOST_LAUNCH_GAME")
            else:
                out.append("  message %d (%d, %d)" % (number, w, l))
        else:
            flush()
            out.append("  [%s]" % line)
    flush()
    return out


# ---- the steps ------------------------------------------------------------------

class Demo:
    def __init__(self, build, out):
        self.build, self.out = build, out
        self.dist = os.path.join(TOP, "dist", "win64")
        self.display = zwtest.Display(first=140)
        self.host = None
        self.wine = zwtest.Wine(os.path.join(out, "wineprefix"))
        self.results = []
        self.program = zwtest.build_programs(build)
        del self.program["pulldock"]  # installed from dist/win64
        self.deliverables = ["Pulldock.exe", "MSZarnGameWebPlugin_X64.dll", "NPZarnGameWebPlugin.dll"]
        self.setup = zwtest.SETUP_X64

    def check(self, ok, what):
        self.results.append((ok, what))
        say(("ok:     " if ok else "FAILED: ") + what)
        return ok

    def work(self, *parts):
        return os.path.join(self.out, *parts)

    def prepare(self):
        missing = [path for path in list(self.program.values()) +
                   [os.path.join(self.dist, name) for name in self.deliverables + ["settings.ini"]]
                   if not os.path.exists(path)]
        if missing:
            raise Failure("missing build outputs (build the win64 preset first): " + ", ".join(missing))
        if not os.path.exists(self.setup):
            raise Failure("missing %s (run scripts/package after the build)" % self.setup)
        for name in ("install", "www", "source", "nginx", "logs", "signing", "standalone", "plugin-view.png",
                     "standalone-login.png", "standalone-progress.png"):
            path = self.work(name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)
        os.makedirs(self.work("logs"))
        self.display.start()
        say("X display %s (Xvfb pid %d), Wine prefix %s" % (self.display.name, self.display.process.pid,
                                                            self.work("wineprefix")))

    def sign_and_trust(self):
        signing = self.work("signing")
        subprocess.run([SIGNING, "make", signing, PUBLISHER], check=True)
        signed = os.path.join(signing, "Orvane.exe")
        subprocess.run([SIGNING, "sign", signing, "publisher", self.program["game"], signed], check=True)
        code = self.wine.run([self.program["trust"], win_path(os.path.join(signing, "ca.der"))],
                             self.work("logs", "trust.log"), timeout=180)
        if code != 0:
            raise Failure("the test root could not be trusted: " + read_text(self.work("logs", "trust.log")))
        self.wine.keep_server()
        return signed

    def step_publish(self, signed_game):
        say()
        say("[1/5] demo game, publication, resource host")
        count, size = make_game(self.work("source"), signed_game)
        summary = zwtest.publish(self.wine, self.program["publish"], self.work("source"), self.work("www"),
                                 log=self.work("logs", "publish1.log"), signing=self.work("signing"))
        say("game: %d files, %.1f MB (Orvane.exe signed by \"%s\")" % (count, size / 1e6, PUBLISHER))
        say("zarnpublish: " + summary)
        say("manifest signed by the test publisher (openssl cms, as zarnpublish --sign runs it)")
        packed = sum(1 for d, _, fs in os.walk(self.work("www")) for f in fs if f.endswith(".txf"))
        say("served tree %s: %d files" % (self.work("www"), packed + 1))
        self.host = zwtest.ResourceHost(self.work("nginx"), self.work("www"), throttle=THROTTLE).start()
        say("nginx (pid file %s): %s plain, %s throttled to %s/connection"
            % (self.work("nginx", "nginx.pid"), self.host.url(), self.host.url(True), THROTTLE))
        return count

    def step_install(self):
        say()
        say("[2/5] installation")
        install = zwtest.Installation(self.work("install"), prefix=self.wine.prefix)
        self.program_dir, self.data_dir = install.program_dir, install.data_dir
        code = zwtest.run_setup(self.wine, self.program_dir, log=self.work("logs", "setup.log"))
        if not self.check(code == 0 and all(os.path.exists(os.path.join(self.program_dir, name))
                                            for name in self.deliverables),
                          "installed by %s /S (exit code %d)" % (os.path.basename(self.setup), code)):
            raise Failure("the setup program did not install the deliverables")
        copy_settings(os.path.join(self.dist, "settings.ini"), os.path.join(self.program_dir, "settings.ini"))
        install.write_server_ini(self.host.url())
        install.write_debug_ini(print_log=1, log_enable=None)
        write_panel_images(self.program_dir)
        say("program folder %s:" % self.program_dir)
        say("  " + " ".join(sorted(os.listdir(self.program_dir))))
        say("  settings.ini: Publisher=%s, Manifest=required, AllowedOrigins=%s" % (PUBLISHER, PAGE_ORIGIN))
        say("  server.ini: res_host=%s" % self.host.url())
        say("game data folder %s (empty); test root trusted in the demo's Wine prefix" % self.data_dir)

    def step_hosted(self, file_count):
        say()
        say("[3/5] hosted update: plugin-window stand-in -> hidden Pulldock.exe '%s <window>'" % START_COMMAND)
        game_log = self.work("logs", "game-hosted.log")
        run = zwtest.HostedRun(self.wine, self.program["plugin_window"], os.path.join(self.program_dir, "Pulldock.exe"),
                               self.work("logs", "plugin-window.log"), game_log, timeout_ms=60000,
                               game_lifetime_ms=1500)
        started = time.monotonic()
        code = run.run(timeout=120)
        seconds = time.monotonic() - started
        lines = run.plugin_lines()
        say("messages the plugin window received (%.1f s):" % seconds)
        for line in decode_messages(lines):
            print(line)
        say("pivotal.log:")
        for line in read_text(os.path.join(self.program_dir, "pivotal.log")).splitlines():
            if line.strip():
                print("  " + line)
        fetched = [path for status, path in self.host.requests() if status == 200]
        game = self.wait_game_log(game_log)
        self.check(code == 0 and lines and lines[-1] == "ended updater-exit 0",
                   "Pulldock ran hosted and ended (%s)" % (lines[-1] if lines else "no log"))
        self.check(any(l.startswith("2529 ") and l.endswith("updater=1") for l in lines),
                   "Pulldock registered its window with the plugin window")
        self.check(len(fetched) == file_count + 5,
                   "%d requests answered by nginx: version file, manifest and signature, 2 lists, %d game files"
                   % (len(fetched), file_count))
        self.check("[step-5.1]: manifest checked." in read_text(os.path.join(self.program_dir, "pivotal.log")),
                   "the signed manifest was checked (Manifest=required)")
        self.check(os.path.exists(os.path.join(self.data_dir, "Orvane.exe")) and
                   os.path.exists(os.path.join(self.data_dir, "version.cfg")),
                   "game installed in %s" % self.data_dir)
        command = next((line for line in game if line.startswith("cmdline ")), "")
        self.check(re.search(r" A 8000 -?\d+ 1 web$", command) is not None,
                   "signed game stand-in started: %s" % (command or "(not started)"))

    def wait_game_log(self, path, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            lines = read_text(path).splitlines()
            if any(line.startswith("host ") for line in lines):
                return lines
            time.sleep(0.2)
        return read_text(path).splitlines()

    def step_plugin_view(self):
        say()
        say("[4/5] plugin view: NPAPI plugin in the browser stand-in, GameStart from %s" % PAGE)
        count, size = grow_game(self.work("source"))
        summary = zwtest.publish(self.wine, self.program["publish"], self.work("source"), self.work("www"),
                                 log=self.work("logs", "publish2.log"), signing=self.work("signing"))
        say("second version: %d new or changed files, %.1f MB; zarnpublish: %s" % (count, size / 1e6, summary))
        say("its manifest signed by the test publisher")
        zwtest.write_server_ini(self.program_dir, self.host.url(throttled=True))
        say("server.ini now names the throttled server %s" % self.host.url(True))

        script = self.work("logs", "browser-script.txt")
        with open(script, "w") as out:
            out.write("\n".join([
                "load " + win_path(os.path.join(self.program_dir, "NPZarnGameWebPlugin.dll")),
                "entrypoints", "initialize",
                "page " + PAGE, "element result",
                "new application/NPZarnGameWebPlugin",
                "window %d %d" % PLUGIN_AREA,
                "scriptable", "watch",
                'call embed GameStart "s:%s"' % START_COMMAND,
                "wait-message 2529 20000",
                "wait-message 2531 90000",
                "pump 1500",
                "count 2525", "count 2526",
                "destroy",
            ]) + "\n")
        browser_out = self.work("logs", "browser.out")
        game_log = self.work("logs", "game-plugin.log")
        # The browser's current folder is the program folder: the plugin finds its panel
        # images there.
        cwd = os.getcwd()
        os.chdir(self.program_dir)
        try:
            browser = self.wine.start([self.program["browser"], win_path(script)], browser_out,
                                      env={"ZW_GAME_LOG": win_path(game_log), "ZW_GAME_LIFETIME_MS": "3000"})
        finally:
            os.chdir(cwd)
        shot = self.work("plugin-view.png")
        shot_at, duration = self.watch_update(browser, browser_out, count, shot)
        output = read_text(browser_out).splitlines()
        say("browser stand-in:")
        for line in output:
            print("  " + line)
        self.check(any(l == "call embed.GameStart: ok void" for l in output), "GameStart accepted from %s" % PAGE)
        self.check(any(l.startswith("wait-message 2529: seen") for l in output),
                   "the plugin started the hidden Pulldock, which registered with the plugin window")
        self.check(any(l.startswith("wait-message 2531: seen") for l in output),
                   "after the update the game window registered with the plugin window")
        fetched = [path for status, path in self.host.requests(throttled=True) if status == 200]
        deltas = [path for path in fetched if path.endswith(".txd")]
        applied = [line for line in read_text(os.path.join(self.program_dir, "pivotal.log")).splitlines()
                   if "delta applied: " in line]
        mine = [line.strip() for line in applied if DELTA_FILE.replace("/", "\\") + " (" in line]
        self.check(any(DELTA_FILE in path.replace("\\", "/") for path in deltas) and len(mine) == 1,
                   "%s came as a delta (%d deltas in all): %s" % (DELTA_FILE, len(deltas),
                                                                   mine[0] if mine else "(not applied)"))
        self.check(len(fetched) == count + 5, "%d requests answered by the throttled server (version file, "
                   "manifest and signature, 2 lists, %d files)" % (len(fetched), count))
        game = self.wait_game_log(game_log)
        command = next((line for line in game if line.startswith("cmdline ")), "")
        self.check(re.search(r" A 8000 -?\d+ 1 web$", command) is not None,
                   "game stand-in started from the plugin view: %s" % (command or "(not started)"))
        if duration is not None:
            say("the update in the plugin view lasted %.1f s (updater registered -> game window registered)"
                % duration)
        self.check(shot_at is not None and os.path.exists(shot),
                   "plugin view captured during the update (%s): %s" % (shot_at, shot))
        say("pivotal.log of this run (steps only):")
        for line in read_text(os.path.join(self.program_dir, "pivotal.log")).splitlines():
            if line.startswith("[step-"):
                print("  " + line)
        self.refused_page()

    def watch_update(self, browser, browser_out, expected, shot):
        """Follows the plugin-view run until the browser stand-in ends: when a part of
        the update's files has arrived, captures the browser window. Returns the moment
        of the screenshot (or None) and the update's duration in seconds (or None)."""
        shot_at = registered = game_seen = None
        deadline = time.monotonic() + 150
        while browser.poll() is None and time.monotonic() < deadline:
            output = read_text(browser_out)
            now = time.monotonic()
            if registered is None and "wait-message 2529: seen" in output:
                registered = now
            if game_seen is None and "wait-message 2531: seen" in output:
                game_seen = now
            done = [p for s, p in self.host.requests(throttled=True) if s == 200 and "DownloadCfg" not in p]
            if shot_at is None and game_seen is None and len(done) >= max(2, expected * 2 // 5):
                if self.capture(shot):
                    shot_at = "%d of %d game files fetched" % (len(done), expected)
            time.sleep(0.2)
        if browser.poll() is None:
            browser.kill()
            browser.wait()
        duration = game_seen - registered if registered and game_seen else None
        return shot_at, duration

    def capture(self, shot, area=BROWSER_WINDOW):
        """The screen into `shot`, cut to `area` from the top left (None: whole)."""
        raw = self.work("logs", "screen.png")
        code = subprocess.run(["import", "-display", self.display.name, "-window", "root", raw],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        if code != 0:
            return False
        if area is None:
            shutil.copy(raw, shot)
        else:
            subprocess.run(["convert", raw, "-crop", "%dx%d+0+0" % area, "+repage", shot], check=True)
        return True

    def refused_page(self):
        """A page of another origin may not start anything."""
        out = self.work("logs", "browser-refused.out")
        self.wine.run([self.program["browser"], "-c",
                       "load " + win_path(os.path.join(self.program_dir, "NPZarnGameWebPlugin.dll")),
                       "entrypoints", "initialize", "page http://evil.example/play.html",
                       "new application/NPZarnGameWebPlugin", "window 320 200", "scriptable", "watch",
                       'call embed GameStart "s:%s"' % START_COMMAND, "wait-message 2529 3000", "destroy"],
                      out, timeout=60)
        lines = read_text(out).splitlines()
        call = next((l for l in lines if l.startswith("call embed.GameStart")), "(no answer)")
        self.check(call.endswith("error This page may not use the game plugin.") and
                   "wait-message 2529: timeout" in lines,
                   "a page of http://evil.example is refused and starts nothing: %s" % call)

    def step_standalone(self, signed_game):
        say()
        say("[5/5] standalone: Pulldock.exe from a channel link, its login page, the update, the statistics host")
        programs = standalone.Programs.from_build(self.build)
        programs.pulldock = os.path.join(self.program_dir, "Pulldock.exe")  # as setup installed it
        work = self.work("standalone")
        os.makedirs(work)
        statistics = standalone.StatisticsHost(os.path.join(work, "statistics"))
        server = override = None
        try:
            server = standalone.GameServer(self.wine, programs, work, standalone_game(signed_game), throttle=THROTTLE,
                                           signing=self.work("signing"))
            override = standalone.WebPageOverride(self.wine, programs)
            override.set()
            install = standalone.StandaloneInstall(os.path.join(work, "install"), self.wine, programs,
                                                   statistics.port, server)
            say("login page %s, resources %s, statistics host 127.0.0.1:%d (all enciphered in server.ini)"
                % (server.page_url("c.html"), server.resource_url(), statistics.port))
            say("the page stand-in is CLSID_WebBrowser of the demo's Wine prefix; Pulldock.exe %s"
                % " ".join(standalone.CHANNEL_ARGS))
            run = standalone.UserStart(self.wine, programs, install, work, "channel", standalone.CHANNEL_ARGS,
                                       env={"ZW_WEBPAGE_SCRIPT_AFTER_MS": str(PAGE_READING_MS)})
            shots = self.watch_standalone(run, server)
            code = run.wait(timeout=180)
            self.report_standalone(run, install, code, shots, statistics.events())
        finally:
            if override:
                override.restore()
            if server:
                server.stop()
            statistics.stop()

    def watch_standalone(self, run, server):
        """Screenshots of the login page once it is drawn and of the progress window
        once part of the game has arrived. Returns {name: moment or None}."""
        shots = {"standalone-login.png": None, "standalone-progress.png": None}
        started = time.monotonic()
        deadline = started + 150
        page_served = None
        while run.running() and time.monotonic() < deadline:
            now = time.monotonic()
            served = [p for s, p in server.host.requests(throttled=True) if s == 200]
            if page_served is None and any(p.lstrip("/").startswith("c.html") for p in served):
                page_served = now
            states = run.window_states()
            state = states[-1] if states else {}
            if (shots["standalone-login.png"] is None and page_served and now - page_served > 1.0 and
                    state.get("VexmarBrowser") == "v" and self.capture(self.work("standalone-login.png"),
                                                                       SCREEN_AREA)):
                shots["standalone-login.png"] = "%.1f s after the start" % (now - started)
            game_files = [p for p in served if p.endswith(".txf") and "DownloadCfg" not in p]
            if (shots["standalone-progress.png"] is None and state.get("top") == "VexmarProgressWnd" and
                    len(game_files) >= 4 and self.capture(self.work("standalone-progress.png"), SCREEN_AREA)):
                shots["standalone-progress.png"] = "%d game files fetched" % len(game_files)
            time.sleep(0.2)
        return shots

    def report_standalone(self, run, install, code, shots, events):
        say("windows seen (skin, main window, page, progress window, front-most):")
        for state in run.window_states():
            print("  " + " ".join("%s=%s" % item for item in state.items()))
        say("events the statistics host received: " + ", ".join(events))
        game = run.game_lines(wait_s=10)
        command = next((line for line in game if line.startswith("cmdline ")), "")
        self.check(code == 0, "standalone Pulldock ended with exit code %s" % code)
        for name, moment in shots.items():
            self.check(moment is not None, "%s captured (%s)" % (self.work(name), moment))
        self.check(re.search(r"#Zarn 8000 player7 0 pid=web,sid=s9,game=kvrq -?\d+ \d+ web$", command) is not None,
                   "game stand-in started with the page's command: %s" % (command or "(not started)"))
        self.check(bool(events) and events[0] == "LaunchPulldock" and events.count("LaunchGame") == 1 and
                   "DownLoadProgress10" in events, "statistics host received LaunchPulldock, the tenths, LaunchGame")
        self.check(os.path.exists(install.data_file("Orvane.exe")), "game installed in %s" % install.data_dir)

    def summary(self):
        say()
        failed = [what for ok, what in self.results if not ok]
        say("summary: %d checks, %d failed" % (len(self.results), len(failed)))
        for what in failed:
            say("  failed: " + what)
        say("installation: %s; plugin view: %s" % (self.work("install"), self.work("plugin-view.png")))
        say("standalone: %s, %s" % (self.work("standalone-login.png"), self.work("standalone-progress.png")))
        return not failed

    def cleanup(self):
        """Ends what the demo started; one failing stop does not keep the others."""
        stops = []
        if self.host:
            stops.append(("nginx", self.host.stop))
        if os.path.isdir(self.wine.prefix):
            stops.append(("the Wine processes of its prefix", self.wine.stop_all))
        if self.display.process:
            stops.append(("Xvfb", self.display.stop))
        for name, stop in stops:
            try:
                stop()
            except Exception as error:  # keep ending the others
                say("could not end %s: %s" % (name, error))
        if stops:
            say("ended " + ", ".join(name for name, _ in stops))

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(TOP, "build", "win64"), help="win64 build folder")
    parser.add_argument("--out", default=os.path.join(TOP, "build", "demo"), help="work folder")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    os.environ.pop("DISPLAY", None)
    demo = Demo(os.path.abspath(args.build), os.path.abspath(args.out))
    ok = False
    started = time.monotonic()
    try:
        demo.prepare()
        signed = demo.sign_and_trust()
        count = demo.step_publish(signed)
        demo.step_install()
        demo.step_hosted(count)
        demo.step_plugin_view()
        demo.step_standalone(signed)
        ok = demo.summary()
    except (RuntimeError, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as error:
        say("FAILED: %s" % error)
    finally:
        demo.cleanup()
    say("%s after %.0f s" % ("done" if ok else "FAILED", time.monotonic() - started))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
