"""Drives pbzetrolin --lsp over pipes: the lifecycle, every request on a
fixture with two modules sharing a procedure name, unsaved text, framing
split and joined, non-ASCII text before a position, and every bad input.

The answers come from the program model: modules resolved, a qualified
reference's range on its item name ("Count" of "Alpha::Count")."""

import os
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Server, uri, path_of, character  # noqa: E402

PROGRAM = sys.argv[1]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")


def lines_of(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8").split("\n")


class Case:
    """A scratch copy of the fixture and a server started on it."""

    def __init__(self, encodings=None, options=None, hierarchical=True):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="pbz-lsp-"))
        shutil.copytree(FIXTURE, self.root, dirs_exist_ok=True)
        self.server = Server(PROGRAM, ("--lsp", "--stdio"))
        self.init = self.server.initialize(self.root, encodings, options, hierarchical)
        caps = self.init["result"]["capabilities"]
        self.encoding = caps["positionEncoding"]

    def path(self, name):
        return os.path.join(self.root, name)

    def at(self, name, line, needle, nth=0, offset=0):
        """Position of the nth needle on line (0-based) of file name."""
        text = lines_of(self.path(name))[line]
        k = -1
        for _ in range(nth + 1):
            k = text.index(needle, k + 1)
        return {"line": line, "character": character(text, text[:k + offset], self.encoding)}

    def doc(self, name, line, needle, nth=0, offset=0):
        return {"textDocument": {"uri": uri(self.path(name))},
                "position": self.at(name, line, needle, nth, offset)}

    def close(self):
        self.server.kill()
        shutil.rmtree(self.root, ignore_errors=True)


def places(locations):
    """(file name, line, start character) of each location, sorted."""
    out = []
    for loc in locations or []:
        out.append((os.path.basename(path_of(loc["uri"])), loc["range"]["start"]["line"],
                    loc["range"]["start"]["character"]))
    return sorted(out)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def equal(actual, expected, what=""):
    if actual != expected:
        raise AssertionError("%s\n  expected: %r\n  actual:   %r" % (what, expected, actual))


TESTS = []


def test(f):
    TESTS.append(f)
    return f


# ---------------------------------------------------------------- lifecycle

@test
def lifecycle_order():
    root = tempfile.mkdtemp(prefix="pbz-lsp-")
    shutil.copytree(FIXTURE, root, dirs_exist_ok=True)
    s = Server(PROGRAM, ("--lsp",))
    try:
        # A request before initialize: -32002; a notification: dropped.
        r = s.request("textDocument/documentSymbol",
                      {"textDocument": {"uri": uri(os.path.join(root, "main.pb"))}})
        equal(r["error"]["code"], -32002, "request before initialize")
        s.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri(os.path.join(root, "main.pb")), "languageId": "purebasic", "version": 1,
            "text": "Procedure Dropped()\nEndProcedure\n"}})
        r = s.initialize(root)
        check("capabilities" in r["result"], "initialize answers capabilities")
        equal(r["result"]["capabilities"]["positionEncoding"], "utf-16", "default encoding")
        r = s.request("initialize", {"capabilities": {}})
        equal(r["error"]["code"], -32600, "a second initialize")
        r = s.request("workspace/symbol", {"query": "Dropped"})
        equal(r["result"], [], "the didOpen before initialize was dropped")
        r = s.request("shutdown")
        equal(r["result"], None, "shutdown answers null")
        r = s.request("workspace/symbol", {"query": ""})
        equal(r["error"]["code"], -32600, "a request after shutdown")
        s.notify("exit")
        equal(s.wait(), 0, "exit after shutdown")
    finally:
        s.kill()
        shutil.rmtree(root, ignore_errors=True)


@test
def exit_without_shutdown_and_end_of_input():
    s = Server(PROGRAM)
    s.notify("exit")  # even before initialize
    equal(s.wait(), 1, "exit without shutdown")
    s = Server(PROGRAM)
    s.initialize(tempfile.gettempdir())
    s.proc.stdin.close()
    equal(s.wait(), 1, "end of input without shutdown")
    s = Server(PROGRAM)
    s.initialize(tempfile.gettempdir())
    s.request("shutdown")
    s.proc.stdin.close()
    equal(s.wait(), 0, "end of input after shutdown")


@test
def wrong_arguments():
    s = Server(PROGRAM, ("--lsp", "--port", "1"))
    equal(s.wait(), 2, "--lsp with an unknown argument")
    check("--port" in s.stderr, "the message names it")


# ---------------------------------------------------------------- bad input

