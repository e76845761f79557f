#!/usr/bin/env python3
"""Statistics host stand-in: takes the launcher's event reports (HTTP POST) on a
loopback port and records each one; a second loopback port takes orders.

  statistics_host.py start STATE_DIR   runs it in the background; prints
                                       "<report port> <control port>"
  statistics_host.py stop STATE_DIR    ends it by its pid file
  statistics_host.py serve STATE_DIR   runs it in the foreground

Files in STATE_DIR: port, control.port, pid, server.log, and posts.log, where each
answered POST appends one block (values as received, bytes kept; in "field" lines
a CR, LF or backslash is written as \\r, \\n, \\\\):

  request <request line, e.g. POST /analyse/report HTTP/1.0>
  header <name>: <value>            one per header line, in order
  body <body as received>
  field <name>=<value>              each form field as a form parser decodes it
  end

Every POST is answered "200 OK". Orders (HTTP GET on the control port):

  /accept          take and record reports (the starting state)
  /refuse?ms=N     close the listening socket, so that connections are refused,
                   for N ms (no ms: until /accept); the same port is taken again
  /reset?ms=N      accept each connection and reset it at once without reading
                   (counted in "resets"), for N ms (no ms: until /accept)
  /clear           empties posts.log and the counters
  /counts          answers "posts <n> resets <n>"

Python standard library only; loopback addresses only.
"""
import http.server
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

HOST = "127.0.0.1"


class Reports:
    """The report port, its mode and what it has received."""

    def __init__(self, state_dir):
        self.state_dir = state_dir
        self.posts_path = os.path.join(state_dir, "posts.log")
        self.lock = threading.Lock()
        self.mode = "accept"
        self.mode_until = None
        self.posts = 0
        self.resets = 0
        self.listener = None
        self.port = 0
        self.stopping = threading.Event()
        self.open_listener()
        open(self.posts_path, "wb").close()

    # --- modes ---------------------------------------------------------------
    def open_listener(self):
        for _ in range(100):
            listener = socket.socket()
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                listener.bind((HOST, self.port))
            except OSError:
                listener.close()
                time.sleep(0.05)
                continue
            listener.listen(64)
            self.listener = listener
            self.port = listener.getsockname()[1]
            return
        raise RuntimeError("port %d cannot be taken again" % self.port)

    def set_mode(self, mode, ms):
        with self.lock:
            self.mode = mode
            self.mode_until = time.time() + ms / 1000.0 if ms else None
            self.apply_mode()

    def apply_mode(self):
        """Under the lock: the listening socket follows the mode."""
        if self.mode_until is not None and time.time() >= self.mode_until:
            self.mode, self.mode_until = "accept", None
        if self.mode == "refuse" and self.listener:
            self.listener.close()
            self.listener = None
        elif self.mode != "refuse" and not self.listener:
            self.open_listener()

    def clear(self):
        with self.lock:
            self.posts = self.resets = 0
            open(self.posts_path, "wb").close()

    def counts(self):
        with self.lock:
            return "posts %d resets %d" % (self.posts, self.resets)

    # --- serving -------------------------------------------------------------
    def serve(self):
        import select
        while not self.stopping.is_set():
            with self.lock:
                self.apply_mode()
                listener = self.listener
            if not listener:
                time.sleep(0.02)
                continue
            try:
                ready, _, _ = select.select([listener], [], [], 0.05)
            except (OSError, ValueError):
                continue  # closed by an order meanwhile
            if not ready:
                continue
            try:
                conn, _ = listener.accept()
            except OSError:
                continue
            with self.lock:
                resetting = self.mode == "reset"
                if resetting:
                    self.resets += 1
            if resetting:
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                conn.close()
                continue
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        try:
            conn.settimeout(15)
            data = b""
            while b"\r\n\r\n" not in data and len(data) < 65536:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            lines = head.split(b"\r\n")
            method = lines[0].partition(b" ")[0]
            headers = [line.partition(b":") for line in lines[1:] if line]
            length = 0
            for name, _, value in headers:
                if name.strip().lower() == b"content-length":
                    length = int(value.strip() or b"0")
            while len(body) < length:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                body += chunk
            if method != b"POST":
                conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                return
            self.record(lines[0], headers, body)
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
        except (OSError, ValueError):
            pass
        finally:
            conn.close()

    def record(self, request_line, headers, body):
        block = b"request " + request_line + b"\n"
        for name, _, value in headers:
            block += b"header " + name.strip() + b": " + value.strip() + b"\n"
        block += b"body " + body + b"\n"
        text = body.decode("latin-1")
        for name, value in urllib.parse.parse_qsl(text, keep_blank_values=True, encoding="latin-1"):
            escaped = value.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
            block += b"field " + name.encode("latin-1") + b"=" + escaped.encode("latin-1") + b"\n"
        block += b"end\n"
        with self.lock:
            with open(self.posts_path, "ab") as posts:
                posts.write(block)
            self.posts += 1


