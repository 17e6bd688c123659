#!/usr/bin/env python3
"""A download server for the update tests, on the standard library only.

Usage: download_peer.py ROOT [--tls CERT KEY]

Listens on 127.0.0.1 on a port the system chooses and prints "PORT <n>" first, then one line
"REQUEST <json>" per request (request line and path), so the tests can see what was asked, and
"ENDED <json>" (path) once the answer to it is over (all of it sent, or given up because the client
went away) and its connection closed. Answers are HTTP/1.0: the connection closes after each.

  /files/<name>[?...]              the file ROOT/<name>, or 404 when there is none
  /slow/<name>?pieces=n&interval=s[&hold=<gate>]
                                   the same file in n pieces, s seconds apart (for Cancel and Back);
                                   with a gate, the rest after the first piece waits until the test
                                   releases it (see gates.py)
  /redirect?to=<url>               302 with "Location: <url>" and a small page of its own
  /huge                            announces 5,000,000,000 bytes, sends 1 MiB, then waits
  /endless/<name>[?announce=n]     sends bytes until the client goes away (64 MiB at most), with
                                   no length or the (false) length n announced
"""

import json
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

import gates

PRINT_LOCK = threading.Lock()
ROOT = "."


def emit(kind, record):
    with PRINT_LOCK:
        sys.stdout.write(kind + " " + json.dumps(record) + "\n")
        sys.stdout.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def head(self, status, length, content_type="application/octet-stream", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()

    def file_bytes(self, name):
        path = os.path.join(ROOT, unquote(name))
        if "/" in unquote(name) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def not_found(self):
        body = b"<html><body>Not here</body></html>"
        self.head(404, len(body), "text/html")
        self.wfile.write(body)

    def do_GET(self):
        emit("REQUEST", {"requestline": self.requestline, "path": self.path})
        self.server.answering[self.request] = self.path
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        route = url.path

        if route.startswith("/files/"):
            data = self.file_bytes(route[len("/files/"):])
            if data is None:
                return self.not_found()
            self.head(200, len(data))
            self.wfile.write(data)
            return
        if route.startswith("/slow/"):
            data = self.file_bytes(route[len("/slow/"):])
            if data is None:
                return self.not_found()
            pieces = max(1, int(query.get("pieces", "20")))
            interval = float(query.get("interval", "0.2"))
            self.head(200, len(data))
            size = max(1, (len(data) + pieces - 1) // pieces)
            for start in range(0, len(data), size):
                self.wfile.write(data[start:start + size])
                self.wfile.flush()
                if start == 0 and "hold" in query:
                    gates.wait(query["hold"])
                time.sleep(interval)
            return
        if route == "/redirect":
            body = b"<html>moved</html>"
            self.head(302, len(body), "text/html", [("Location", query.get("to", ""))])
            self.wfile.write(body)
            return
        if route == "/huge":
            self.head(200, 5000000000)
            piece = b"\0" * 65536
            for _ in range(16):
                self.wfile.write(piece)
            self.wfile.flush()
            time.sleep(60)
            return
        if route.startswith("/endless/"):
            self.head(200, int(query["announce"]) if "announce" in query else None)
            piece = b"e" * 65536
            try:
                # The cap keeps a client that never stops reading from filling the disk.
                for _ in range(1024):
                    self.wfile.write(piece)
                    self.wfile.flush()
            except OSError:
                pass
            return
        self.not_found()


class Server(gates.RecordsEnds, socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    tls = None
    emit = staticmethod(emit)

    def get_request(self):
        sock, address = self.socket.accept()
        if self.tls:
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


def main():
    global ROOT
    ROOT = sys.argv[1]
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.tls = context
    gates.listen()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
