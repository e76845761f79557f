#!/usr/bin/env python3
"""The x64 setup program under Wine, in a fresh prefix of its own (made here, removed at
the end): refusals that leave nothing behind, a silent install with its files, classes,
categories, plugin entry and uninstall entry, the plugins used from where they were
registered (the script host creates the ActiveX control, the browser stand-in loads
the NPAPI plugin from the registered path), an update that keeps the operator's files,
an uninstall refused while a program of the installation runs, and silent uninstalls
that remove everything setup wrote, with and without the game data.

Usage: setup_test.py   (ZW_BINARY_DIR: the win64 build folder; builds the setup with
scripts/package when it is missing or older than dist/win64)
"""
import os
import shutil
import subprocess
import sys
import time

TOP = os.environ.get("ZW_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("ZW_BINARY_DIR") or os.path.join(TOP, "build", "win64")
sys.path.insert(0, os.path.join(TOP, "testbed", "pykit"))
import zwtest  # noqa: E402

DIST = os.path.join(TOP, "dist", "win64")
SETUP = os.path.join(TOP, "dist", "ZarnWebSetup-x64.exe")
STAGE = os.path.join(TOP, "build", "package", "x64", "stage")
TEST_ROOT = os.path.join(TOP, "build", "package", "signing", "ca.crt")
WORK = os.path.join(BUILD, "installer", "setup_test")
PREFIX = os.path.join(WORK, "wineprefix")

PROGRAMS = ["Pulldock.exe", "MSZarnGameWebPlugin_X64.dll", "NPZarnGameWebPlugin.dll"]
FILES = PROGRAMS + ["settings.ini", "bgc.png", "close_h.png", "close_n.png", "min_h.png", "min_n.png",
                    "progress_1.png", "progress_2.png", "progress_vd_bg.png"]

CONTROL = "{6C1D2E3F-4A5B-4c6d-8E7F-90A1B2C3D4E5}"
REGISTRAR = "{A0516273-8E9F-4a01-82B3-D4E5F6071829}"
SAFE_SCRIPTING = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}"
SAFE_INITIALIZING = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"
MIME = "application/NPZarnGameWebPlugin"
UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZarnWeb"
PLUGIN = "Software\\MozillaPlugins\\@zarn.games/NPZarnGameWebPlugin"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def setup_is_current():
    if not os.path.exists(SETUP) or not os.path.isdir(STAGE):
        return False
    built = os.path.getmtime(SETUP)
    return all(os.path.getmtime(os.path.join(DIST, name)) <= built for name in FILES
               if os.path.exists(os.path.join(DIST, name)))


def read(path):
    with open(path, "rb") as data:
        return data.read()


def signed_by_test_publisher(path):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", TEST_ROOT, "-in", path],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode == 0 and "Zarn Games Test Publisher" in result.stdout


class Prefix:
    """reg and programs in the test's own prefix."""

    def __init__(self):
        self.wine = zwtest.Wine(prefix=PREFIX)

    def run(self, *args, timeout=180):
        return self.wine.run(list(args), log=os.path.join(WORK, "last-run.log"), timeout=timeout)

    def output(self, *args):
        return self.wine.output(list(args))

    def values(self, key):
        """{value name (None: the default value): data} of one key, or None when the key
        is missing."""
        code, out = self.output("reg", "query", key)
        if code != 0:
            return None
        values = {}
        for line in out.splitlines():
            if not line.startswith("    "):
                continue
            parts = line.strip().split("    ")
            if len(parts) >= 2 and parts[1].strip().startswith("REG_"):
                name = parts[0].strip()
                values[None if name.startswith("(") else name] = parts[2].strip() if len(parts) > 2 else ""
        return values

    def exists(self, key):
        return self.values(key) is not None


def setup(prefix, *args):
    """The setup with `args`; a "/D=" folder comes last."""
    folder = [a for a in args if a.startswith("/D=")]
    options = [a for a in args if not a.startswith("/D=")]
    return zwtest.run_setup(prefix.wine, options=options + folder, setup=SETUP,
                            log=os.path.join(WORK, "last-run.log"))


