#!/usr/bin/env python3
"""A small scripted HTTP server for the faults a real web server does not make.

Listens on a free loopback port, prints it and (with --port-file) writes it to a
file. Every request is answered by the rule of its path (the query is ignored):

  built-in rules (see DEFAULT_RULES), or rules from --script FILE (JSON, same shape,
  merged over the built-in ones). A rule is a dict, or a list of dicts used in turn
  for the 1st, 2nd, ... request of that path (the last one repeats). Keys:
    status   int, reason text ("OK")   -> status line "HTTP/1.0 <status> <reason>"
    body     text sent after the head ("")
    body_size  int: send that many 'x' bytes instead of `body`
    length   Content-Length value (default: the body's size; null: no header;
             a string is sent as it is)
    headers  list of extra header lines
    location redirect target; "{base}" becomes http://<host:port of this server>
    raw      exact bytes to send instead of a response (no head is added)
    action   "close": read the request and close without a word;
             "silent": read the request and say nothing until the client leaves;
             "stall": send the head and body given, then say nothing
    delay    seconds to wait before answering
    chunks   send the response in pieces of this many bytes, `chunk_delay` seconds
             apart (default 0.05), so the client receives it in several parts
    keep     true: after the answer the connection stays open, and what the client
             sends next on it is recorded (see /__next) and answered by its own rule
    after    text sent on the connection `after_delay` seconds (default 0.2) after the
             answer, as a host that sends more than it said would
  and the generated paths:
    /chain/N   302 to /chain/N-1; /chain/0 is 302 to /ok.txt (N+1 redirects)
    /__hits/P  count of requests seen for path /P (as the body of a 200)
    /__request/P  the exact bytes of the last request for path /P, as the body of a
               200 (404 when none came)
    /__next/P?N   the exact bytes the client sent next on the connection that carried
               the Nth answer (from 1) for path /P of a `keep` rule: the next request,
               or an empty body when the client closed the connection; 404 while the
               connection is still open and silent
    /__reset   forgets all counts and recorded requests

Stops on SIGTERM or SIGINT. Python standard library only.
"""
import argparse
import json
import os
import signal
import socket
import socketserver
import sys
import threading
import time

OK_BODY = "hello from the fault server\n"

DEFAULT_RULES = {
    "/ok.txt": {"status": 200, "body": OK_BODY},
    "/empty": {"status": 200, "length": 0},
    "/nolength": {"status": 200, "length": None},
    "/close": {"action": "close"},
    "/silent": {"action": "silent"},
    "/stall-body": {"action": "stall", "status": 200, "length": 100, "body": "0123456789"},
    "/badhead": {"raw": "NONSENSE\r\n\r\n"},
    "/nohead-end": {"raw": "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n"},
    "/early": {"status": 200, "length": 1000, "body": "only ten b"},
    "/longer": {"status": 200, "length": 5, "body": "12345-and-more-than-announced"},
    "/huge": {"status": 200, "length": "99999999999999999999"},
    "/overcap": {"status": 200, "length": 1073741825},
    "/negative": {"status": 200, "length": "-5"},
    "/203": {"status": 203, "reason": "Non-Authoritative", "body": "abc"},
    "/206": {"status": 206, "reason": "Partial Content", "body": "abc",
             "headers": ["Content-Range: bytes 0-2/10"]},
    "/404": {"status": 404, "reason": "Not Found", "body": "missing"},
    "/500": {"status": 500, "reason": "Internal Server Error", "body": "oops"},
    "/503": {"status": 503, "reason": "Service Unavailable", "body": "busy"},
    "/redirect": {"status": 302, "reason": "Found", "location": "{base}/ok.txt"},
    "/redirect-relative": {"status": 302, "reason": "Found", "location": "/ok.txt"},
    "/redirect-https": {"status": 302, "reason": "Found", "location": "https://127.0.0.1/ok.txt"},
    "/loop": {"status": 302, "reason": "Found", "location": "{base}/loop"},
    "/noloc": {"status": 301, "reason": "Moved"},
    "/flaky": [{"action": "close"}, {"action": "close"}, {"status": 200, "body": OK_BODY}],
    # Paths as they arrive on the request line, percent-encoded: a name with a blank,
    # '#', '%' and code page 936 bytes, and a redirect to an encoded target.
    "/a%20b%23c%25d%B5%D8.txt": {"status": 200, "body": "encoded name\n"},
    "/redirect-encoded": {"status": 302, "reason": "Found", "location": "{base}/a%20b%23c%25d%B5%D8.txt"},
}


class State:
    def __init__(self, rules):
        self.rules = rules
        self.hits = {}
        self.requests = {}  # path -> exact bytes of its last request
        self.next = {}      # (path, answer number) -> bytes sent next on that connection
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def count(self, path, raw):
        with self.lock:
            self.hits[path] = self.hits.get(path, 0) + 1
            self.requests[path] = raw
            return self.hits[path]


