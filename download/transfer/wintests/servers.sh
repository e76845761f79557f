#!/usr/bin/env bash
# Test servers of the transfer tests, run beside Wine:
#   servers.sh start STATE_DIR FAULTSERVER_PY   fault server + nginx over a generated tree
#   servers.sh stop STATE_DIR                   ends both by their pids
# Writes STATE_DIR/fault.port and STATE_DIR/nginx/port; the Windows tests read them.
set -euo pipefail
command=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
zwtest=$here/../../../testbed/pykit/zwtest.py

# Ends the nginx workers (not the master, which starts new ones) whenever a test asks
# for it with the file STATE/cut-nginx: the connections they carry drop mid-body.
start_cutter() {
  local master_pid=$state/nginx/nginx.pid
  (
    while [ ! -f "$state/cutter.stop" ]; do
      if [ -f "$state/cut-nginx" ]; then
        rm -f "$state/cut-nginx"
        master=$(cat "$master_pid" 2>/dev/null || true)
        [ -n "$master" ] && for worker in $(pgrep -P "$master"); do kill -9 "$worker" 2>/dev/null || true; done
      fi
      sleep 0.05
    done
  ) >/dev/null 2>&1 &
  echo $! >"$state/cutter.pid"
}

stop_cutter() {
  [ -f "$state/cutter.pid" ] || return 0
  touch "$state/cutter.stop"
  local pid
  pid=$(cat "$state/cutter.pid")
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill "$pid" 2>/dev/null || true
  rm -f "$state/cutter.pid" "$state/cutter.stop" "$state/cut-nginx"
}

stop_fault() {
  [ -f "$state/fault.pid" ] || return 0
  local pid
  pid=$(cat "$state/fault.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$state/fault.pid" "$state/fault.port"
}

make_tree() {
  local www=$1
  rm -rf "$www"; mkdir -p "$www/res" "$www/moved"
  printf 'hello from nginx\n' >"$www/hello.txt"
  printf 'moved here\n' >"$www/moved/index.html"
  python3 - "$www" <<'PY'
import lzma, struct, sys
www = sys.argv[1]
# 3 MiB that are not all alike, so a wrong offset shows.
with open(www + "/res/big.bin", "wb") as f:
    f.write(bytes((i * 7 + i // 4096) & 0xFF for i in range(3 * 1024 * 1024)))
def pack(entries):
    table = b"".join(struct.pack("<II", 0, len(data)) + name.encode().ljust(260, b"\0")
                     for name, data in entries)
    plain = struct.pack("<I", len(entries)) + table + b"".join(d for _, d in entries)
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}]
    stream = lzma.compress(plain, format=lzma.FORMAT_RAW, filters=filters)
    props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 1 << 16)
    return props + str(len(plain)).encode().ljust(32, b"\0") + stream
# A pack is one file: fetched as packdir\one.txt below the data folder.
one = pack([("packdir\\one.txt", b"0123456789")])
with open(www + "/res/pack.bin", "wb") as f:
    f.write(one)
# Forged packs: more files than the one asked for, none, a table of 200,000 entries
# (its size field claims them all; refused at the count), and an unsafe name.
with open(www + "/res/two.bin", "wb") as f:
    f.write(pack([("packdir\\one.txt", b"0123456789"), ("version.cfg", b"[Version]\r\nVersion=99\r\n")]))
with open(www + "/res/none.bin", "wb") as f:
    f.write(pack([]))
many = 200000
plain = struct.pack("<I", many) + bytes(268 * 8)
filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}]
with open(www + "/res/many.bin", "wb") as f:
    f.write(bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 1 << 16) +
            str(4 + 268 * many).encode().ljust(32, b"\0") +
            lzma.compress(plain, format=lzma.FORMAT_RAW, filters=filters))
with open(www + "/res/dotted.bin", "wb") as f:
    f.write(pack([(".\\.\\version.cfg", b"[Version]\r\nVersion=99\r\n")]))
with open(www + "/res/evil.bin", "wb") as f:
    f.write(pack([("..\\escaped.txt", b"bad")]))
with open(www + "/res/blocked.bin", "wb") as f:
    f.write(pack([("blockfile\\inner.txt", b"inner")]))
