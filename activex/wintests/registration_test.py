#!/usr/bin/env python3
"""Registration of the ActiveX DLL by Wine's own regsvr32, checked with reg query;
script calls through Wine's cscript; unregistration removes only our keys.

Usage: registration_test.py <dll> <work folder> <source folder>
"""
import os
import shutil
import sys

DLL, WORK, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3]
TOP = os.environ.get("ZW_SOURCE_DIR") or os.path.abspath(os.path.join(SOURCE, "..", ".."))
sys.path.insert(0, os.path.join(TOP, "testbed", "pykit"))
import zwtest  # noqa: E402

WINE = zwtest.Wine()

CONTROL = "{6C1D2E3F-4A5B-4c6d-8E7F-90A1B2C3D4E5}"
REGISTRAR = "{A0516273-8E9F-4a01-82B3-D4E5F6071829}"
LIBID = "{9F405162-7D8E-4F90-B1A2-C3D4E5F60718}"
APPID = "{9F405162-7D8E-4f90-B1A2-C3D4E5F60718}"
IID_CONTROL = "{7D2E3F40-5B6C-4D7E-9F80-A1B2C3D4E5F6}"
SAFE_SCRIPTING = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}"
SAFE_INITIALIZING = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}"
FOREIGN = "{0F0E0D0C-0B0A-0908-0706-050403020100}"

failures = []


def run(*args):
    return WINE.output(list(args))


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def snapshot(roots):
    """Keys and REG_SZ values below the given HKCR keys, one reg query per root:
    {lower-case key path below HKCR: {value name or None for the default: data}}."""
    keys = {}
    for root in roots:
        code, out = run("reg", "query", "HKCR\\" + root, "/s")
        if code != 0:
            continue
        current = None
        for line in out.splitlines():
            if line.startswith("HKEY_CLASSES_ROOT\\"):
                current = line.strip()[len("HKEY_CLASSES_ROOT\\"):].lower()
                keys.setdefault(current, {})
            elif current is not None and line.startswith("    "):
                parts = line.strip().split("    ")
                if len(parts) >= 2 and parts[1].strip() == "REG_SZ":
                    name = parts[0].strip()
                    if name.startswith("(") and name.endswith(")"):
                        name = None
                    keys[current][name.lower() if name else None] = parts[2].strip() if len(parts) > 2 else ""
    return keys


def expect_values(keys, table, when):
    for key, name, expected in table:
        got = keys.get(key.lower(), {}).get(name.lower() if name else None)
        check(got == expected, f"{when}: HKCR\\{key} [{name or 'default'}] = {got!r}, expected {expected!r}")


# One X server for all the Wine runs of this test (else each run starts its own).
display = None
if not os.environ.get("DISPLAY"):
    try:
        display = zwtest.Display(first=150).start()
    except RuntimeError:
        pass
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
dll = os.path.join(WORK, "MSZarnGameWebPlugin_X64.dll")
shutil.copy(DLL, dll)
module = zwtest.win_path(dll)

# Someone else's class, which unregistration must leave alone.
run("reg", "add", f"HKCR\\CLSID\\{FOREIGN}", "/ve", "/d", "Foreign", "/f")
# Keep the prefix's wine server up between the many short runs below (it ends by
# itself 30 s after the last one); a restart per run costs seconds.
WINE.keep_server(30)

code, out = run("regsvr32", "/s", module)
check(code == 0, f"regsvr32 exit code {code}: {out}")

