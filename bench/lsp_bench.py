#!/usr/bin/env python3
"""Figures of the language server on a generated program (bench/gen_corpus.py).

    python3 bench/lsp_bench.py PROGRAM CORPUS_DIR [--requests N] [--changes N]

Prints, for the program in CORPUS_DIR (main.pb and its includes):
  - the time from the initialize request to the first references answer,
    beside the time of a whole batch run of the call graph (alternated);
  - references, definition and call-hierarchy (prepare + incoming) latencies
    at procedure definitions spread over the program: median and 95th
    percentile;
  - references right after a didChange of one file: median and 95th;
  - the server's resident memory over many didChange messages (an edit and
    its undo, alternately, with a references request every 1,000 to make the
    server analyse the changed text), sampled as it goes.
Figures only; nothing is asserted."""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from lsp_client import Server, uri  # noqa: E402

DEFINITION = re.compile(r"^([ \t]*Procedure[CDL.\w]*\s+)(\w+)\s*\(", re.M)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def definitions(root, limit):
    """(path, line, character) of procedure names, spread over the files."""
    found = []
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith((".pb", ".pbi")):
                continue
            path = os.path.join(folder, name)
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in DEFINITION.finditer(text):
                found.append((path, text.count("\n", 0, m.start()), len(m.group(1))))
    step = max(1, len(found) // limit)
    return found[::step][:limit]


def ms(seconds):
    return "%.1f ms" % (seconds * 1000.0)


def position(path, line, col):
    return {"textDocument": {"uri": uri(path)}, "position": {"line": line, "character": col}}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("corpus")
    ap.add_argument("--requests", type=int, default=200)
    ap.add_argument("--changes", type=int, default=10000)
    ap.add_argument("--first-runs", type=int, default=5,
                    help="servers started for the first answer, alternated with batch runs")
    args = ap.parse_args()
    root = os.path.realpath(args.corpus)
    places = definitions(root, args.requests)
    no_declaration = {"includeDeclaration": False}

    # The first answer of a new server against the batch call graph of the
    # same program, alternated so that both meet the same machine. Counted
    # twice: from the moment the server's process was started (its loading,
    # and its start again with the huge-page heap, partly inside), and from
    # initialize sent to a server that has started and waits for input.
    first, settled, batch = [], [], []
    for _ in range(args.first_runs):
        t = time.perf_counter()
        subprocess.run([args.program, "--list", "call-graph", "--format", "jsonl",
                       os.path.join(root, "main.pb")], stdout=subprocess.DEVNULL, check=True)
        batch.append(time.perf_counter() - t)
        for times, settle in ((first, 0.0), (settled, 0.2)):
            s = Server(args.program)
            try:
                time.sleep(settle)
                start = time.perf_counter()
                s.initialize(root, options={"mainFile": "main.pb"})
                s.request("textDocument/references",
                          dict(position(*places[0]), context=no_declaration))
                times.append(time.perf_counter() - start)
                s.stop()
            finally:
                s.kill()
    print("first references answer after initialize: median %s counted from the server's start, "
          "%s from initialize to a started server (batch call graph, whole run: median %s; "
          "%d runs each)" % (ms(statistics.median(first)), ms(statistics.median(settled)),
                             ms(statistics.median(batch)), args.first_runs))

    s = Server(args.program)
    try:
        s.initialize(root, options={"mainFile": "main.pb"})

        timings = {"references": [], "definition": [], "call hierarchy": []}
        for place in places:
            doc = position(*place)
            t = time.perf_counter()
            s.request("textDocument/references", dict(doc, context={"includeDeclaration": True}))
            timings["references"].append(time.perf_counter() - t)
            t = time.perf_counter()
            s.request("textDocument/definition", doc)
            timings["definition"].append(time.perf_counter() - t)
            t = time.perf_counter()
            for item in s.request("textDocument/prepareCallHierarchy", doc)["result"] or []:
                s.request("callHierarchy/incomingCalls", {"item": item})
            timings["call hierarchy"].append(time.perf_counter() - t)
        for name, values in timings.items():
            print("%-15s %4d requests: median %s, p95 %s" % (
                name, len(values), ms(statistics.median(values)), ms(percentile(values, 95))))

        # One file open and changed, then references.
        edited, line, col = places[len(places) // 2]
        s.open(edited, open(edited, encoding="utf-8", errors="replace").read())
        after = []
        for k in range(20):
            s.notify("textDocument/didChange", {
                "textDocument": {"uri": uri(edited), "version": 2 + k},
                "contentChanges": [{"range": {"start": {"line": 0, "character": 0},
                                              "end": {"line": 0, "character": 0}},
                                    "text": "; edit %d\n" % k}]})
            t = time.perf_counter()
            s.request("textDocument/references",
                      dict(position(edited, line + k + 1, col), context=no_declaration))
            after.append(time.perf_counter() - t)
        print("references after a didChange: median %s, p95 %s" % (
            ms(statistics.median(after)), ms(percentile(after, 95))))

        # Memory over many changes: an insertion and its undo, alternately.
        samples = [(0, rss_kib(s.proc.pid))]
        version = 100
        insert = {"range": {"start": {"line": 0, "character": 0},
                            "end": {"line": 0, "character": 0}}, "text": "x"}
        undo = {"range": {"start": {"line": 0, "character": 0},
                          "end": {"line": 0, "character": 1}}, "text": ""}
        for k in range(1, args.changes + 1):
            version += 1
            s.notify("textDocument/didChange", {
                "textDocument": {"uri": uri(edited), "version": version},
                "contentChanges": [insert if k % 2 else undo]})
            if k % 1000 == 0:
                s.request("textDocument/references",
                          dict(position(edited, line + 20, col), context=no_declaration))
                samples.append((k, rss_kib(s.proc.pid)))
        print("resident memory over %d didChange messages: %s" % (
            args.changes, ", ".join("%d: %.1f MiB" % (k, kib / 1024.0) for k, kib in samples)))
        s.stop()
    finally:
        s.kill()


if __name__ == "__main__":
    main()
