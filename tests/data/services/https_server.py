#!/usr/bin/python3
"""A small HTTPS server for the download tests, on 127.0.0.1 only.

usage: https_server.py CERT KEY DOCROOT PORTFILE LOGFILE

Paths:
  /files/NAME      the file, with byte ranges ("Range: bytes=N-")
  /lang/NAME       the same (language packs)
  /download/sounds/NAME  the same (sound schemes)
  /download/spellcheck/NAME  the same (dictionaries)
  /update_NAME     the file update_NAME (the update description and its signature)
  /drop/NAME       the first request breaks off in the middle; later ones serve ranges
  /change/NAME     the first request breaks off; later ones serve NAME.v2 (another length)
  /truncated/NAME  announces the whole length but sends only half, every time
  /nolength/NAME   the whole file without a length, ending with the connection
  /norange/NAME    like /drop, but ignores ranges afterwards (always the whole file)
  /endless/NAME    a body without a length that never ends (NAME is not read)
  /trickle/NAME    announces the file's length, then sends one byte every 0.2 seconds
  anything else    404
Each request is logged as "PATH RANGE" to LOGFILE. The server ends itself after 120 seconds.
"""
import http.server
import os
import signal
import ssl
import sys
import threading
import time

cert, key, docroot, portfile, logfile = sys.argv[1:6]
seen = set()
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, data, start, total, partial, length_header=True, cut=None):
        self.send_response(206 if partial else 200)
        if partial:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, total - 1, total))
        if length_header:
            self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if cut is not None:
            self.wfile.write(data[:cut])
            self.wfile.flush()
            self.connection.shutdown(2)
            self.close_connection = True
            return
        self.wfile.write(data)

    def do_GET(self):
        rng = self.headers.get("Range", "")
        with lock:
            with open(logfile, "a") as f:
                f.write("%s %s\n" % (self.path, rng or "-"))
        parts = self.path.split("/")
        if self.path.startswith("/download/sounds/") or self.path.startswith("/download/spellcheck/"):
            parts = ["", "files"] + parts[3:]
        if self.path.startswith("/update_"):
            parts = ["", "files"] + parts[1:]
        if len(parts) != 3 or parts[2] in ("", ".", "..") or "\\" in parts[2]:
            self.send_error(404)
            return
        kind, name = parts[1], parts[2]
        if kind == "endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            try:
                while True:
                    self.wfile.write(b"x" * 16384)
            except Exception:
                return
        path = os.path.join(docroot, name)
        with lock:
            first = (kind, name) not in seen
            seen.add((kind, name))
        if kind == "change" and not first:
            path += ".v2"
        if kind not in ("files", "lang", "drop", "change", "truncated", "nolength", "norange", "trickle") or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        total = len(data)
        start = 0
        if rng.startswith("bytes=") and kind != "norange":
            start = int(rng[6:].split("-")[0])
            if start >= total and total > 0:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % total)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        body = data[start:]
        partial = start > 0
        if kind == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            try:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.2)
            except Exception:
                return
        elif kind in ("drop", "change", "norange") and first:
            self.send_body(body, start, total, partial, cut=len(body) // 2)
        elif kind == "truncated":
            self.send_body(body, start, total, partial, cut=len(body) // 2)
        elif kind == "nolength":
            self.send_body(body, start, total, partial, length_header=False)
            self.close_connection = True
        else:
            self.send_body(body, start, total, partial)


signal.alarm(120)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
