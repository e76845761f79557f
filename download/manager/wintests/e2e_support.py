"""Shared pieces of the end-to-end update tests, over the test kit
(testbed/pykit/zwtest.py): this build's programs, a sample game, an installation
folder with the test publisher, and a hosted Pulldock.exe started by the
plugin-window stand-in under Wine (the build's prefix).

Environment (set by CTest): ZW_SOURCE_DIR, ZW_BINARY_DIR, ZW_DIST_DIR, and
ZW_PULLDOCK, ZW_PLUGIN_STANDIN, ZW_PUBLISH (program paths of this build)."""
import os
import random
import shutil
import sys
import time

SOURCE = os.environ.get("ZW_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "testbed", "pykit"))
import zwtest  # noqa: E402
from zwtest import (GAME, PLATFORM, PROGRESS, PUBLISHER_NAME, SET_UPDATER, STATUS, Display,  # noqa: E402,F401
                    ResourceHost, dead_url, kill_pulldock, pulldock_pids, read_text, win_path,
                    window_titles)
from zwtest import write_files as write_game  # noqa: E402,F401

BINARY = os.environ.get("ZW_BINARY_DIR", "")
PULLDOCK = os.environ.get("ZW_PULLDOCK", "")
PLUGIN_STANDIN = os.environ.get("ZW_PLUGIN_STANDIN", "")
PUBLISH = os.environ.get("ZW_PUBLISH", "")
SIGNED = os.path.join(BINARY, "signed")
WINE = zwtest.Wine(env={"ZW_BINARY_DIR": BINARY})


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


def publish(source, out, version=None, pack=None, cfg=False, sign="publisher", game=GAME, options=()):
    """zarnpublish into `out`, the manifest signed by the test signer `sign` (False:
    unsigned); `cfg` asks for the .cfg catalog names (version.cfg Type=1); `options`:
    more of its options."""
    return zwtest.publish(WINE, PUBLISH, source, out, version=version, pack=pack, sign=sign,
                          signing=SIGNED, options=(["--cfg"] if cfg else []) + list(options), game=game)


class Installation(zwtest.Installation):
    """This build's Pulldock.exe in ROOT/Launcher, with the test publisher, the
    manifest policy `manifest` and the `extra` (section, key, value) in settings.ini."""

    def __init__(self, root, manifest="required", extra=None):
        super().__init__(root, [PULLDOCK])
        self.write_settings(manifest=manifest, extra=extra)


class HostedRun(zwtest.HostedRun):
    """One hosted start; its logs are WORK/NAME-plugin.log and WORK/NAME-game.log."""

    def __init__(self, install, work, name="run", **options):
        super().__init__(WINE, PLUGIN_STANDIN, install.pulldock, os.path.join(work, name + "-plugin.log"),
                         os.path.join(work, name + "-game.log"), **options)


def read_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def write_bytes(path, data):
    with open(path, "wb") as out:
        out.write(data)


def wait_for_give_up(seconds=90):
    """Waits for the launcher's "Tip" box, shown when its restart policy gives up."""
    deadline = time.time() + seconds
    while time.time() < deadline and "Tip" not in window_titles():
        time.sleep(0.3)
    return "Tip" in window_titles()


def run_until_given_up(run, install, settle_s=0.0):
    """Starts `run`, a hosted start whose every restart fails; waits for the give-up box
    (then `settle_s` more, in which a sixth manager would show), reads the pivotal log and
    ends the launcher. Returns (gave_up, log)."""
    run.start()
    try:
        gave_up = wait_for_give_up()
        time.sleep(settle_s)
        log = install.pivotal_log()
    finally:
        kill_pulldock(install.program_dir)
        run.wait()
    return gave_up, log


def fresh_folder(root):
    """An empty `root`; the nginx an aborted run left below it is stopped first."""
    ResourceHost(os.path.join(root, "nginx"), None).stop()
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
