#!/usr/bin/env python3
"""Write a PureBasic program shaped like a real one, for the benchmarks.

    python3 bench/gen_real.py --scale 10 --seed 1 --out DIR

One copy has the shape measured on a real program of 1,600 procedures: 129
files read out of 166 include statements (161 XIncludeFile, 4 IncludeFile,
1 IncludePath), of which 18 repeat an XIncludeFile of a file already
included, 19 name files that do not exist (generated at build time) and 23
build their name from a string constant (#DEFAULT_DebuggerSource + "Misc.pb");
5 folders; files of about 34 KB, the largest about 350 KB; all but two files
start with a UTF-8 byte-order mark; LF line ends; about 118,000 lines and
1,638 procedures.  A framework of 30 files is included the way Windows
programs write it: every name with "\\" and in other letter case.

Scale N is N distinct copies (each its own seed) in folders of their own
under one main.pb; every name (procedures, globals, constants, structures,
modules, files) carries the copy's suffix.  Writes NAMES and SUMMARY as
gen_corpus.py does, NAME and TERM taken from the first copy.  The same scale
and seed always give the same bytes.  Standard library only.
"""

import argparse
import bisect
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_corpus as gc  # noqa: E402

PROCEDURES = 1638
ROOT_FILES = 58        # besides the copy's main file, in the copy's folder
DEBUGGER_FILES = 23    # each reached by a name built from a constant
FRAMEWORK_FILES = 30   # Windows-written names: "\" and other letter case
DIALOG_FILES = 9
COMMON_FILES = 8       # 58 + 23 + 30 + 9 + 8 = 128 files besides the main file
REPEATS = 18
MISSING = 19
PLAIN_INCLUDES = 4     # IncludeFile instead of XIncludeFile


def windows_name(rel, rng):
    """rel as a Windows programmer may write it: "\\" and another letter case."""
    rel = rel.replace("/", "\\")
    r = rng.random()
    if r < 0.4:
        return rel.lower()
    if r < 0.6:
        return rel.upper()
    return "".join(c.swapcase() if rng.random() < 0.3 else c for c in rel)