def read_request(conn, timeout=10):
    """The bytes of one request (up to its empty line) and its path and query."""
    data = b""
    conn.settimeout(timeout)
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    target = parts[1] if len(parts) >= 2 else "/"
    path, _, query = target.partition("?")
    return data, path, query


def pick_rule(state, path, hit, query=""):
    if path.startswith("/chain/"):
        try:
            n = int(path[len("/chain/"):])
        except ValueError:
            n = 0
        target = "{base}/chain/%d" % (n - 1) if n > 0 else "{base}/ok.txt"
        return {"status": 302, "reason": "Found", "location": target}
    if path.startswith("/__hits/"):
        key = "/" + path[len("/__hits/"):]
        with state.lock:
            return {"status": 200, "body": str(state.hits.get(key, 0))}
    if path.startswith("/__request/"):
        key = "/" + path[len("/__request/"):]
        with state.lock:
            raw = state.requests.get(key)
        if raw is None:
            return {"status": 404, "reason": "Not Found", "body": "no request for " + key}
        return {"status": 200, "body": raw.decode("latin-1")}
    if path.startswith("/__next/"):
        key = ("/" + path[len("/__next/"):], int(query or "1"))
        with state.lock:
            raw = state.next.get(key)
        if raw is None:
            return {"status": 404, "reason": "Not Found", "body": "nothing yet"}
        return {"status": 200, "body": raw.decode("latin-1")}
    if path == "/__reset":
        with state.lock:
            state.hits.clear()
            state.requests.clear()
            state.next.clear()
        return {"status": 200, "body": "reset"}
    rule = state.rules.get(path)
    if rule is None:
        return {"status": 404, "reason": "Not Found", "body": "no rule for " + path}
    if isinstance(rule, list):
        return rule[min(hit, len(rule)) - 1]
    return rule


def build_response(rule, base):
    if "raw" in rule:
        return rule["raw"].encode("latin-1")
    body = ("x" * rule["body_size"]) if "body_size" in rule else rule.get("body", "")
    body = body.encode("latin-1")
    lines = ["HTTP/1.0 %d %s" % (rule.get("status", 200), rule.get("reason", "OK"))]
    length = rule.get("length", len(body))
    if length is not None:
        lines.append("Content-Length: %s" % length)
    if "location" in rule:
        lines.append("Location: " + rule["location"].replace("{base}", base))
    lines.extend(rule.get("headers", []))
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def wait_for_client_to_leave(conn, state):
    conn.settimeout(0.2)
    deadline = time.time() + 300
    while not state.stopping.is_set() and time.time() < deadline:
        try:
            if not conn.recv(4096):
                return
        except socket.timeout:
            continue
        except OSError:
            return


def read_next_request(conn, state):
    """What the client sends next on a kept connection: a request, or b"" on its close."""
    deadline = time.time() + 300
    while not state.stopping.is_set() and time.time() < deadline:
        try:
            return read_request(conn, timeout=0.2)
        except socket.timeout:
            continue
        except OSError:
            break
    return b"", "", ""


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        state = self.server.state
        conn = self.request
        try:
            raw, path, query = read_request(conn)
        except OSError:
            return
        while self.answer(conn, raw, path, query):
            # A kept connection: record what comes next on it, then answer that too.
            previous = (path, self.hit)
            raw, path, query = read_next_request(conn, state)
            with state.lock:
                state.next[previous] = raw
            if not raw:
                return

    def answer(self, conn, raw, path, query):
        """Answers one request; True when the connection stays open for another."""
        state = self.server.state
        self.hit = state.count(path, raw)
        rule = pick_rule(state, path, self.hit, query)
        host, port = conn.getsockname()[:2]
        base = "http://%s:%d" % (host, port)
        if rule.get("delay"):
            time.sleep(float(rule["delay"]))
        action = rule.get("action")
        try:
            if action == "close":
                return False
            if action == "silent":
                wait_for_client_to_leave(conn, state)
                return False
            response = build_response(rule, base)
            step = int(rule.get("chunks", 0)) or len(response) or 1
            for start in range(0, len(response), step):
                if start:
                    time.sleep(float(rule.get("chunk_delay", 0.05)))
                conn.sendall(response[start:start + step])
            if "after" in rule:
                time.sleep(float(rule.get("after_delay", 0.2)))
                conn.sendall(rule["after"].encode("latin-1"))
            if action == "stall":
                wait_for_client_to_leave(conn, state)
                return False
        except OSError:
            return False
        return bool(rule.get("keep"))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port-file", help="write the port number here")
    parser.add_argument("--script", help="JSON rules merged over the built-in ones")
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    if not args.host.startswith("127."):
        parser.error("only loopback addresses are served")
    rules = dict(DEFAULT_RULES)
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            rules.update(json.load(f))
    server = Server((args.host, 0), Handler)
    server.state = State(rules)
    port = server.server_address[1]

    def stop(*_):
        server.state.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print(port, flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