@test
def bad_input():
    c = Case()
    s = c.server
    try:
        # Malformed JSON: -32700 with a null id, and the server goes on.
        s.write(Server.frame(b'{"jsonrpc":"2.0","id":1,"method":'))
        r = s.response(None)
        equal((r["id"], r["error"]["code"]), (None, -32700), "malformed JSON")
        # Not an object, no method.
        s.write(Server.frame(b'[1,2]'))
        equal(s.response(None)["error"]["code"], -32600, "a JSON array")
        s.send({"jsonrpc": "2.0", "id": 5})
        equal(s.response(5)["error"]["code"], -32600, "a request without method")
        # Unknown requests, $/ requests; $/ notifications are ignored.
        equal(s.request("textDocument/rename", {})["error"]["code"], -32601, "unknown request")
        equal(s.request("$/unknown", {})["error"]["code"], -32601, "a $/ request")
        s.notify("$/setTrace", {"value": "off"})
        s.notify("no/such/notification", {})
        # A header without Content-Length: an error, the message skipped.
        s.write(b"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n"
                b'{"jsonrpc":"2.0","id":77,"method":"shutdown"}')
        r = s.response(None)
        equal(r["error"]["code"], -32700, "header without Content-Length")
        check("Content-Length" in r["error"]["message"], r["error"]["message"])
        # A length over 64 MiB: an error, the body skipped unread.
        big = 64 * 1024 * 1024 + 1
        s.write(b"Content-Length: %d\r\n\r\n" % big)
        chunk = b" " * (1 << 20)
        for _ in range(big // len(chunk)):
            s.write(chunk)
        s.write(b" " * (big % len(chunk)))
        r = s.response(None)
        check("64 MiB" in r["error"]["message"], r["error"]["message"])
        # Bad params: -32602.
        equal(s.request("textDocument/definition", {"position": {}})["error"]["code"], -32602,
              "definition without a document")
        equal(s.request("textDocument/hover", {"textDocument": {"uri": "http://x/y.pb"},
                                               "position": {"line": 0, "character": 0}})
              ["error"]["code"], -32602, "a URI that is not a file")
        # A cancelled request is still answered: with its result when it
        # ended before the cancellation was read, else with error -32800.
        s.send({"jsonrpc": "2.0", "id": 42, "method": "workspace/symbol",
                "params": {"query": "Count"}})
        s.notify("$/cancelRequest", {"id": 42})
        r = s.response(42)
        check("result" in r or r["error"]["code"] == -32800, "the cancelled request answered")
        # Still alive and well after all of it: the skipped shutdown did not count.
        equal(s.stop(), 0, "exit status after the bad input")
        check(not s.buffer, "nothing but messages on standard output")
    finally:
        c.close()


@test
def hostile_params():
    """Every request with params of the wrong shape: an answer each, no crash."""
    c = Case()
    s = c.server
    try:
        main = uri(c.path("main.pb"))
        s.open(c.path("main.pb"))
        methods = ["textDocument/documentSymbol", "workspace/symbol", "textDocument/definition",
                   "textDocument/declaration", "textDocument/references",
                   "textDocument/prepareCallHierarchy", "callHierarchy/incomingCalls",
                   "callHierarchy/outgoingCalls", "textDocument/hover", "textDocument/codeAction"]
        shapes = [None, 7, "x", [], {}, {"textDocument": 3},
                  {"textDocument": {"uri": main}, "position": {"line": -1, "character": 0}},
                  {"textDocument": {"uri": main}, "position": {"line": 2 ** 62, "character": 2 ** 62}},
                  {"textDocument": {"uri": main}, "position": {"line": 1.5, "character": "a"}},
                  {"textDocument": {"uri": main}, "range": {"start": {"line": 9, "character": 0},
                                                            "end": {"line": 2, "character": 0}}},
                  {"item": {"uri": main, "data": {"path": 5, "line": "x"}}},
                  {"item": {"uri": "file:///no/such/file.pb", "selectionRange": {
                      "start": {"line": 0, "character": 0}}}},
                  {"query": {"nested": [1, 2]}}]
        for method in methods:
            for shape in shapes:
                r = s.request(method, shape)
                check("result" in r or "error" in r, "%s %r: %r" % (method, shape, r))
        # Notifications with bad params are ignored; out-of-range edits are clamped.
        for shape in [None, 7, {"textDocument": {"uri": main}},
                      {"textDocument": {"uri": main}, "contentChanges": [
                          {"range": {"start": {"line": 999, "character": 5},
                                     "end": {"line": -4, "character": -1}}, "text": "Unused()\n"}]},
                      {"textDocument": {"uri": "file:///not/open.pb"}, "contentChanges": []}]:
            s.notify("textDocument/didChange", shape)
            s.notify("textDocument/didOpen", shape)
            s.notify("textDocument/didClose", shape)
        equal(s.stop(), 0, "alive to the end")
    finally:
        c.close()


@test
def framing_joined_and_split():
    c = Case()
    s = c.server
    try:
        a = Server.frame({"jsonrpc": "2.0", "id": 1, "method": "workspace/symbol",
                          "params": {"query": "Helper"}})
        b = Server.frame({"jsonrpc": "2.0", "id": 2, "method": "workspace/symbol",
                          "params": {"query": "Later"}})
        s.write(a + b)  # two messages in one write
        equal(s.response(1)["result"][0]["name"], "Helper", "first of two in one write")
        equal(s.response(2)["result"][0]["name"], "Later", "second of two in one write")
        m = Server.frame({"jsonrpc": "2.0", "id": 3, "method": "workspace/symbol",
                          "params": {"query": "Unused"}})
        for k in range(0, len(m), 7):  # one message over many writes
            s.write(m[k:k + 7])
            time.sleep(0.002)
        equal(s.response(3)["result"][0]["name"], "Unused", "one message split across writes")
        # Header names in any case, Content-Type accepted.
        body = b'{"jsonrpc":"2.0","id":4,"method":"workspace/symbol","params":{"query":"x"}}'
        s.write(b"content-length: %d\r\nContent-Type: application/vscode-jsonrpc; "
                b"charset=utf-8\r\n\r\n" % len(body) + body)
        check("result" in s.response(4), "lower-case header and Content-Type")
        # Content-Length repeated 100,000 times in one header: one error
        # reply for that message, not one per line, and the next is answered.
        seen = len(s.notes)
        s.write(b"Content-Length: 5\r\n" * 100000 + b"\r\n[1,2]")
        equal(s.request("workspace/symbol", {"query": "Helper"})["result"][0]["name"], "Helper",
              "answered after a header of repeated lines")
        errors = [m for m in s.notes[seen:] if "error" in m]
        equal(len(errors), 1, "error replies to one header of repeated lines")
    finally:
        c.close()


# ---------------------------------------------------------------- requests

@test
def document_symbols():
    c = Case()
    try:
        s = c.server
        s.open(c.path("alpha.pbi"))
        r = s.request("textDocument/documentSymbol",
                      {"textDocument": {"uri": uri(c.path("alpha.pbi"))}})["result"]
        outline = [(m["name"], m["kind"], [ch["name"] for ch in m.get("children", [])],
                    m["range"]["start"]["line"], m["range"]["end"]["line"]) for m in r]
        equal(outline, [("Alpha", 2, [], 0, 2), ("Alpha", 2, ["Count", "Twice"], 4, 12)],
              "a Module symbol per block, its procedures inside")
        count = r[1]["children"][0]
        equal((count["range"]["start"]["line"], count["range"]["end"]["line"]), (5, 7),
              "range from the definition to its end")
        equal(count["selectionRange"]["start"], c.at("alpha.pbi", 5, "Count"), "name range")
        r = s.request("textDocument/documentSymbol",
                      {"textDocument": {"uri": uri(c.path("beta.pbi"))}})["result"]
        equal([(m["name"], [ch["name"] for ch in m.get("children", [])]) for m in r],
              [("Beta", ["Triple"]), ("Beta", ["Count"])], "macros in the public block")
        r = s.request("textDocument/documentSymbol",
                      {"textDocument": {"uri": uri(c.path("main.pb"))}})["result"]
        equal([m["name"] for m in r], ["Helper", "Later", "Unused"], "main-code procedures")
    finally:
        c.close()
    c = Case(hierarchical=False)
    try:
        r = c.server.request("textDocument/documentSymbol",
                             {"textDocument": {"uri": uri(c.path("alpha.pbi"))}})["result"]
        equal([(x["name"], x.get("containerName")) for x in r],
              [("Count", "Alpha"), ("Twice", "Alpha")], "flat symbols for an older client")
    finally:
        c.close()


@test
def workspace_symbols():
    c = Case()
    try:
        c.server.open(c.path("main.pb"))
        r = c.server.request("workspace/symbol", {"query": "cOUnt"})["result"]
        equal(sorted((x["name"], x.get("containerName")) for x in r),
              [("Alpha::Count", "Alpha"), ("Beta::Count", "Beta")], "part of the name, any case")
        r = c.server.request("workspace/symbol", {"query": "ha::c"})["result"]
        equal([x["name"] for x in r], ["Alpha::Count"], "part of the display name")
    finally:
        c.close()


@test
def definition_declaration_references():
    c = Case()
    try:
        s = c.server
        s.open(c.path("main.pb"))
        table = [
            # (what, request, position, params, expected places)
            ("qualified call", "textDocument/definition", ("main.pb", 6, "Count", 0, 1), {},
             [("alpha.pbi", 5, 12)]),
            ("the other module", "textDocument/definition", ("main.pb", 6, "Count", 1, 1), {},
             [("beta.pbi", 6, 12)]),
            # An unqualified Count in the main code names no main-code procedure
            # and no module is imported: unresolved, nothing to go to.
            ("unresolved site: no candidate", "textDocument/definition",
             ("main.pb", 11, "Count", 0, 0), {}, []),
            ("on a Declare line: the definition", "textDocument/definition",
             ("alpha.pbi", 1, "Count", 0, 2), {}, [("alpha.pbi", 5, 12)]),
            ("on the definition itself", "textDocument/definition",
             ("alpha.pbi", 5, "Count", 0, 0), {}, [("alpha.pbi", 5, 12)]),
            ("call inside the module", "textDocument/definition",
             ("alpha.pbi", 6, "Twice", 0, 0), {}, [("alpha.pbi", 9, 12)]),
            ("nothing at a keyword", "textDocument/definition", ("main.pb", 5, "Procedure", 0, 0),
             {}, []),
            ("declaration: the public Declare", "textDocument/declaration",
             ("main.pb", 6, "Count", 0, 0), {}, [("alpha.pbi", 1, 10)]),
            ("no Declare", "textDocument/declaration", ("main.pb", 9, "Helper", 0, 0), {}, []),
            ("references without the declaration", "textDocument/references",
             ("alpha.pbi", 5, "Count", 0, 0), {"context": {"includeDeclaration": False}},
             [("main.pb", 6, 25)]),
            ("references with the declaration", "textDocument/references",
             ("alpha.pbi", 5, "Count", 0, 0), {"context": {"includeDeclaration": True}},
             [("alpha.pbi", 1, 10), ("alpha.pbi", 5, 12), ("main.pb", 6, 25)]),
            ("references from a call site", "textDocument/references",
             ("main.pb", 9, "Helper", 0, 0), {"context": {"includeDeclaration": False}},
             [("main.pb", 9, c.at("main.pb", 9, "Helper")["character"])]),
        ]
        for what, method, (name, line, needle, nth, offset), extra, expected in table:
            params = c.doc(name, line, needle, nth, offset)
            params.update(extra)
            equal(places(s.request(method, params)["result"]), sorted(expected), what)
    finally:
        c.close()


@test
def call_hierarchy():
    c = Case()
    try:
        s = c.server
        s.open(c.path("main.pb"))
        items = s.request("textDocument/prepareCallHierarchy",
                          c.doc("main.pb", 5, "Helper"))["result"]
        equal([i["name"] for i in items], ["Helper"], "prepare on a definition")
        helper = items[0]
        incoming = s.request("callHierarchy/incomingCalls", {"item": helper})["result"]
        equal([(x["from"]["name"], [r["start"] for r in x["fromRanges"]]) for x in incoming],
              [("main code", [c.at("main.pb", 9, "Helper")])], "the main code is an item")
        outgoing = s.request("callHierarchy/outgoingCalls", {"item": helper})["result"]
        equal(sorted((x["to"]["name"], x["fromRanges"][0]["start"]["character"])
                     for x in outgoing),
              [("Alpha::Count", 25), ("Beta::Count", 42)],
              "display names Module::Name, ranges on the names in the caller")
        items = s.request("textDocument/prepareCallHierarchy",
                          c.doc("main.pb", 6, "Count", 0))["result"]
        equal([i["name"] for i in items], ["Alpha::Count"], "prepare on a qualified call")
        incoming = s.request("callHierarchy/incomingCalls", {"item": items[0]})["result"]
        equal([x["from"]["name"] for x in incoming], ["Helper"], "caller of Alpha::Count")
        main_code = [x for x in s.request("callHierarchy/incomingCalls", {"item": helper})
                     ["result"]][0]["from"]
        outgoing = s.request("callHierarchy/outgoingCalls", {"item": main_code})["result"]
        # Count(3) in the main code is unresolved and left out.
        equal(sorted(x["to"]["name"] for x in outgoing), ["Helper", "Later"],
              "what the main code calls")
    finally:
        c.close()


@test
def hover():
    c = Case()
    try:
        s = c.server
        s.open(c.path("main.pb"))
        text = s.request("textDocument/hover", c.doc("main.pb", 6, "Count"))["result"][
            "contents"]["value"]
        for part in ("Procedure Count(x)", "module `Alpha`", "public", "1 caller"):
            check(part in text, "hover %r lacks %r" % (text, part))
        text = s.request("textDocument/hover", c.doc("main.pb", 16, "Unused"))["result"][
            "contents"]["value"]
        for part in ("Procedure Unused()", "main code", "0 callers", "unreachable"):
            check(part in text, "hover %r lacks %r" % (text, part))
        text = s.request("textDocument/hover", c.doc("alpha.pbi", 9, "Twice"))["result"][
            "contents"]["value"]
        check("private" in text, text)
        equal(s.request("textDocument/hover", c.doc("main.pb", 0, ";"))["result"], None,
              "nothing in a comment")
    finally:
        c.close()


def diagnostics_of(server, path):
    m = server.notification("textDocument/publishDiagnostics",
                            where=lambda m: m["params"]["uri"] == uri(path))
    return sorted((d["range"]["start"]["line"], d["range"]["start"]["character"],
                   d["severity"], d.get("code"), tuple(d.get("tags", [])))
                  for d in m["params"]["diagnostics"])


@test
def diagnostics_and_code_actions():
    c = Case()
    try:
        s = c.server
        s.open(c.path("main.pb"))
        got = diagnostics_of(s, c.path("main.pb"))
        expected = [
            (3, 0, 1, "include-not-read", ()),
            (10, c.at("main.pb", 10, "Later")["character"], 2, "missing-declare", ()),
            # No module imported: unresolved, a Warning.
            (11, c.at("main.pb", 11, "Count")["character"], 2, "unresolved", ()),
            (16, 10, 4, "unreachable", (1,)),
        ]
        equal(got, expected, "diagnostics of main.pb")
        s.open(c.path("alpha.pbi"))
        equal(diagnostics_of(s, c.path("alpha.pbi")),
              [(6, c.at("alpha.pbi", 6, "Twice")["character"], 2, "missing-declare", ())],
              "a private procedure called before its definition")
        actions = s.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(c.path("main.pb"))},
            "range": {"start": {"line": 10, "character": 0}, "end": {"line": 10, "character": 0}},
            "context": {"diagnostics": []}})["result"]
        equal([a["title"] for a in actions], ["Add Declare: Declare Later()"], "action title")
        edit = actions[0]["edit"]["changes"][uri(c.path("main.pb"))][0]
        equal((edit["range"]["start"], edit["newText"]),
              ({"line": 10, "character": 0}, "Declare Later()\n"),
              "inserted above the statement holding the first call")
        actions = s.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(c.path("alpha.pbi"))},
            "range": {"start": {"line": 6, "character": 0}, "end": {"line": 6, "character": 9}},
            "context": {"diagnostics": []}})["result"]
        edit = actions[0]["edit"]["changes"][uri(c.path("alpha.pbi"))][0]
        equal((edit["range"]["start"], edit["newText"]),
              ({"line": 5, "character": 0}, "  Declare Twice(x)\n"),
              "a private module procedure: after the Module line")
        equal(s.request("textDocument/codeAction", {
            "textDocument": {"uri": uri(c.path("main.pb"))},
            "range": {"start": {"line": 0, "character": 0}, "end": {"line": 1, "character": 0}},
            "context": {"diagnostics": []}})["result"], [], "no action elsewhere")
    finally:
        c.close()


