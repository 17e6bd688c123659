#!/usr/bin/env python3
"""The maker's XML-RPC server as the tests see it, on the standard library only.

Usage: xmlrpc_peer.py [--tls CERT KEY]

Listens on 127.0.0.1 on a port the system chooses and prints "PORT <n>" first. Every request is
printed as one line "REQUEST <json>" (request line, headers in order, body), every XML-RPC call as
"CALL <json>" (path, method, typed parameters), so the tests can check what arrived. Once the
answer to a request is over (all of it sent, or given up because the client went away) and its
connection closed, "ENDED <json>" (path) follows. Answers that hold at a gate go on when the test
releases it (see gates.py).

The path chooses what the server does:
  /rpc[?options]          XML-RPC with CreateComputerInformation (8 parameters),
                          ReturnUpdateInformation (5) and LogMessage (6). Options:
                            cc=fault|nil|404      how CreateComputerInformation answers
                            update=none|free|forced|paid|both|forcedempty|nonstruct|partial|fault
                            delay=<s>             answer ReturnUpdateInformation after s seconds
                            hold=<gate>           answer ReturnUpdateInformation once <gate> is released
                            dl=<url>              the offered download address instead of the fixed one
                            logdelay=<s>          answer LogMessage after s seconds
  /status/<code>          that status with an HTML page
  /redirect/<code>[?to=<url>]   that status, with "Location: <url>" when "to" is given
  /loop                   302 to itself, for ever
  /empty                  200 with an empty body
  /html                   200 with an HTML page
  /answer?body=<text>     200 with exactly that body
  /silence[?hold=<gate>]  reads the request and never answers; with a gate, closes the connection
                          without an answer once the gate is released
  /drip?pieces=n&interval=s[&hold=<gate>]
                          a method response sent in n pieces (no more than it has bytes), each after
                          s seconds; with a gate, the rest after the first piece waits for its release
  /huge                   200 with a body of 2 MiB
  /close                  closes the connection without answering
  /garbage                answers with a first line that is no HTTP status line
"""

import base64
import datetime
import json
import socketserver
import ssl
import sys
import threading
import time
import xmlrpc.client
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

import gates

PRINT_LOCK = threading.Lock()


def emit(kind, record):
    with PRINT_LOCK:
        sys.stdout.write(kind + " " + json.dumps(record) + "\n")
        sys.stdout.flush()


def typed(value):
    """A decoded XML-RPC value as [type, value], nested for arrays and structs."""
    if isinstance(value, bool):
        return ["boolean", value]
    if isinstance(value, int):
        return ["int", value]
    if isinstance(value, float):
        return ["double", value]
    if isinstance(value, str):
        return ["string", value]
    if isinstance(value, bytes):
        return ["base64", base64.b64encode(value).decode("ascii")]
    if isinstance(value, datetime.datetime):
        return ["dateTime.iso8601", value.strftime("%Y%m%dT%H:%M:%S")]
    if isinstance(value, list):
        return ["array", [typed(v) for v in value]]
    if isinstance(value, dict):
        return ["struct", [[k, typed(v)] for k, v in value.items()]]
    if value is None:
        return ["nil", None]
    return [type(value).__name__, repr(value)]


UPDATES = {
    "none": {},
    "free": {"FreeVersion": "10.3", "FreeDescription": "Fixes.", "FreeDownloadUrl": "http://dl.example/files/Setup.dmg",
             "FreeForceUpdate": False},
    "paid": {"PaidVersion": "11.0", "PaidDescription": "New.", "PaidDownloadUrl": "http://dl.example/Paid.dmg",
             "PaidForceUpdate": True},
    "forcedempty": {"FreeVersion": "", "FreeForceUpdate": True},
    "partial": {"FreeVersion": "10.2.1"},
    "nonstruct": "no update here",
}
UPDATES["both"] = dict(UPDATES["free"], **UPDATES["paid"])
UPDATES["forced"] = dict(UPDATES["free"], FreeForceUpdate=True)

