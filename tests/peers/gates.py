"""Gates of the test peers: an answer that waits at a gate goes on only once the test lets it, so
that a test can be sure its client acted before the rest of the answer came; and a record once an
answer has ended, so that it can be sure that nothing more of it comes.

The test writes "RELEASE <name>" as a line to the peer's standard input; each such line lets one
answer that waits at the gate <name> go on (also one that comes to the gate later).
"""

import sys
import threading

_LOCK = threading.Lock()
_GATES = {}


def _gate(name):
    with _LOCK:
        return _GATES.setdefault(name, threading.Semaphore(0))


def wait(name):
    """Blocks until the test has released the gate `name` once for this caller."""
    _gate(name).acquire()


def _listen(stream):
    for line in stream:
        word, _, name = line.strip().partition(" ")
        if word == "RELEASE" and name:
            _gate(name).release()


def listen():
    """Reads the test's releases from standard input, in a thread of its own."""
    threading.Thread(target=_listen, args=(sys.stdin,), daemon=True).start()


class RecordsEnds:
    """Mixin for a peer's server: once the connection that answered a path has been closed, the peer
    prints ENDED {"path": ...} through the server's `emit`. Handlers name their path in
    `server.answering[request]`."""

    def __init__(self, *args):
        super().__init__(*args)
        self.answering = {}

    def shutdown_request(self, request):
        path = self.answering.pop(request, None)
        super().shutdown_request(request)
        # Only after the close: a test that sees the record knows that all of the answer is out.
        if path is not None:
            self.emit("ENDED", {"path": path})