@test
def diagnostics_are_debounced():
    c = Case()
    try:
        s = c.server
        s.open(c.path("main.pb"))
        diagnostics_of(s, c.path("main.pb"))
        text = open(c.path("main.pb"), encoding="utf-8").read()
        start = time.time()
        for k in range(40):  # a burst of keystrokes
            s.notify("textDocument/didChange", {
                "textDocument": {"uri": uri(c.path("main.pb")), "version": 2 + k},
                "contentChanges": [{"text": text + "Unused()\n" * (k % 2)}]})
        s.request("workspace/symbol", {"query": "zzz"})
        time.sleep(0.6)
        s.quiet_for(0.3)
        times = [m for m in s.notes if m.get("method") == "textDocument/publishDiagnostics"]
        check(len(times) <= 1 + int((time.time() - start) / 0.2),
              "%d publications for one burst" % len(times))
        check(len(times) >= 1, "republished after the changes")
    finally:
        c.close()


# ---------------------------------------------------------------- documents

@test
def unsaved_text_wins():
    c = Case()
    try:
        s = c.server
        main = c.path("main.pb")
        s.open(main)
        refs = {"context": {"includeDeclaration": False}}
        params = c.doc("main.pb", 16, "Unused")
        params.update(refs)
        equal(places(s.request("textDocument/references", params)["result"]), [],
              "no call on disk")
        # Full change: a call of Unused appended.
        text = open(main, encoding="utf-8").read()
        s.notify("textDocument/didChange", {"textDocument": {"uri": uri(main), "version": 2},
                                             "contentChanges": [{"text": text + "Unused()\n"}]})
        equal(places(s.request("textDocument/references", params)["result"]),
              [("main.pb", 18, 0)], "the unsaved call counts")
        # Incremental: the call renamed in place, after non-ASCII text.
        s.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(main), "version": 3},
            "contentChanges": [
                {"range": {"start": {"line": 18, "character": 0},
                           "end": {"line": 18, "character": 0}},
                 "text": 'Debug "€😀" : '},
            ]})
        line = 'Debug "€😀" : Unused()'
        want = character(line, line[:line.index("Unused")], c.encoding)
        equal(places(s.request("textDocument/references", params)["result"]),
              [("main.pb", 18, want)], "an incremental change before the call")
        # Definition from the changed line, the position after a surrogate pair.
        r = s.request("textDocument/definition", {"textDocument": {"uri": uri(main)},
                                                   "position": {"line": 18,
                                                                "character": want + 2}})
        equal(places(r["result"]), [("main.pb", 16, 10)], "definition after non-ASCII text")
        s.notify("textDocument/didSave", {"textDocument": {"uri": uri(main)}})
        s.notify("textDocument/didClose", {"textDocument": {"uri": uri(main)}})
        equal(places(s.request("textDocument/references", params)["result"]), [],
              "closed: back to the disk text")
    finally:
        c.close()


