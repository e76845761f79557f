#!/usr/bin/env python3
"""Loopback time-stamp authority of the Authenticode kind (osslsigncode -t URL), for
the signing fixture only. It answers a POSTed base64 TimeStampRequest with a base64
PKCS#7 signed by the authority named by the request path, made by `openssl cms`, so
its signing time is the clock of this process (run it under faketime for a past time).

    timestamp_authority.py DIR   # DIR/<name>.crt, .key and the issuers in .chain (if
                                 # any) for each path /<name>
Prints the port it listens on, then serves until it is ended (SIGTERM)."""
import base64
import http.server
import os
import subprocess
import sys
import tempfile

OID_DATA = bytes.fromhex("06092a864886f70d010701")


def der_items(data):
    """(tag, value) of each DER element in `data`."""
    items, at = [], 0
    while at < len(data):
        tag, length = data[at], data[at + 1]
        at += 2
        if length & 0x80:
            count = length & 0x7F
            length = int.from_bytes(data[at:at + count], "big")
            at += count
        items.append((tag, data[at:at + length]))
        at += length
    return items


def signed_digest(request):
    """The signature bytes the request asks to be time-stamped: the OCTET STRING in
    its ContentInfo of type data."""
    for tag, value in der_items(der_items(request)[0][1]):
        if tag == 0x30 and value.startswith(OID_DATA):
            explicit = der_items(value)[1]
            return der_items(explicit[1])[0][1]
    raise ValueError("no data content in the request")


class Authority(http.server.BaseHTTPRequestHandler):
    folder = "."

    def do_POST(self):
        name = self.path.strip("/")
        prefix = os.path.join(self.folder, name)
        try:
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            digest = signed_digest(base64.b64decode(b"".join(body.split())))
            with tempfile.TemporaryDirectory() as work:
                content = os.path.join(work, "content")
                with open(content, "wb") as out:
                    out.write(digest)
                command = ["openssl", "cms", "-sign", "-binary", "-nodetach", "-nosmimecap",
                           "-md", "sha256", "-in", content, "-signer", prefix + ".crt",
                           "-inkey", prefix + ".key", "-outform", "DER"]
                if os.path.exists(prefix + ".chain"):
                    command += ["-certfile", prefix + ".chain"]
                reply = subprocess.run(command, check=True, capture_output=True).stdout
        except (OSError, ValueError, IndexError, subprocess.CalledProcessError) as error:
            self.send_error(400, str(error))
            return
        text = base64.encodebytes(reply)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text)

    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    Authority.folder = sys.argv[1]
    server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