class RealCopy(gc.Generator):
    """One copy of the real shape, every name ending in suffix."""

    def __init__(self, seed, copy, suffix):
        super().__init__(1, seed * 7919 + copy)
        self.suffix = suffix
        self.folder = "ide%s/" % suffix

    def proc_name(self):
        return super().proc_name() + self.suffix

    def plan(self):
        rng = self.rng
        sfx = self.suffix
        root = self.folder
        main = gc.SrcFile(root + "PureBasicIDE%s.pb" % sfx, root, "main")
        self.files.append(main)
        self.main = main
        fixed = [gc.SrcFile(root + "Constants%s.pb" % sfx, root, "constants"),
                 gc.SrcFile(root + "Structures%s.pb" % sfx, root, "structures"),
                 gc.SrcFile(root + "Globals%s.pb" % sfx, root, "globals")]
        self.files += fixed
        taken = set(f.name.lower() for f in self.files)

        def new_file(folder, ext):
            while True:
                word = self.pick(gc.FILE_WORDS)
                if self.chance(0.5):
                    word += "_" + self.pick(gc.FILE_WORDS)
                word = "".join(w.capitalize() for w in word.split("_"))
                name = word + sfx + ext
                if name.lower() not in taken:
                    taken.add(name.lower())
                    return gc.SrcFile(folder + name, folder, "plain")

        plain_root = [new_file(root, ".pb") for _ in range(ROOT_FILES - len(fixed))]
        debugger = [new_file(root + "Debugger/", ".pb") for _ in range(DEBUGGER_FILES)]
        framework = [new_file(root + "Framework/", ".pbi") for _ in range(FRAMEWORK_FILES)]
        dialogs = [new_file(root + "Dialogs/", ".pb") for _ in range(DIALOG_FILES)]
        common = [new_file(root + "Common/", ".pbi") for _ in range(COMMON_FILES)]
        self.files += plain_root + debugger + framework + dialogs + common

        # Who includes whom, as statements: (includer, text). The copy's main
        # file includes nearly everything, as a real program's main file does;
        # the framework's first file includes the rest of it.
        statements = {f.rel: [] for f in self.files}
        const = "#DEFAULT_DebuggerSource" + sfx
        self.main_constants = ['%s = "Debugger/"' % const]

        def quoted(includer, child, kw="XIncludeFile"):
            rel = os.path.relpath(child.rel, includer.folder).replace(os.sep, "/")
            return '%s "%s"' % (kw, rel)

        main_list = [quoted(main, f) for f in fixed + common]
        main_list.append(quoted(main, framework[0]).replace(
            framework[0].rel[len(root):], windows_name(framework[0].rel[len(root):], rng)))
        for f in framework[1:]:
            rel = os.path.relpath(f.rel, framework[0].folder)
            statements[framework[0].rel].append(
                'XIncludeFile "%s"' % windows_name(rel, rng))
        main_list += [quoted(main, f) for f in plain_root]
        main_list += [quoted(main, f) for f in dialogs]
        main_list += ['XIncludeFile %s + "%s"' % (const, f.name) for f in debugger]
        # IncludeFile for a few files that only the main file reaches.
        for k in rng.sample(range(len(fixed) + len(common) + 1, len(main_list) - len(debugger)),
                            PLAIN_INCLUDES):
            main_list[k] = main_list[k].replace("XIncludeFile", "IncludeFile", 1)
        statements[main.rel] = main_list
        # Files generated at build time: named, never there.
        for k in range(MISSING):
            includer = main if k < MISSING // 2 else self.pick(plain_root)
            folder = "" if k % 2 else "Build/"
            name = self.pick(("BuildInfo", "Version", "Resources", "Language", "Images",
                              "Catalog", "Keywords", "Templates")) + "%02d%s.pb" % (k, sfx)
            rel = os.path.relpath(root + folder + name, includer.folder).replace(os.sep, "/")
            statements[includer.rel].insert(
                rng.randrange(len(statements[includer.rel]) + 1), 'XIncludeFile "%s"' % rel)
        # XIncludeFile of files included already: the debugger and the dialogs
        # name the shared files they need.
        for _ in range(REPEATS):
            includer = self.pick(debugger + dialogs)
            statements[includer.rel].append(quoted(includer, self.pick(common + fixed)))
        # The one IncludePath: set back to the including file's folder.
        statements[main.rel].append('IncludePath ""')
        self.statements = statements
        self.include_counts = {
            "statements": sum(len(v) for v in statements.values()),
            "x": sum(1 for v in statements.values() for s in v if s.startswith("XIncludeFile")),
            "plain": sum(1 for v in statements.values() for s in v if s.startswith("IncludeFile")),
        }

        # Style: a byte-order mark on all but two files, LF line ends.
        no_bom = set(rng.sample(range(1, len(self.files)), 2))
        for k, f in enumerate(self.files):
            f.bom = k not in no_bom
            f.crlf = False
            f.latin1 = False
            f.indent = self.pick(("  ", "  ", "  ", "    ", "\t", "mixed"))
        for f in self.files:
            if f.kind == "plain" and self.chance(0.08):
                base = f.name.rsplit(".", 1)[0]
                f.module = self.unique(lambda: base + self.pick(("", "Mod", "Core")))

        # Procedures: one large file (about 350 KB), the rest spread unevenly.
        holders = [f for f in self.files if f.kind not in ("constants", "structures")]
        big = self.pick(plain_root)
        weights = []
        for f in holders:
            if f is big:
                weights.append(0.0)
            elif f.kind == "globals":
                weights.append(0.1)
            elif f.kind == "main":
                weights.append(0.5)
            else:
                weights.append(rng.lognormvariate(0, 0.8))
        cum = []
        total = 0.0
        for w in weights:
            total += w
            cum.append(total)
        big_procs = 135
        for i in range(PROCEDURES):
            if i < big_procs:
                f = big
            else:
                f = holders[min(bisect.bisect_right(cum, rng.random() * total), len(holders) - 1)]
            form = self.weighted(gc.PROC_FORMS)
            p = gc.Proc(self.proc_name(), form, f, f.module,
                        self.pick((0, 1, 1, 2, 2, 2, 3, 3, 4)), i)
            if form.startswith("ProcedureDLL") or form.startswith("ProcedureCDLL"):
                p.callable = self.chance(0.3)
            elif self.chance(0.08):
                p.callable = False
            f.procs.append(p)
        for f in self.files:
            self.procs.extend(f.procs)
            f.has_declares = bool(f.procs) and self.chance(0.3)
        for i, p in enumerate(self.procs):
            p.idx = i

        callable_procs = [p for p in self.procs if p.callable]
        rng.shuffle(callable_procs)
        self.callee_list = callable_procs
        self.callee_cum = []
        total = 0.0
        for rank, _p in enumerate(callable_procs):
            total += 1.0 / (rank + 4) ** 0.8
            self.callee_cum.append(total)
        self.module_procs = {}
        for p in self.procs:
            if p.module and p.callable:
                self.module_procs.setdefault(p.module, []).append(p)
        self.module_names = list(self.module_procs)

        kinds = ("int",) * 10 + ("str",) * 3 + ("ptr", "list", "array", "struct")
        for _ in range(30):
            name = self.unique(lambda: self.pick(gc.NOUNS) + self.pick(
                ("", "Info", "Data", "Entry", "Item", "State", "Desc")) + sfx)
            self.structs.append((name, self.rng.sample(gc.FIELDS, self.rng.randint(3, 8))))
        for _ in range(120):
            kind = self.pick(kinds)
            name = self.unique(lambda: self.pick(("g", "g", "g", "the", "App", "Main")) +
                               self.pick(gc.GLOBAL_NOUNS) +
                               (self.pick(gc.GLOBAL_NOUNS) if self.chance(0.4) else "") + sfx)
            if kind == "ptr":
                name = "*" + name
            g = [name, kind, 0]
            if kind == "struct":
                g.append(self.rng.randrange(len(self.structs)))
            self.globals.append(g)
        self.global_cum = []
        total = 0.0
        for rank in range(len(self.globals)):
            total += 1.0 / (rank + 3) ** 0.9
            self.global_cum.append(total)
        for _ in range(120):
            self.constants.append(self.unique(
                lambda: "#" + self.pick(gc.NOUNS).upper() + "_" + self.pick(gc.GLOBAL_NOUNS).upper()
                + sfx))

    def includes(self, out, f):
        out.extend(self.statements[f.rel])

    def file_text(self, f):
        lines = super().file_text(f)
        if f.kind == "main":
            # The constant that the debugger's include names are built from,
            # before the include statements, as the compiler needs it.
            at = lines.index("EnableExplicit") + 1
            lines[at:at] = [""] + self.main_constants
        elif f.kind != "main" and not f.children and self.statements[f.rel]:
            # Files that include others without being the framework's hub:
            # the base generator writes includes only for files with children.
            at = 6
            lines[at:at] = self.statements[f.rel] + [""]
        return lines