@test
def unsaved_include_statements():
    c = Case()
    try:
        s = c.server
        main = c.path("main.pb")
        with open(c.path("gamma.pbi"), "w", encoding="utf-8") as f:
            f.write("Procedure Gamma()\nEndProcedure\n")
        text = open(main, encoding="utf-8").read()
        s.open(main, text)
        # An include statement that exists only in the editor: its file joins.
        text += 'XIncludeFile "gamma.pbi"\nGamma()\n'
        s.notify("textDocument/didChange", {"textDocument": {"uri": uri(main), "version": 2},
                                             "contentChanges": [{"text": text}]})
        call = {"textDocument": {"uri": uri(main)}, "position": {"line": 19, "character": 1}}
        equal(places(s.request("textDocument/definition", call)["result"]),
              [("gamma.pbi", 0, 10)], "a file included by unsaved text")
        # A line above every include statement: the files keep their places
        # in compile order and the calls their lines.
        s.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(main), "version": 3},
            "contentChanges": [{"range": {"start": {"line": 0, "character": 0},
                                          "end": {"line": 0, "character": 0}},
                                "text": "; a new first line\n"}]})
        helper = c.doc("main.pb", 5, "Helper")
        helper["position"]["line"] = 6
        helper["context"] = {"includeDeclaration": False}
        equal(places(s.request("textDocument/references", helper)["result"]),
              [("main.pb", 10, len('Debug "äöü€😀" : ') if c.encoding == "utf-8" else
                character('Debug "äöü€😀" : Helper()', 'Debug "äöü€😀" : ', c.encoding))],
              "the call moved down a line")
        alpha_call = {"textDocument": {"uri": uri(main)},
                      "position": c.at("main.pb", 6, "Count")}
        alpha_call["position"]["line"] = 7
        equal(places(s.request("textDocument/definition", alpha_call)["result"]),
              [("alpha.pbi", 5, 12)], "the included files found at their new lines")
        s.notification("textDocument/publishDiagnostics", where=lambda m: any(
            d.get("code") == "include-not-read" and d["range"]["start"]["line"] == 4
            for d in m["params"]["diagnostics"]) and m["params"]["uri"] == uri(main))
        # An edit in an included file that leaves its include statements alone,
        # then a change on disk by another program: seen at the next answer.
        alpha = c.path("alpha.pbi")
        s.open(alpha)
        s.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(alpha), "version": 2},
            "contentChanges": [{"range": {"start": {"line": 8, "character": 0},
                                          "end": {"line": 8, "character": 0}},
                                "text": "  Debug Twice(7)\n"}]})
        with open(c.path("beta.pbi"), "a", encoding="utf-8") as f:
            f.write("Beta::Count(4)\n")
        # The disk is looked at again at most every 100 ms, and a build for
        # the diagnostics of the edit may just have looked (a slow machine
        # lets the server's quiet time pass before the write).
        time.sleep(0.15)
        twice = c.doc("alpha.pbi", 9, "Twice")
        twice["position"]["line"] = 10
        twice["context"] = {"includeDeclaration": False}
        equal(len(s.request("textDocument/references", twice)["result"]), 2,
              "the unsaved call in alpha.pbi")
        count = c.doc("beta.pbi", 6, "Count")
        count["context"] = {"includeDeclaration": False}
        equal(len(s.request("textDocument/references", count)["result"]), 2,
              "beta.pbi changed on disk while alpha.pbi was edited")
        # The include statement taken out again: gamma.pbi leaves the program.
        s.notify("textDocument/didChange", {
            "textDocument": {"uri": uri(main), "version": 4},
            "contentChanges": [{"text": "; a new first line\n" + text.replace(
                'XIncludeFile "gamma.pbi"\n', "")}]})
        call["position"]["line"] = 19
        equal(places(s.request("textDocument/definition", call)["result"]), [],
              "gamma.pbi no longer included")
    finally:
        c.close()