def uninstall(prefix, program_dir, *args):
    return zwtest.run_uninstaller(prefix.wine, program_dir, args)


def registered_keys(hive, program_dir):
    """What setup registers, in the given hive (HKLM for every user, HKCU for one):
    (key, value name, expected data)."""
    classes = hive + "\\Software\\Classes"
    control = os.path.join(program_dir, "MSZarnGameWebPlugin_X64.dll")
    return [
        (f"{classes}\\CLSID\\{CONTROL}\\InprocServer32", None, zwtest.win_path(control)),
        (f"{classes}\\CLSID\\{REGISTRAR}\\InprocServer32", None, zwtest.win_path(control)),
        (f"{classes}\\MSZarnPlugin.ZarnPlugin_X64\\CLSID", None, CONTROL),
        (f"{classes}\\MSZarnPlugin.ZarnPlugin_X64.001\\CLSID", None, CONTROL),
        (f"{hive}\\{PLUGIN}", "Path", zwtest.win_path(os.path.join(program_dir, "NPZarnGameWebPlugin.dll"))),
        (f"{hive}\\{PLUGIN}", "Description", "tamix Game"),
        (f"{hive}\\{PLUGIN}", "ProductName", "NPZarnGameWebPlugin001"),
        (f"{hive}\\{PLUGIN}", "Vendor", "Zarn Games"),
        (f"{hive}\\{PLUGIN}", "Version", VERSION),
        (f"{hive}\\{PLUGIN}\\MimeTypes\\{MIME}", "Suffixes", "rts"),
        (f"{hive}\\{UNINSTALL}", "DisplayName", "Zarn Web"),
        (f"{hive}\\{UNINSTALL}", "DisplayVersion", VERSION),
        (f"{hive}\\{UNINSTALL}", "Publisher", "Zarn Games"),
        (f"{hive}\\{UNINSTALL}", "InstallLocation", zwtest.win_path(program_dir)),
        (f"{hive}\\{UNINSTALL}", "DisplayIcon", zwtest.win_path(os.path.join(program_dir, "Pulldock.exe")) + ",0"),
        (f"{hive}\\{UNINSTALL}", "UninstallString", '"%s"' % zwtest.win_path(os.path.join(program_dir, "uninstall.exe"))),
    ]


def expect_registered(prefix, hive, program_dir, when):
    for key, name, expected in registered_keys(hive, program_dir):
        got = (prefix.values(key) or {}).get(name)
        check(got == expected, f"{when}: {key} [{name or 'default'}] = {got!r}, expected {expected!r}")


def expect_unregistered(prefix, hive, when):
    classes = hive + "\\Software\\Classes"
    for key in [f"{classes}\\CLSID\\{CONTROL}", f"{classes}\\CLSID\\{REGISTRAR}",
                f"{classes}\\MSZarnPlugin.ZarnPlugin_X64", f"{classes}\\MSZarnPlugin.ZarnPlugin_X64.001",
                f"{classes}\\CKqCompReg.CKqCompReg", f"{hive}\\{PLUGIN}", f"{hive}\\{UNINSTALL}"]:
        check(not prefix.exists(key), f"{when}: {key} is left")


def expect_installed_files(program_dir, when, settings_edited=False):
    for name in FILES:
        if settings_edited and name == "settings.ini":
            continue
        path = os.path.join(program_dir, name)
        check(os.path.exists(path) and read(path) == read(os.path.join(STAGE, name)),
              f"{when}: {name} is not the packaged file")
    check(os.path.exists(os.path.join(program_dir, "uninstall.exe")), f"{when}: no uninstaller")


