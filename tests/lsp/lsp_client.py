"""A small Language Server Protocol client that drives pbzetrolin --lsp
over pipes, for the tests and the benchmark."""

import json
import os
import select
import subprocess
import time


class Server:
    def __init__(self, program, args=("--lsp",), cwd=None):
        self.proc = subprocess.Popen(
            [program, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=cwd)
        self.buffer = bytearray()  # appended to in place: answers may be megabytes
        self.notes = []  # notifications and server requests, in order
        self.next_id = 1000

    # ---- writing ----
    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    @staticmethod
    def frame(obj):
        body = obj if isinstance(obj, bytes) else json.dumps(obj).encode()
        return b"Content-Length: %d\r\n\r\n" % len(body) + body

    def send(self, obj):
        self.write(self.frame(obj))

    def notify(self, method, params=None):
        self.send({"jsonrpc": "2.0", "method": method, "params": params or {}})

    def request(self, method, params=None, rid=None):
        if rid is None:
            self.next_id += 1
            rid = self.next_id
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return self.response(rid)

    # ---- reading ----
    def _read_more(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk
        return True

    def message(self, timeout=20):
        deadline = time.time() + timeout
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buffer[:end].decode("ascii")
                length = None
                for line in header.split("\r\n"):
                    name, _, value = line.partition(":")
                    assert name.lower() in ("content-length", "content-type"), header
                    if name.lower() == "content-length":
                        length = int(value)
                assert length is not None, header
                while len(self.buffer) < end + 4 + length:
                    left = deadline - time.time()
                    if left <= 0:
                        raise TimeoutError("no message from the server")
                    self._read_more(left)
                body = bytes(self.buffer[end + 4:end + 4 + length])
                del self.buffer[:end + 4 + length]
                return json.loads(body)
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError("no message from the server")
            self._read_more(left)

    def response(self, rid, timeout=20):
        while True:
            m = self.message(timeout)
            if "method" not in m and m.get("id") == rid:
                return m
            if "method" not in m and rid is None and m.get("id") is None:
                return m
            self.notes.append(m)

    def notification(self, method, timeout=20, where=None):
        """The next notification of method (matching where), waiting for it."""
        deadline = time.time() + timeout
        while True:
            for k, m in enumerate(self.notes):
                if m.get("method") == method and "id" not in m and (where is None or where(m)):
                    del self.notes[k]
                    return m
            left = deadline - time.time()
            if left <= 0:
                raise TimeoutError("no %s notification" % method)
            try:
                self.notes.append(self.message(left))
            except TimeoutError:
                pass

    def quiet_for(self, seconds):
        """True when nothing arrives for that long (what did arrive is kept)."""
        try:
            self.notes.append(self.message(seconds))
            return False
        except TimeoutError:
            return True

    def initialize(self, root, encodings=None, options=None, hierarchical=True):
        caps = {"textDocument": {"documentSymbol": {
            "hierarchicalDocumentSymbolSupport": hierarchical}},
            "workspace": {"didChangeWatchedFiles": {"dynamicRegistration": False}}}
        if encodings:
            caps["general"] = {"positionEncodings": encodings}
        params = {"processId": None, "rootUri": uri(root), "capabilities": caps}
        if options is not None:
            params["initializationOptions"] = options
        r = self.request("initialize", params)
        self.notify("initialized")
        return r

    def open(self, path, text=None):
        if text is None:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", errors="replace")
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(path), "languageId": "purebasic", "version": 1, "text": text}})

    def stop(self):
        """shutdown and exit; the exit status."""
        self.request("shutdown")
        self.notify("exit")
        return self.wait()

    def wait(self, timeout=20):
        try:
            status = self.proc.wait(timeout)
        finally:
            self.stderr = self.proc.stderr.read().decode("utf-8", "replace")
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def uri(path):
    from urllib.parse import quote
    return "file://" + quote(os.path.realpath(path))


def path_of(u):
    from urllib.parse import unquote
    assert u.startswith("file://"), u
    return unquote(u[len("file://"):])


def character(line_text, byte_text, encoding="utf-16"):
    """Client character count of the prefix byte_text of line_text (str)."""
    if encoding == "utf-8":
        return len(byte_text.encode("utf-8"))
    return len(byte_text.encode("utf-16-le")) // 2