def control_handler(reports):
    class Control(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            query = dict(urllib.parse.parse_qsl(url.query))
            ms = int(query.get("ms", "0") or "0")
            if url.path in ("/accept", "/refuse", "/reset"):
                reports.set_mode(url.path[1:], ms)
                answer = "ok"
            elif url.path == "/clear":
                reports.clear()
                answer = "ok"
            elif url.path == "/counts":
                answer = reports.counts()
            else:
                self.send_error(404)
                return
            data = answer.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    return Control


def write_atomically(path, text):
    with open(path + ".tmp", "w") as out:
        out.write(text)
    os.replace(path + ".tmp", path)


def serve(state_dir):
    os.makedirs(state_dir, exist_ok=True)
    reports = Reports(state_dir)
    control = http.server.ThreadingHTTPServer((HOST, 0), control_handler(reports))
    control.daemon_threads = True

    def stop(*_):
        reports.stopping.set()
        threading.Thread(target=control.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    threading.Thread(target=reports.serve, daemon=True).start()
    write_atomically(os.path.join(state_dir, "control.port"), "%d\n" % control.server_address[1])
    write_atomically(os.path.join(state_dir, "port"), "%d\n" % reports.port)
    control.serve_forever(poll_interval=0.2)
    control.server_close()
    return 0


def read_pid(state_dir):
    try:
        with open(os.path.join(state_dir, "pid")) as pid_file:
            return int(pid_file.read().strip())
    except (OSError, ValueError):
        return None


def stop(state_dir):
    pid = read_pid(state_dir)
    if pid:
        try:
            os.kill(pid, signal.SIGTERM)
            for _ in range(50):
                os.kill(pid, 0)
                time.sleep(0.1)
        except OSError:
            pass
    for name in ("pid", "port", "control.port"):
        try:
            os.remove(os.path.join(state_dir, name))
        except OSError:
            pass
    return 0


def start(state_dir):
    os.makedirs(state_dir, exist_ok=True)
    stop(state_dir)
    with open(os.path.join(state_dir, "server.log"), "wb") as log:
        process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", state_dir],
                                   stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
    write_atomically(os.path.join(state_dir, "pid"), "%d\n" % process.pid)
    port_path = os.path.join(state_dir, "port")
    for _ in range(200):
        if os.path.exists(port_path):
            with open(port_path) as port, open(os.path.join(state_dir, "control.port")) as control:
                print(port.read().strip(), control.read().strip())
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    sys.stderr.write("statistics host did not start, see %s/server.log\n" % state_dir)
    return 1


def main(argv):
    if len(argv) != 3 or argv[1] not in ("start", "stop", "serve"):
        sys.stderr.write("usage: %s start|stop|serve STATE_DIR\n" % argv[0])
        return 2
    state_dir = os.path.abspath(argv[2])
    return {"start": start, "stop": stop, "serve": serve}[argv[1]](state_dir)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