@test
def disk_changes_noticed():
    c = Case()
    try:
        s = c.server
        s.open(c.path("main.pb"))
        params = c.doc("beta.pbi", 6, "Count")
        params["context"] = {"includeDeclaration": False}
        equal(len(s.request("textDocument/references", params)["result"]), 1, "before")
        # Another program changes beta.pbi (not open): seen by size and time.
        with open(c.path("beta.pbi"), "a", encoding="utf-8") as f:
            f.write("Beta::Count(4)\n")
        time.sleep(0.15)  # the disk is looked at again at most every 100 ms
        equal(len(s.request("textDocument/references", params)["result"]), 2,
              "a disk change noticed before answering")
        with open(c.path("alpha.pbi"), "a", encoding="utf-8") as f:
            f.write("Alpha::Count(5)\n")
        s.notify("workspace/didChangeWatchedFiles", {"changes": [
            {"uri": uri(c.path("alpha.pbi")), "type": 2}]})
        params = c.doc("alpha.pbi", 5, "Count")
        params["context"] = {"includeDeclaration": False}
        equal(len(s.request("textDocument/references", params)["result"]), 2,
              "a watched-file change")
        # A file an include statement names appears: the program reads it.
        appeared = lambda: [x["name"] for x in s.request(
            "workspace/symbol", {"query": "Appeared"})["result"]]
        equal(appeared(), [], "missing.pbi is missing")
        with open(c.path("missing.pbi"), "w", encoding="utf-8") as f:
            f.write("Procedure Appeared()\nEndProcedure\n")
        time.sleep(0.15)
        equal(appeared(), ["Appeared"], "a missing include that appeared")
    finally:
        c.close()


