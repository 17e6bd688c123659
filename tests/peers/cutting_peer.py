#!/usr/bin/env python3
"""A server whose answers end early, for the tests of cut and reset connections; standard library only.

Usage: cutting_peer.py [--tls CERT KEY]

Listens on 127.0.0.1 on a port the system chooses and prints "PORT <n>" first, then one line
"REQUEST <json>" per request (request line and path), so the tests can see what was asked.

Every answer is "HTTP/1.0 200 OK" with a body that starts with an XML-RPC method response carrying
the string "whole", padded with blanks:

  /<end>/<sent>/<announced>[/...]   announces <announced> bytes ("-": no Content-Length), sends the
                                    first <sent> bytes of the body, then ends the connection with
        end = close                 an orderly close (over TLS without close_notify, as a dropped
                                    connection looks)
        end = notify                an orderly close, over TLS after close_notify
        end = reset                 a reset (SO_LINGER with a zero time, then close)
        end = notify-reset          a reset, over TLS after close_notify
        end = stall                 nothing: the connection stays open until the client ends it

Anything else is a 404.
"""

import json
import socket
import ssl
import struct
import sys
import termios
import threading
import time
import fcntl

PRINT_LOCK = threading.Lock()
RESPONSE = (b"<?xml version='1.0'?>\n<methodResponse><params><param><value><string>whole</string></value>"
            b"</param></params></methodResponse>\n")


def emit(record):
    with PRINT_LOCK:
        sys.stdout.write("REQUEST " + json.dumps(record) + "\n")
        sys.stdout.flush()


def read_request(conn):
    """Reads the head and any body, so that no unread byte turns the close into a reset."""
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None
        data += piece
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or 0)
    while len(rest) < length:
        piece = conn.recv(65536)
        if not piece:
            break
        rest += piece
    return head.split(b"\r\n")[0].decode("latin-1")


def wait_until_delivered(raw):
    # A reset drops whatever the client has not acknowledged yet; wait so the cut is exact.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if struct.unpack("i", fcntl.ioctl(raw.fileno(), termios.TIOCOUTQ, b"\0\0\0\0"))[0] == 0:
            return
        time.sleep(0.01)


def answer(conn, requestline):
    parts = requestline.split(" ")
    path = parts[1] if len(parts) > 1 else ""
    emit({"requestline": requestline, "path": path})
    fields = path.split("/")
    try:
        end, sent = fields[1], int(fields[2])
        announced = None if fields[3] == "-" else int(fields[3])
        if end not in ("close", "notify", "reset", "notify-reset", "stall"):
            raise ValueError(end)
    except (IndexError, ValueError):
        conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nNot here\n")
        return "close"
    body = RESPONSE + b" " * max(0, max(sent, announced or 0) - len(RESPONSE))
    head = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n"
    if announced is not None:
        head += "Content-Length: %d\r\n" % announced
    conn.sendall(head.encode("ascii") + b"\r\n" + body[:sent])
    return end


def serve(conn, tls):
    try:
        if tls:
            conn = tls.wrap_socket(conn, server_side=True)
        requestline = read_request(conn)
        if requestline is None:
            return
        end = answer(conn, requestline)
        wait_until_delivered(conn)
        if end == "stall":
            # Waits for the client to give up; a client that never does is let go after a while.
            conn.settimeout(60)
            while conn.recv(65536):
                pass
        if end in ("notify", "notify-reset") and tls:
            # Sends close_notify without waiting for the client's, as servers do before they close.
            conn.setblocking(False)
            try:
                conn.unwrap()
            except (ssl.SSLWantReadError, ssl.SSLWantWriteError):
                pass
            wait_until_delivered(conn)
        if end in ("reset", "notify-reset"):
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except (OSError, ssl.SSLError):
        pass
    finally:
        # Closing an SSL socket without unwrap() sends no close_notify.
        conn.close()


def main():
    tls = None
    if len(sys.argv) >= 4 and sys.argv[1] == "--tls":
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[2], sys.argv[3])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, tls), daemon=True).start()


if __name__ == "__main__":
    main()