def write_corpus(scale, seed, out):
    copies = max(1, int(round(scale)))
    parent = os.path.dirname(os.path.abspath(out))
    os.makedirs(parent, exist_ok=True)
    tmp = os.path.join(parent, ".%s.tmp-%d" % (os.path.basename(os.path.abspath(out)), os.getpid()))
    if os.path.exists(tmp):
        shutil.rmtree(tmp)
    os.makedirs(tmp)
    nlines = nbytes = nfiles = nprocs = ncalls = 0
    counts = {"statements": 0, "x": 0, "plain": 0}
    first = None
    names = []
    main_lines = ["; " + "=" * 66, ";  main.pb: %d copies of one program" % copies,
                  "; " + "=" * 66, "", "EnableExplicit", ""]
    try:
        for c in range(copies):
            suffix = "%02d" % (c + 1) if copies < 100 else "%03d" % (c + 1)
            gen = RealCopy(seed, c, suffix)
            gen.plan()
            for f in gen.files:
                data, n = gen.encode(f, gen.file_text(f))
                path = os.path.join(tmp, f.rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as fh:
                    fh.write(data)
                nlines += n
                nbytes += len(data)
                nfiles += 1
            nprocs += len(gen.procs)
            ncalls += gen.stats["call_lines"]
            for k in counts:
                counts[k] += gen.include_counts[k]
            names += [p.name for p in gen.procs]
            main_lines.append('XIncludeFile "%s"' % gen.main.rel)
            if first is None:
                first = (gen.choose_name(), gen.choose_term())
            del gen
        main_lines.append("")
        data = ("\n".join(main_lines) + "\n").encode("utf-8")
        with open(os.path.join(tmp, "main.pb"), "wb") as fh:
            fh.write(b"\xef\xbb\xbf" + data)
        nfiles += 1
        nlines += len(main_lines)
        nbytes += len(data) + 3
        with open(os.path.join(tmp, "NAMES"), "w", encoding="ascii") as fh:
            fh.write("".join(n + "\n" for n in names))
        name, term = first
        summary = [
            ("scale", scale), ("seed", seed), ("shape", "real"), ("files", nfiles),
            ("lines", nlines), ("bytes", nbytes), ("procedures", nprocs), ("call_lines", ncalls),
            ("include_statements", counts["statements"] + copies),
            ("xincludefile", counts["x"] + copies), ("includefile", counts["plain"]),
            ("name", name.name), ("name_calls", name.calls), ("term", term[0]),
            ("term_uses", term[2]),
        ]
        with open(os.path.join(tmp, "SUMMARY"), "w", encoding="ascii") as fh:
            for k, v in summary:
                fh.write("%s=%s\n" % (k, v))
        if os.path.isdir(out):
            os.rmdir(out)
        os.rename(tmp, out)
    except BaseException:
        shutil.rmtree(tmp, ignore_errors=True)
        raise
    return dict(summary)


def main(argv):
    ap = argparse.ArgumentParser(description="Write a PureBasic program of the real shape.")
    ap.add_argument("--scale", type=int, default=1, help="number of copies (1 to 1000)")
    ap.add_argument("--seed", type=int, default=1, help="same scale and seed, same bytes")
    ap.add_argument("--out", required=True, help="folder to create (must not exist or be empty)")
    args = ap.parse_args(argv)
    if not 1 <= args.scale <= 1000:
        ap.error("--scale must be a whole number from 1 to 1000")
    if os.path.exists(args.out) and (not os.path.isdir(args.out) or os.listdir(args.out)):
        ap.error("%s exists and is not an empty folder; remove it first" % args.out)
    s = write_corpus(args.scale, args.seed, args.out)
    print("corpus %s (real shape, %s copies, seed %s)" % (args.out, s["scale"], s["seed"]))
    for k in ("files", "lines", "bytes", "procedures", "call_lines", "include_statements",
              "xincludefile", "includefile"):
        print("  %-18s %9d" % (k, s[k]))
    print("  NAME               %s  (%d calls)" % (s["name"], s["name_calls"]))
    print("  TERM               %s  (%d uses)" % (s["term"], s["term_uses"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