big = bytes((i * 31 + i // 1000) & 0xFF for i in range(1500000))
with open(www + "/res/bigpack.bin", "wb") as f:
    f.write(pack([("bigdir\\big.bin", big)]))
# One entry over the engine's own version file.
with open(www + "/res/protect.bin", "wb") as f:
    f.write(pack([("version.cfg", b"[Version]\r\nVersion=99\r\n")]))
with open(www + "/res/cut.bin", "wb") as f:
    f.write(pack([("packdir\\cut.txt", bytes(range(256)) * 40)])[:-200])
# pack.bin's bytes with properties no decoder takes (refused at the first bytes), and
# with a size field the stream cannot fill (refused at the end).
with open(www + "/res/badprops.bin", "wb") as f:
    f.write(b"\xff" + one[1:])
with open(www + "/res/longsize.bin", "wb") as f:
    f.write(one[:5] + b"9" + one[6:])
# Large enough to be kept when cut: 6 MiB whose every 4 bytes name their offset, and a
# pack of 3 MiB that does not compress.
with open(www + "/res/large.bin", "wb") as f:
    f.write(b"".join(struct.pack("<I", i * 4) for i in range(6 * 1024 * 1024 // 4)))
import random
noise = random.Random(19).randbytes(3 * 1024 * 1024)
with open(www + "/res/largepack.bin", "wb") as f:
    f.write(pack([("largedir\\noise.bin", noise)]))
with open(www + "/res/noise.bin", "wb") as f:
    f.write(noise)
PY
}

case $command in
  start)
    faultserver=$3
    stop_fault
    rm -f "$state/fault.port"
    # Rules of the transfer tests beyond the fault server's own.
    cat >"$state/rules.json" <<'JSON'
{
  "/nolength-body": {"status": 200, "length": null, "body": "streamed until the close\n"},
  "/lowercase": {"status": 200, "length": null, "headers": ["content-length: 9"], "body": "lowercase"},
  "/split-head": {"status": 200, "body": "after a head in pieces\n",
                  "headers": ["Server: split", "X-Padding: 0123456789"], "chunks": 7},
  "/split-head-redirect": {"status": 302, "reason": "Found", "location": "{base}/ok.txt", "chunks": 5},
  "/big-nolength": {"status": 200, "length": null, "body_size": 300000},
  "/announce-5g": {"status": 200, "length": 5368709120, "body_size": 1048576},
  "/kept-then-closed": {"status": 200, "body": "kept, then closed\n", "headers": ["Connection: keep-alive"]},
  "/kept-longer": {"status": 200, "length": 5, "body": "12345HTTP/1.0 200 OK", "headers": ["Connection: keep-alive"]},
  "/kept-404": {"status": 404, "reason": "Not Found", "body": "missing", "headers": ["Connection: keep-alive"]},
  "/kept-open": {"status": 200, "body": "kept open\n", "headers": ["Connection: keep-alive"], "keep": true},
  "/kept-open-longer": {"status": 200, "length": 5, "body": "12345HTTP/1.0 200 OK",
                        "headers": ["Connection: keep-alive"], "keep": true},
  "/kept-open-404": {"status": 404, "reason": "Not Found", "body": "missing",
                     "headers": ["Connection: keep-alive"], "keep": true},
  "/kept-stray": {"status": 200, "body": "first file\n", "headers": ["Connection: keep-alive"], "keep": true,
                  "after": "junk\r\n"},
  "/kept-second-answer": {"status": 200, "body": "first file\n", "headers": ["Connection: keep-alive"],
                          "keep": true,
                          "after": "HTTP/1.0 200 OK\r\nContent-Length: 7\r\nConnection: keep-alive\r\n\r\nforged\n"},
  "/kept-two-lengths": {"status": 200, "length": null, "body": "twice\n", "keep": true,
                        "headers": ["Content-Length: 6", "Connection: keep-alive", "Content-Length: 6"]},
  "/two-lengths": {"status": 200, "length": null, "body": "1234567",
                   "headers": ["Content-Length: 5", "Content-Length: 7"]},
  "/not-http1": {"raw": "ICY 200 OK\r\nContent-Length: 3\r\n\r\nabc"}
}
JSON
    # Answers to a range request for the rest of a body cut at 1 MiB of 2 MiB: the
    # first answer is cut, the second is the case's, a third (if asked) is the whole body.
    python3 - "$state/rules.json" <<'PY'
import json, sys
rules = json.load(open(sys.argv[1]))
mib = 1 << 20
tag = 'ETag: "r1"'
cut = {"status": 200, "length": 2 * mib, "body_size": mib, "headers": [tag]}
whole = {"status": 200, "body_size": 2 * mib, "headers": [tag]}
def partial(first, last, total, headers=(tag,)):
    return {"status": 206, "reason": "Partial Content", "body_size": last + 1 - first,
            "headers": ["Content-Range: bytes %d-%d/%d" % (first, last, total)] + list(headers)}
answers = {
    "rest": partial(mib, 2 * mib - 1, 2 * mib),
    "whole-instead": whole,
    "other-start": partial(mib - 1, 2 * mib - 2, 2 * mib),
    "short-end": partial(mib, 2 * mib - 2, 2 * mib),
    "other-total": partial(mib, 2 * mib, 2 * mib + 1),
    "changed-etag": partial(mib, 2 * mib - 1, 2 * mib, ['ETag: "r2"']),
    "not-satisfiable": {"status": 416, "reason": "Range Not Satisfiable",
                        "headers": ["Content-Range: bytes */%d" % (2 * mib)]},
}
for name, answer in answers.items():
    rules["/range/" + name] = [cut, answer, whole]
json.dump(rules, open(sys.argv[1], "w"))
PY
    python3 "$faultserver" --port-file "$state/fault.port" --script "$state/rules.json" >"$state/fault.log" 2>&1 &
    echo $! >"$state/fault.pid"
    for _ in $(seq 100); do [ -s "$state/fault.port" ] && break; sleep 0.05; done
    [ -s "$state/fault.port" ] || { echo "fault server did not start" >&2; cat "$state/fault.log" >&2; exit 1; }
    make_tree "$state/www"
    python3 "$zwtest" resource-host start "$state/nginx" "$state/www" --throttle 2m >/dev/null
    stop_cutter
    start_cutter
    echo "fault server on $(cat "$state/fault.port"), nginx on $(cat "$state/nginx/port")"
    ;;
  stop)
    stop_cutter
    stop_fault
    python3 "$zwtest" resource-host stop "$state/nginx"
    ;;
  *) echo "usage: $0 start STATE_DIR FAULTSERVER_PY | stop STATE_DIR" >&2; exit 2 ;;
esac