def make_data_folder(program_dir):
    """A game data folder beside the installation, as an update leaves it."""
    data_dir = os.path.join(os.path.dirname(program_dir), "kvrq", "web")
    os.makedirs(os.path.join(data_dir, "DownloadCfg"), exist_ok=True)
    with open(os.path.join(data_dir, "config.ini"), "w", newline="") as out:
        out.write("[GameSetting]\r\nLanderDir=%s\r\n" % zwtest.win_path(program_dir))
    with open(os.path.join(data_dir, "DownloadCfg", "version.cfg"), "w") as out:
        out.write("[Version]\nVersion=3\n")
    return data_dir


def scenario_refusals(prefix, root):
    """Bad input before any installation: nothing is written anywhere."""
    blocker = os.path.join(root, "a-file")
    with open(blocker, "w") as out:
        out.write("not a folder")
    unwritable = os.path.join(blocker, "Launcher")
    code = setup(prefix, "/D=" + zwtest.win_path(unwritable))
    check(code == 2, f"a folder that cannot be made: exit code {code}, expected 2")
    check(not prefix.exists(f"HKLM\\{UNINSTALL}"), "a refused setup wrote its uninstall entry")
    check(not prefix.exists(f"HKLM\\{PLUGIN}"), "a refused setup registered the plugin")


def scenario_install(prefix, root):
    program_dir = os.path.join(root, "Games", "Launcher")
    code = setup(prefix, "/D=" + zwtest.win_path(program_dir))
    check(code == 0, f"silent install: exit code {code}")
    expect_installed_files(program_dir, "after install")
    check(signed_by_test_publisher(os.path.join(program_dir, "uninstall.exe")), "the uninstaller is not signed")
    for name in PROGRAMS:
        check(signed_by_test_publisher(os.path.join(program_dir, name)), f"installed {name} is not signed")
    # Wine runs every program with administrator rights: the install is for all users.
    expect_registered(prefix, "HKLM", program_dir, "after install")
    for category in (SAFE_SCRIPTING, SAFE_INITIALIZING):
        check(prefix.exists(f"HKCR\\CLSID\\{CONTROL}\\Implemented Categories\\{category}"),
              f"the control is not in category {category}")
        check(prefix.exists(f"HKCR\\Component Categories\\{category}"), f"category {category} is not defined")
    size = (prefix.values(f"HKLM\\{UNINSTALL}") or {}).get("EstimatedSize", "0x0")
    check(int(size, 16) * 1024 >= sum(os.path.getsize(os.path.join(STAGE, n)) for n in FILES),
          f"uninstall entry size {size} KB is below the files' size")
    return program_dir


def scenario_plugins_work(prefix, program_dir):
    """Each plugin from where setup registered it, as its client finds it. (Script calls
    into the control are refused without an allowed page: creating it is the check.)"""
    script = os.path.join(WORK, "control.js")
    with open(script, "w") as out:
        out.write('try {\n'
                  '  var control = new ActiveXObject("MSZarnPlugin.ZarnPlugin_X64");\n'
                  '  var registrar = new ActiveXObject("CKqCompReg.CKqCompReg");\n'
                  '  WScript.Echo("created");\n'
                  '  WScript.Quit(0);\n'
                  '} catch (e) { WScript.Echo("error " + e.number + " " + e.message); WScript.Quit(3); }\n')
    code, out = prefix.output("cscript", "//nologo", zwtest.win_path(script))
    check(code == 0 and "created" in out, f"the script host cannot create the control: {code} {out.strip()}")

    path = (prefix.values(f"HKLM\\{PLUGIN}") or {}).get("Path")
    mime_key = prefix.values(f"HKLM\\{PLUGIN}\\MimeTypes\\{MIME}")
    check(mime_key is not None, f"no MIME type {MIME} under the plugin's entry")
    if not check(path is not None, "no registered plugin path"):
        return
    browser = os.path.join(BUILD, "testbed", "browser", "browser_standin.exe")
    code, out = prefix.output(browser, "-c", "load " + path, "entrypoints", "initialize",
                              "new " + MIME, "window", "scriptable", "get embed Version")
    check(code == 0 and "load: ok" in out and "Version 1.0" in out,
          f"the browser stand-in cannot use the registered plugin: {code} {out.strip()}")