# ---------------------------------------------------------------- positions

@test
def positions_in_each_encoding():
    for encodings, expected in ((None, "utf-16"), (["utf-8", "utf-16"], "utf-8"),
                                (["utf-32"], "utf-16")):
        c = Case(encodings)
        try:
            equal(c.encoding, expected, "encoding chosen from %r" % encodings)
            s = c.server
            s.open(c.path("main.pb"))
            pos = c.at("main.pb", 9, "Helper", 0, 3)
            r = s.request("textDocument/definition", {
                "textDocument": {"uri": uri(c.path("main.pb"))}, "position": pos})
            equal(places(r["result"]), [("main.pb", 5, 10)], "after non-ASCII, " + expected)
            r = s.request("textDocument/references", {
                "textDocument": {"uri": uri(c.path("main.pb"))},
                "position": {"line": 5, "character": 10},
                "context": {"includeDeclaration": False}})
            equal(places(r["result"]), [("main.pb", 9, c.at("main.pb", 9, "Helper")["character"])],
                  "a column counted in " + expected)
        finally:
            c.close()


@test
def latin9_lines_and_byte_order_mark():
    c = Case(["utf-8"])
    try:
        s = c.server
        latin = c.path("latin9.pb")
        s.open(latin, open(latin, "rb").read().decode("latin-1"))
        s.notify("textDocument/didClose", {"textDocument": {"uri": uri(latin)}})
        # From disk: the line is not UTF-8, each byte one character; in UTF-8
        # counting the two é take two bytes each.
        r = s.request("textDocument/references", {
            "textDocument": {"uri": uri(latin)}, "position": {"line": 1, "character": 10},
            "context": {"includeDeclaration": False}})
        equal(places(r["result"]), [("latin9.pb", 3, len('Debug "éé" : '.encode("utf-8")))],
              "ISO-8859-15 line in UTF-8 units")
    finally:
        c.close()
    c = Case()
    try:
        s = c.server
        bom = c.path("bom.pb")
        with open(bom, "wb") as f:
            f.write(b"\xef\xbb\xbfProcedure First()\nEndProcedure\nFirst()\n")
        r = s.request("textDocument/definition", {
            "textDocument": {"uri": uri(bom)}, "position": {"line": 2, "character": 1}})
        equal(places(r["result"]), [("bom.pb", 0, 10)], "a byte-order mark is not a character")
        r = s.request("textDocument/references", {
            "textDocument": {"uri": uri(c.path("latin9.pb"))},
            "position": {"line": 1, "character": 10},
            "context": {"includeDeclaration": False}})
        equal(places(r["result"]), [("latin9.pb", 3, 13)], "ISO-8859-15 line in UTF-16 units")
    finally:
        c.close()