registered = [
    ("MSZarnPlugin.ZarnPlugin_X64.001", None, "CGameWebCtrl Object"),
    ("MSZarnPlugin.ZarnPlugin_X64.001\\CLSID", None, CONTROL),
    ("MSZarnPlugin.ZarnPlugin_X64", None, "CGameWebCtrl Object"),
    ("MSZarnPlugin.ZarnPlugin_X64\\CLSID", None, CONTROL),
    ("MSZarnPlugin.ZarnPlugin_X64\\CurVer", None, "MSZarnPlugin.ZarnPlugin_X64.001"),
    (f"CLSID\\{CONTROL}", None, "CGameWebCtrl Object"),
    (f"CLSID\\{CONTROL}", "AppID", APPID),
    (f"CLSID\\{CONTROL}\\ProgID", None, "MSZarnPlugin.ZarnPlugin_X64.001"),
    (f"CLSID\\{CONTROL}\\VersionIndependentProgID", None, "MSZarnPlugin.ZarnPlugin_X64"),
    (f"CLSID\\{CONTROL}\\InprocServer32", None, module),
    (f"CLSID\\{CONTROL}\\InprocServer32", "ThreadingModel", "apartment"),
    (f"CLSID\\{CONTROL}\\ToolboxBitmap32", None, module + ", 1"),
    (f"CLSID\\{CONTROL}\\MiscStatus", None, "0"),
    (f"CLSID\\{CONTROL}\\MiscStatus\\1", None, "131473"),
    (f"CLSID\\{CONTROL}\\TypeLib", None, LIBID),
    (f"CLSID\\{CONTROL}\\Version", None, "1.0"),
    ("CKqCompReg.CKqCompReg.1", None, "CKqCompReg Object"),
    ("CKqCompReg.CKqCompReg.1\\CLSID", None, REGISTRAR),
    ("CKqCompReg.CKqCompReg", None, "CKqCompReg Object"),
    ("CKqCompReg.CKqCompReg\\CLSID", None, REGISTRAR),
    ("CKqCompReg.CKqCompReg\\CurVer", None, "CKqCompReg.CKqCompReg.1"),
    (f"CLSID\\{REGISTRAR}", None, "CKqCompReg Object"),
    (f"CLSID\\{REGISTRAR}", "AppID", APPID),
    (f"CLSID\\{REGISTRAR}\\ProgID", None, "CKqCompReg.CKqCompReg.1"),
    (f"CLSID\\{REGISTRAR}\\VersionIndependentProgID", None, "CKqCompReg.CKqCompReg"),
    (f"CLSID\\{REGISTRAR}\\InprocServer32", None, module),
    (f"CLSID\\{REGISTRAR}\\InprocServer32", "ThreadingModel", ""),
    (f"CLSID\\{REGISTRAR}\\TypeLib", None, LIBID),
    (f"AppID\\{APPID}", None, "MSZarnGameWebPlugin_X64"),
    ("AppID\\MSZarnGameWebPlugin_X64.DLL", "AppID", APPID),
    (f"TypeLib\\{LIBID}\\1.0", None, "GameWebPlugin 1.0 Type Library"),
    (f"Component Categories\\{SAFE_SCRIPTING}", "409", "Controls safely scriptable!"),
    (f"Component Categories\\{SAFE_INITIALIZING}", "409", "Controls safely initializable!"),
]
ROOTS = ["MSZarnPlugin.ZarnPlugin_X64.001", "MSZarnPlugin.ZarnPlugin_X64", "CKqCompReg.CKqCompReg.1",
         "CKqCompReg.CKqCompReg", f"CLSID\\{CONTROL}", f"CLSID\\{REGISTRAR}", f"AppID\\{APPID}",
         "AppID\\MSZarnGameWebPlugin_X64.DLL", f"TypeLib\\{LIBID}", f"Interface\\{IID_CONTROL}",
         f"Component Categories\\{SAFE_SCRIPTING}", f"Component Categories\\{SAFE_INITIALIZING}",
         f"CLSID\\{FOREIGN}"]
keys = snapshot(ROOTS)
expect_values(keys, registered, "after regsvr32")
for key in [f"CLSID\\{CONTROL}\\Control", f"CLSID\\{REGISTRAR}\\Programmable",
            f"CLSID\\{CONTROL}\\Implemented Categories\\{SAFE_SCRIPTING}",
            f"CLSID\\{CONTROL}\\Implemented Categories\\{SAFE_INITIALIZING}",
            f"Interface\\{IID_CONTROL}"]:
    check(key.lower() in keys, f"after regsvr32: HKCR\\{key} missing")
check(f"CLSID\\{CONTROL}\\Programmable".lower() not in keys, "the control has no Programmable key")
check(f"CLSID\\{REGISTRAR}\\Implemented Categories".lower() not in keys, "the registrar is in no category")

# Script host: objects by ProgID, refused calls without a page, the registrar.
script = os.path.join(WORK, "registrar.js")
shutil.copy(os.path.join(SOURCE, "registrar.js"), script)
code, out = run("cscript", "//nologo", zwtest.win_path(script))
print(out.strip())
check(code == 0 and out.strip().endswith("ok"), f"cscript exit code {code}")
expect_values(snapshot(ROOTS), registered, "after the registrar's RegisterAll")

# Registering twice changes nothing; then unregistration.
code, _ = run("regsvr32", "/s", module)
check(code == 0, "second regsvr32")
code, out = run("regsvr32", "/s", "/u", module)
check(code == 0, f"regsvr32 /u exit code {code}: {out}")
keys = snapshot(ROOTS)
for key in [f"CLSID\\{CONTROL}", f"CLSID\\{REGISTRAR}", "MSZarnPlugin.ZarnPlugin_X64",
            "MSZarnPlugin.ZarnPlugin_X64.001", "CKqCompReg.CKqCompReg", "CKqCompReg.CKqCompReg.1",
            f"AppID\\{APPID}", "AppID\\MSZarnGameWebPlugin_X64.DLL", f"TypeLib\\{LIBID}"]:
    check(key.lower() not in keys, f"after regsvr32 /u: HKCR\\{key} left behind")
for key in ["CLSID", "AppID"]:
    check(run("reg", "query", "HKCR\\" + key)[0] == 0, f"after regsvr32 /u: HKCR\\{key} removed")
for key in [f"CLSID\\{FOREIGN}", f"Component Categories\\{SAFE_SCRIPTING}",
            f"Component Categories\\{SAFE_INITIALIZING}"]:
    check(key.lower() in keys, f"after regsvr32 /u: HKCR\\{key} removed")

# Unregistering what is not registered is no error.
code, _ = run("regsvr32", "/s", "/u", module)
check(code == 0, f"second regsvr32 /u exit code {code}")
run("reg", "delete", f"HKCR\\CLSID\\{FOREIGN}", "/f")

if display:
    display.stop()
print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