def scenario_update(prefix, root, program_dir):
    """An update keeps the operator's settings, server.ini and the game data, and
    replaces the programs; a newer installation or another folder is refused."""
    settings = os.path.join(program_dir, "settings.ini")
    edited = read(settings) + b"\r\n[Report]\r\nStatisticsHost=stats.example.test:8080\r\n"
    with open(settings, "wb") as out:
        out.write(edited)
    server = os.path.join(program_dir, "server.ini")
    with open(server, "w", newline="") as out:
        out.write("[kvrq]\r\nres_host=http://127.0.0.1:1/\r\n")
    data_dir = make_data_folder(program_dir)
    with open(os.path.join(program_dir, "Pulldock.exe"), "wb") as out:
        out.write(b"an old program")

    code = setup(prefix)  # no /D: the installed copy is updated where it is
    check(code == 0, f"update: exit code {code}")
    check(read(settings) == edited, "the update replaced the edited settings.ini")
    check(os.path.exists(server), "the update removed server.ini")
    check(os.path.exists(os.path.join(data_dir, "DownloadCfg", "version.cfg")), "the update touched the data folder")
    check(read(os.path.join(program_dir, "Pulldock.exe")) == read(os.path.join(STAGE, "Pulldock.exe")),
          "the update did not replace Pulldock.exe")
    expect_registered(prefix, "HKLM", program_dir, "after the update")

    # Refused, with nothing changed: a newer version installed; another folder.
    marker = os.path.join(program_dir, "Pulldock.exe")
    with open(marker, "wb") as out:
        out.write(b"the newer program")
    prefix.run("reg", "add", f"HKLM\\{UNINSTALL}", "/v", "DisplayVersion", "/d", "99.0.0.0", "/f")
    code = setup(prefix)
    check(code == 2, f"setup over a newer version: exit code {code}, expected 2")
    check(read(marker) == b"the newer program", "setup replaced a newer version's program")
    prefix.run("reg", "add", f"HKLM\\{UNINSTALL}", "/v", "DisplayVersion", "/d", VERSION, "/f")
    elsewhere = os.path.join(root, "Elsewhere", "Launcher")
    code = setup(prefix, "/D=" + zwtest.win_path(elsewhere))
    check(code == 2, f"a second installation in another folder: exit code {code}, expected 2")
    check(not os.path.exists(elsewhere), "the refused second installation made its folder")
    code = setup(prefix)
    check(code == 0 and read(marker) == read(os.path.join(STAGE, "Pulldock.exe")), "repair update failed")
    return data_dir


def scenario_uninstall_refused(prefix, program_dir, data_dir):
    """A running program of the installation blocks the uninstaller, which then
    removes nothing: Pulldock of the folder, and a game of its data folder."""
    game = os.path.join(data_dir, "Orvane.exe")
    shutil.copy(os.path.join(BUILD, "testbed", "game", "Orvane.exe"), game)
    for what, program, args in [("Pulldock", os.path.join(program_dir, "Pulldock.exe"), []),
                                ("game", game, ["0", "2"])]:
        running = prefix.wine.start([zwtest.win_path(program)] + args, os.path.join(WORK, what + ".out"),
                                    env={"ZW_GAME_LOG": zwtest.win_path(os.path.join(WORK, "game.log"))})
        try:
            deadline = time.monotonic() + 30
            while not process_of(program) and time.monotonic() < deadline:
                time.sleep(0.2)
            check(process_of(program), f"{what} did not start")
            uninstaller = os.path.join(program_dir, "uninstall.exe")
            code = prefix.run(zwtest.win_path(uninstaller), "/S", "_?=" + zwtest.win_path(program_dir))
            check(code == 2, f"uninstall while {what} runs: exit code {code}, expected 2")
            expect_installed_files(program_dir, f"uninstall refused while {what} runs", settings_edited=True)
            expect_registered(prefix, "HKLM", program_dir, f"uninstall refused while {what} runs")
        finally:
            for pid in process_of(program):
                os.kill(pid, 9)
            running.wait(timeout=30)
    os.remove(game)