EXPECTED_PARAMETERS = {"CreateComputerInformation": 8, "ReturnUpdateInformation": 5, "LogMessage": 6}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, content_type="text/xml", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.do_POST()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or self.headers.get("content-length") or 0)
        body = self.rfile.read(length) if length else b""
        emit("REQUEST", {"requestline": self.requestline, "path": self.path,
                         "headers": [[k, v] for k, v in self.headers.items()],
                         "body": body.decode("utf-8", "replace")})
        self.server.answering[self.request] = self.path
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        route = url.path

        if route.startswith("/rpc"):
            return self.rpc(body, query)
        if route.startswith("/status/"):
            return self.answer(int(route.split("/")[2]), "<html><body>Not here</body></html>", "text/html")
        if route.startswith("/redirect/"):
            headers = [("Location", query["to"])] if "to" in query else []
            return self.answer(int(route.split("/")[2]), "<html>moved</html>", "text/html", headers)
        if route == "/loop":
            host, port = self.server.server_address
            scheme = "https" if self.server.tls else "http"
            return self.answer(302, "", "text/html", [("Location", "%s://%s:%d/loop" % (scheme, host, port))])
        if route == "/empty":
            return self.answer(200, b"")
        if route == "/html":
            return self.answer(200, "<html><head><title>Hi</title></head><body>page</body></html>", "text/html")
        if route == "/answer":
            return self.answer(200, query.get("body", ""))
        if route == "/silence":
            if "hold" in query:
                gates.wait(query["hold"])
                self.close_connection = True
                return
            time.sleep(3600)
            return
        if route == "/drip":
            pieces, interval = int(query.get("pieces", "4")), float(query.get("interval", "0.25"))
            return self.drip(pieces, interval, query.get("hold"))
        if route == "/huge":
            return self.answer(200, b"<methodResponse>" + b" " * (2 * 1024 * 1024))
        if route == "/garbage":
            self.wfile.write(b"HELLO THERE\r\nX: y\r\n\r\nbody")
            self.close_connection = True
            return
        if route == "/close":
            self.close_connection = True
            return
        self.answer(404, "unknown scenario", "text/plain")

    def drip(self, pieces, interval, hold):
        text = xmlrpc.client.dumps(("dripped",), methodresponse=True).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.end_headers()
        self.wfile.flush()
        pieces = max(1, min(pieces, len(text)))
        for i in range(pieces):
            time.sleep(interval)
            self.wfile.write(text[len(text) * i // pieces:len(text) * (i + 1) // pieces])
            self.wfile.flush()
            if i == 0 and hold:
                gates.wait(hold)

    def rpc(self, body, query):
        try:
            params, method = xmlrpc.client.loads(body, use_builtin_types=True)
        except Exception as error:  # not XML-RPC at all
            return self.answer(400, "bad request: %s" % error, "text/plain")
        emit("CALL", {"path": self.path, "method": method, "params": [typed(p) for p in params]})

        if method not in EXPECTED_PARAMETERS:
            return self.fault(1, "unknown method %s" % method)
        if len(params) != EXPECTED_PARAMETERS[method]:
            return self.fault(1, "%s takes %d parameters, got %d" % (method, EXPECTED_PARAMETERS[method], len(params)))
        if method == "CreateComputerInformation":
            mode = query.get("cc", "")
            if mode == "fault":
                return self.fault(3, "Computer information refused")
            if mode == "404":
                return self.answer(404, "<html>gone</html>", "text/html")
            return self.result(None if mode == "nil" else True)
        if method == "ReturnUpdateInformation":
            time.sleep(float(query.get("delay", "0")))
            if "hold" in query:
                gates.wait(query["hold"])
            mode = query.get("update", "none")
            if mode == "fault":
                return self.fault(4, "No update information")
            offer = UPDATES[mode]
            if "dl" in query and isinstance(offer, dict):
                offer = {k: (query["dl"] if k.endswith("DownloadUrl") else v) for k, v in offer.items()}
            return self.result(offer)
        if method == "LogMessage":
            time.sleep(float(query.get("logdelay", "0")))
        return self.result(True)

    def result(self, value):
        self.answer(200, xmlrpc.client.dumps((value,), methodresponse=True, allow_none=True))

    def fault(self, code, text):
        self.answer(200, xmlrpc.client.dumps(xmlrpc.client.Fault(code, text), methodresponse=True))


class Server(gates.RecordsEnds, socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    tls = None
    emit = staticmethod(emit)

    def get_request(self):
        sock, address = self.socket.accept()
        if self.tls:
            # The handshake happens in the request's own thread, so a client that refuses the
            # certificate does not hold up the others.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.tls = context
    gates.listen()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