# ---------------------------------------------------------------- which program

@test
def which_program():
    root = os.path.realpath(tempfile.mkdtemp(prefix="pbz-lsp-"))
    try:
        os.makedirs(os.path.join(root, "src"))
        files = {
            "src/a.pb": 'XIncludeFile "shared.pbi"\n',
            "src/b.pb": 'XIncludeFile "shared.pbi"\nXIncludeFile "more.pbi"\n',
            "src/shared.pbi": "Procedure Shared()\nEndProcedure\n",
            "src/more.pbi": "Shared()\n",
            "alone.pb": "Procedure Alone()\nEndProcedure\n",
        }
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)

        def chosen(options, document):
            s = Server(PROGRAM)
            try:
                s.initialize(root, options=options)
                s.open(os.path.join(root, document))
                m = s.notification("window/logMessage",
                                   where=lambda m: "main file for" in m["params"]["message"])
                return m["params"]["message"]
            finally:
                s.kill()

        msg = chosen(None, "src/shared.pbi")
        check("/src/b.pb (the workspace file" in msg, "the includer reaching most files: " + msg)
        msg = chosen(None, "alone.pb")
        check("alone.pb (the" in msg, msg)
        # Two files reaching as many: the first in byte order.
        os.makedirs(os.path.join(root, "tie"))
        for name, text in (("tie/x.pb", 'XIncludeFile "t.pbi"\n'),
                           ("tie/w.pb", 'XIncludeFile "t.pbi"\n'), ("tie/t.pbi", "")):
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        msg = chosen(None, "tie/t.pbi")
        check("/tie/w.pb (" in msg, "a tie goes to the first in byte order: " + msg)
        msg = chosen({"mainFile": "src/a.pb"}, "src/shared.pbi")
        check("src/a.pb (configured)" in msg, "mainFile relative to the root: " + msg)
        with open(os.path.join(root, "p.pbp"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<project xmlns="http://www.purebasic.com/namespace" version="1.0">\n'
                    '<section name="targets"><target name="t" enabled="1" default="1">'
                    '<inputfile value="src/a.pb"/></target></section></project>\n')
        s = Server(PROGRAM)
        try:
            s.initialize(root)
            m = s.notification("window/logMessage")
            check("p.pbp" in m["params"]["message"] and "src/a.pb" in m["params"]["message"],
                  "the only project in the root: " + m["params"]["message"])
        finally:
            s.kill()
    finally:
        shutil.rmtree(root, ignore_errors=True)


@test
def workspace_bound():
    root = os.path.realpath(tempfile.mkdtemp(prefix="pbz-lsp-"))
    try:
        many = os.path.join(root, "many")
        os.makedirs(many)
        for k in range(10050):
            open(os.path.join(many, "f%05d.pbi" % k), "w").close()
        with open(os.path.join(root, "doc.pb"), "w") as f:
            f.write("Procedure P()\nEndProcedure\nP()\n")
        s = Server(PROGRAM)
        try:
            s.initialize(root)
            s.open(os.path.join(root, "doc.pb"))
            m = s.notification("window/logMessage", where=lambda m: "10000" in m["params"]["message"])
            equal(m["params"]["type"], 2, "a warning that the workspace was cut")
            r = s.request("textDocument/definition", {"textDocument": {"uri": uri(os.path.join(
                root, "doc.pb"))}, "position": {"line": 2, "character": 0}})
            equal(places(r["result"]), [("doc.pb", 0, 10)], "still answers")
        finally:
            s.kill()
    finally:
        shutil.rmtree(root, ignore_errors=True)


@test
def many_calls_on_one_line():
    """Every call of a line holding thousands is found at its own character
    (in UTF-16 past a non-ASCII comment start, which shifts nothing before
    it); past 100,000 places the answer holds the first 100,000 and a
    warning says how many there were."""
    root = os.path.realpath(tempfile.mkdtemp(prefix="pbz-lsp-"))
    try:
        for name, count in (("line.pb", 30000), ("cut.pb", 100500)):
            path = os.path.join(root, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write("Procedure Foo()\nEndProcedure\n" + "Foo():" * count + " ; \u00e9\n")
            s = Server(PROGRAM)
            try:
                s.initialize(root)
                s.open(path)
                r = s.request("textDocument/references", {
                    "textDocument": {"uri": uri(path)}, "position": {"line": 0, "character": 11},
                    "context": {"includeDeclaration": False}}, )
                calls = sorted(p["range"]["start"]["character"] for p in r["result"]
                               if p["range"]["start"]["line"] == 2)
                want = min(count, 100000)
                equal(len(calls), want, "%s: calls answered" % name)
                equal(calls[:3] + calls[-1:], [0, 6, 12, 6 * (want - 1)], "%s: characters" % name)
                if count > 100000:
                    m = s.notification("window/logMessage",
                                       where=lambda m: "100500" in m["params"]["message"])
                    equal(m["params"]["type"], 2, "a warning that the answer was cut")
            finally:
                s.kill()
    finally:
        shutil.rmtree(root, ignore_errors=True)


@test
def cancelled_request():
    """A $/cancelRequest ends the request it names with error -32800, during
    the build it waits for as much as while places are gathered; messages
    that came meanwhile are handled after it, and the next request is
    answered in full."""
    root = os.path.realpath(tempfile.mkdtemp(prefix="pbz-lsp-"))
    try:
        path = os.path.join(root, "big.pb")
        with open(path, "w") as f:
            f.write("Procedure Foo()\nEndProcedure\n" + "Foo() : Foo()\n" * 400000)
        s = Server(PROGRAM)
        try:
            s.initialize(root)
            s.open(path)
            # An edit: the next request builds the program again.
            s.notify("textDocument/didChange", {
                "textDocument": {"uri": uri(path), "version": 2},
                "contentChanges": [{"range": {"start": {"line": 2, "character": 0},
                                              "end": {"line": 2, "character": 0}},
                                    "text": "Foo()\n"}]})
            ask = {"textDocument": {"uri": uri(path)}, "position": {"line": 0, "character": 11},
                   "context": {"includeDeclaration": False}}
            s.send({"jsonrpc": "2.0", "id": 70, "method": "textDocument/references",
                    "params": ask})
            s.notify("$/cancelRequest", {"id": 70})
            t = time.time()
            s.send({"jsonrpc": "2.0", "id": 71, "method": "textDocument/hover",
                    "params": {"textDocument": {"uri": uri(path)},
                               "position": {"line": 0, "character": 11}}})
            r = s.response(70, timeout=60)
            print("        cancelled after %.0f ms" % ((time.time() - t) * 1000))
            equal(r.get("error", {}).get("code"), -32800, "the cancelled request's error")
            check("contents" in s.response(71, timeout=60)["result"], "the hover after it")
            r = s.request("textDocument/references", ask)
            equal(len(r["result"]), 100000, "the next request answered in full")
        finally:
            s.kill()
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    only = sys.argv[2:] if len(sys.argv) > 2 else None
    failed = 0
    for t in TESTS:
        if only and t.__name__ not in only:
            continue
        try:
            t()
            print("ok      %s" % t.__name__)
        except Exception:  # noqa: BLE001 - report every failure and go on
            failed += 1
            print("FAILED  %s" % t.__name__)
            traceback.print_exc()
    print("%d of %d failed" % (failed, len(TESTS)) if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