def process_of(program):
    """Unix process ids of a Windows program started by its full path."""
    return zwtest.program_pids(program)


def scenario_uninstall(prefix, root, program_dir, data_dir):
    check(uninstall(prefix, program_dir), "silent uninstall did not finish")
    left = sorted(os.listdir(program_dir)) if os.path.isdir(program_dir) else []
    check(left == ["server.ini"], f"after uninstall the folder holds {left}, expected only the operator's server.ini")
    expect_unregistered(prefix, "HKLM", "after uninstall")
    check(os.path.exists(os.path.join(data_dir, "DownloadCfg", "version.cfg")), "uninstall removed the game data")

    # Again, asking for the data to go too.
    os.remove(os.path.join(program_dir, "server.ini"))
    code = setup(prefix, "/D=" + zwtest.win_path(program_dir))
    check(code == 0, f"reinstall: exit code {code}")
    check(uninstall(prefix, program_dir, "/RemoveData"), "silent uninstall with /RemoveData did not finish")
    check(not os.path.exists(data_dir), "/RemoveData left the data folder")
    check(not os.path.exists(program_dir), "the empty installation folder is left")
    expect_unregistered(prefix, "HKLM", "after the second uninstall")


def scenario_current_user(prefix, root):
    """/CurrentUser: the user's own hive, nothing for the machine."""
    program_dir = os.path.join(root, "Mine", "Launcher")
    code = setup(prefix, "/CurrentUser", "/D=" + zwtest.win_path(program_dir))
    check(code == 0, f"install for the current user: exit code {code}")
    expect_registered(prefix, "HKCU", program_dir, "after a per-user install")
    check(not prefix.exists(f"HKLM\\{UNINSTALL}"), "a per-user install wrote the machine's uninstall entry")
    check(not prefix.exists(f"HKLM\\Software\\Classes\\CLSID\\{CONTROL}\\InprocServer32"),
          "a per-user install registered the control for the machine")
    check(uninstall(prefix, program_dir), "per-user uninstall did not finish")
    expect_unregistered(prefix, "HKCU", "after a per-user uninstall")
    check(not os.path.exists(program_dir), "per-user uninstall left the folder")


def main():
    global VERSION
    if not setup_is_current():
        subprocess.run([os.path.join(TOP, "scripts", "package"), "--arch", "x64"], check=True)
    sys.path.insert(0, os.path.join(TOP, "installer"))
    from file_version import file_version
    VERSION = file_version(os.path.join(STAGE, "NPZarnGameWebPlugin.dll"))
    check(signed_by_test_publisher(SETUP), "the setup program is not signed by the test publisher")

    display = None
    if not os.environ.get("DISPLAY"):
        display = zwtest.Display(first=160).start()
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    prefix = Prefix()
    try:
        prefix.run("wineboot", "-i", timeout=300)
        prefix.wine.keep_server()
        root = os.path.join(WORK, "root")
        os.makedirs(root)
        scenario_refusals(prefix, root)
        program_dir = scenario_install(prefix, root)
        scenario_plugins_work(prefix, program_dir)
        data_dir = scenario_update(prefix, root, program_dir)
        scenario_uninstall_refused(prefix, program_dir, data_dir)
        scenario_uninstall(prefix, root, program_dir, data_dir)
        scenario_current_user(prefix, root)
    finally:
        prefix.wine.stop_all()
        if display:
            display.stop()
        # The prefix always goes; the rest stays for a look when something failed.
        shutil.rmtree(PREFIX if failures else WORK, ignore_errors=True)
    print("setup test: %d problem(s)" % len(failures))
    return 1 if failures else 0


VERSION = None

if __name__ == "__main__":
    sys.exit(main())
