#!/usr/bin/env python3
"""Write a module-heavy PureBasic program for the benchmarks of the program model.

    python3 bench/gen_modules.py --scale 10 --seed 1 --out DIR

One copy is shaped like a real module framework: 30 files (a main file and 29
include files), about 70 modules (DeclareModule and Module blocks), 500
procedures of which 94% stand inside modules, 60 procedure names public in two
or more modules, about 600 qualified calls "M::Name(", UseModule in 60 places
(a fifth of them inside procedures, ended by UnuseModule), public macros whose
bodies make qualified calls, CompilerIf branches per operating system that
define a procedure twice, and "CompilerIf #PB_Compiler_IsMainFile" self-test
sections at the end of include files.

Scale N is N copies under one main.pb, each in a folder of its own with every
module, procedure and file name carrying the copy's suffix.  Writes NAMES (the
procedure names, one a line, for `rg -c -F -f NAMES`) and SUMMARY (key=value
lines, as gen_corpus.py and gen_real.py write them).  The same scale and seed
always give the same bytes.  Standard library only.
"""

import argparse
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_corpus as gc  # noqa: E402

FILES = 30            # the copy's main file and 29 include files
MODULES = 70
PROCEDURES = 500
MAIN_PROCEDURES = 30  # 470 of 500 (94%) inside modules
SHARED_NAMES = 60     # names public in two or more modules
QUALIFIED_CALLS = 600
USE_MODULES = 60      # a fifth of them inside procedures
MACROS = 12           # public macros
OS_PAIRS = 6          # procedures defined once per CompilerIf branch
BODY_LINES = (8, 40)  # filler lines per procedure body


class Copy:
    def __init__(self, seed, copy, suffix):
        self.rng = random.Random(seed * 104729 + copy)
        self.sfx = suffix
        self.folder = "fw%s/" % suffix
        self.used = set(gc.RESERVED)
        self.qualified = 0
        self.call_lines = 0
        self.uses = 0

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))]

    def chance(self, p):
        return self.rng.random() < p

    def unique(self, make, used=None):
        used = self.used if used is None else used
        for _ in range(1000):
            name = make()
            if name.lower() not in used:
                used.add(name.lower())
                return name
        n = 2
        while (make() + str(n)).lower() in used:
            n += 1
        name = make() + str(n)
        used.add(name.lower())
        return name

    def proc_word(self):
        name = self.pick(gc.VERBS) + self.pick(gc.NOUNS)
        if self.chance(0.3):
            name += self.pick(gc.SUFFIXES)
        return name

    def plan(self):
        sfx = self.sfx
        # Modules and the file each stands in.
        self.modules = []
        for _ in range(MODULES):
            base = self.unique(lambda: self.pick(gc.NOUNS) + self.pick(("", "Core", "Util", "X")))
            self.modules.append({"name": base + sfx, "procs": [], "macros": [], "uses": [],
                                 "file": 1 + len(self.modules) % (FILES - 1)})
        # Names public in several modules: drawn first, each given to 2-5 modules.
        shared = [self.unique(self.proc_word) + sfx for _ in range(SHARED_NAMES)]
        self.procs = []   # (name, module or None, public)
        for name in shared:
            for m in self.rng.sample(self.modules, self.rng.randint(2, 4)):
                if len(m["procs"]) < 12:
                    m["procs"].append({"name": name, "public": True, "os": False})
        in_modules = PROCEDURES - MAIN_PROCEDURES
        while sum(len(m["procs"]) for m in self.modules) < in_modules:
            m = self.pick(self.modules)
            m["procs"].append({"name": self.unique(self.proc_word) + sfx,
                               "public": self.chance(0.6), "os": False})
        # A private _Init in many modules, as real frameworks have.
        for m in self.modules:
            if not m["procs"]:
                m["procs"].append({"name": "_Init" + sfx, "public": False, "os": False})
        for m in self.rng.sample(self.modules, OS_PAIRS):
            self.pick(m["procs"])["os"] = True
        self.main_procs = [{"name": self.unique(self.proc_word) + sfx, "public": False,
                            "os": False} for _ in range(MAIN_PROCEDURES)]
        for m in self.rng.sample(self.modules, MACROS):
            target = self.pick([p for p in m["procs"] if p["public"]] or m["procs"])
            target["public"] = True
            m["macros"].append({"name": self.unique(lambda: "M" + self.pick(gc.VERBS)) + sfx,
                                "calls": target["name"]})
        # Imports: a few common modules that many others use.
        self.common = self.modules[:5]
        # UseModule statements: a fifth inside procedures, three in the main
        # code, one per self-test section (about 17), the rest in Module blocks.
        placed = 0
        while placed < USE_MODULES - USE_MODULES // 5 - 3 - 17:
            m = self.pick(self.modules[5:])
            u = self.pick(self.common)
            if u not in m["uses"]:
                m["uses"].append(u)
                placed += 1
        self.main_uses = self.rng.sample(self.common, 3)
        self.proc_uses = USE_MODULES // 5
        self.block_use_count = sum(len(m["uses"]) for m in self.modules) + len(self.main_uses)
        # The main code and the self-test sections make about 80 of them.
        self.qualified_per_proc = (QUALIFIED_CALLS - 80) / float(PROCEDURES)

    # -- text ---------------------------------------------------------------

    def args(self):
        return ", ".join(str(self.rng.randint(0, 99)) if self.chance(0.7) else
                         '"' + self.pick(("a", "b;c", "x(1)", "")) + '"'
                         for _ in range(self.rng.randint(0, 3)))

    def visible(self, m):
        """Names an unqualified call may use in module m (or the main code)
        without meeting two candidates: the own items, then imported public ones."""
        own = m["procs"] if m else self.main_procs
        uses = m["uses"] if m else self.main_uses
        count = {}
        for p in own:
            count[p["name"].lower()] = count.get(p["name"].lower(), 0) + 1
        for u in uses:
            for p in u["procs"]:
                if p["public"]:
                    count[p["name"].lower()] = count.get(p["name"].lower(), 0) + 1
        names = [p["name"] for p in own]
        names += [p["name"] for u in uses for p in u["procs"] if p["public"]]
        own_names = set(p["name"].lower() for p in own)
        return [n for n in names if count[n.lower()] == 1 or n.lower() in own_names
                and count[n.lower()] == sum(1 for p in own if p["name"].lower() == n.lower())]

    def qualified_call(self):
        m = self.pick(self.modules)
        publics = [p for p in m["procs"] if p["public"]]
        if self.chance(0.15) and m["macros"]:
            mac = self.pick(m["macros"])
            return "%s::%s(%s)" % (m["name"], mac["name"], self.args())
        if not publics:
            return None
        return "%s::%s(%s)" % (m["name"], self.pick(publics)["name"], self.args())

    def body(self, ind, m, visible):
        out = []
        locals_ = self.rng.sample(gc.INT_LOCALS, 3)
        out.append(ind + "Protected " + ", ".join(locals_))
        n = self.rng.randint(*BODY_LINES)
        # About 1.2 qualified calls per procedure on average.
        quals = int(self.qualified_per_proc) + (1 if self.chance(self.qualified_per_proc % 1) else 0)
        kinds = ["q"] * quals + ["u"] * self.rng.randint(0, 3)
        kinds += ["f"] * max(0, n - len(kinds))
        self.rng.shuffle(kinds)
        depth = 0
        for k in kinds:
            pad = ind + "  " * depth
            if k == "q":
                call = self.qualified_call()
                if call:
                    self.qualified += 1
                    self.call_lines += 1
                    out.append(pad + self.pick(("", self.pick(locals_) + " = ")) + call)
                    continue
            if k == "u" and visible:
                self.call_lines += 1
                out.append(pad + "%s(%s)" % (self.pick(visible), self.args()))
                continue
            r = self.rng.random()
            v = self.pick(locals_)
            if r < 0.15 and depth < 2:
                out.append(pad + "If %s > %d" % (v, self.rng.randint(0, 50)))
                depth += 1
            elif r < 0.25 and depth > 0:
                depth -= 1
                out.append(ind + "  " * depth + "EndIf")
            elif r < 0.35:
                out.append(pad + "; " + " ".join(self.rng.sample(gc.COMMENT_WORDS, 4)))
            elif r < 0.5:
                out.append(pad + '%s = Len("%s") + %d' % (v, self.pick(gc.LITERALS).replace('"', ""),
                                                         self.rng.randint(1, 9)))
            elif r < 0.6:
                out.append(pad + "Debug Str(%s) + \", \" +" % v)
                out.append(pad + "      Str(%s)" % self.pick(locals_))
            else:
                out.append(pad + "%s = %s * %d + %s" % (v, self.pick(locals_), self.rng.randint(2, 9),
                                                       self.pick(locals_)))
        while depth > 0:
            depth -= 1
            out.append(ind + "  " * depth + "EndIf")
        return out

    def procedure(self, ind, p, m, visible, use_inside=None):
        params = ", ".join("%s.i" % a for a in self.rng.sample(("a", "b", "c", "n"), self.rng.randint(0, 3)))
        head = "%s%s %s(%s)" % (ind, self.pick(("Procedure", "Procedure.i", "Procedure.s")),
                                 p["name"], params)
        lines = []
        if p["os"]:
            lines.append(ind + "CompilerIf #PB_Compiler_OS = #PB_OS_Windows")
            lines.append(head)
            lines += self.body(ind + "  ", m, visible)
            lines.append(ind + "EndProcedure")
            lines.append(ind + "CompilerElse")
        lines.append(head)
        if use_inside is not None:
            lines.append(ind + "  UseModule " + use_inside["name"])
            self.uses += 1
            inner = visible + [q["name"] for q in use_inside["procs"] if q["public"]
                               and q["name"].lower() not in set(x.lower() for x in visible)
                               and sum(1 for y in use_inside["procs"] if y["name"].lower() == q["name"].lower()) == 1]
            lines += self.body(ind + "  ", m, inner[:])
            lines.append(ind + "  UnuseModule " + use_inside["name"])
        else:
            lines += self.body(ind + "  ", m, visible)
        lines.append(ind + "EndProcedure")
        if p["os"]:
            lines.append(ind + "CompilerEndIf")
        lines.append("")
        return lines

    def module_text(self, m, inside_uses):
        name = m["name"]
        lines = ["DeclareModule " + name]
        seen = set()
        for p in m["procs"]:
            if p["public"] and p["name"].lower() not in seen:
                seen.add(p["name"].lower())
                lines.append("  Declare %s()" % p["name"])
        for mac in m["macros"]:
            lines.append("  Macro %s(x = 0)" % mac["name"])
            lines.append("    %s::%s(x)" % (name, mac["calls"]))
            lines.append("  EndMacro")
        lines.append("EndDeclareModule")
        lines.append("")
        lines.append("Module " + name)
        for u in m["uses"]:
            lines.append("  UseModule " + u["name"])
            self.uses += 1
        lines.append("")
        visible = self.visible(m)
        for p in m["procs"]:
            inside = None
            if inside_uses and not p["os"]:
                inside = inside_uses.pop()
            lines += self.procedure("  ", p, m, visible, inside)
        lines.append("EndModule")
        lines.append("")
        return lines

    def files(self):
        """[(relative path, lines)] of the copy; the main file first."""
        sfx = self.sfx
        names = []
        used = set()
        for _ in range(FILES - 1):
            names.append(self.folder + self.unique(
                lambda: "".join(w.capitalize() for w in self.pick(gc.FILE_WORDS).split("_")),
                used) + sfx + ".pbi")
        main_rel = self.folder + "App%s.pb" % sfx
        inside = []
        for _ in range(self.proc_uses):
            inside.append(self.pick(self.common))
        out = []
        texts = {k: [] for k in range(1, FILES)}
        for m in self.modules:
            mine = []
            if inside and self.chance(0.3):
                mine.append(inside.pop())
            texts[m["file"]] += self.module_text(m, mine)
        while inside:  # any left over go to the main code's procedures
            break
        for k in range(1, FILES):
            lines = ["; " + names[k - 1].rsplit("/", 1)[-1], "EnableExplicit", ""]
            lines += texts[k]
            if self.chance(0.6):
                ms = [m for m in self.modules if m["file"] == k]
                lines.append("CompilerIf #PB_Compiler_IsMainFile")
                if ms:
                    lines.append("  UseModule " + ms[0]["name"])
                    self.uses += 1
                for m in ms:
                    for p in [p for p in m["procs"] if p["public"]][:2]:
                        lines.append("  %s::%s(%s)" % (m["name"], p["name"], self.args()))
                        self.qualified += 1
                        self.call_lines += 1
                lines.append("CompilerEndIf")
            out.append((names[k - 1], lines))
        main = ["; App%s: the main file" % sfx, "EnableExplicit", ""]
        main += ['XIncludeFile "%s"' % n.rsplit("/", 1)[-1] for n in names]
        main.append("")
        for u in self.main_uses:
            main.append("UseModule " + u["name"])
            self.uses += 1
        main.append("")
        visible = self.visible(None)
        for p in self.main_procs:
            main += self.procedure("", p, None, visible, inside.pop() if inside else None)
        for _ in range(40):
            call = self.qualified_call()
            if call:
                main.append(call)
                self.qualified += 1
                self.call_lines += 1
        for p in self.main_procs[:10]:
            main.append("%s()" % p["name"])
            self.call_lines += 1
        out.insert(0, (main_rel, main))
        return out

    def proc_names(self):
        names = [p["name"] for m in self.modules for p in m["procs"]]
        names += [p["name"] for p in self.main_procs]
        return names


def write_corpus(scale, seed, out):
    copies = max(1, int(round(scale)))
    parent = os.path.dirname(os.path.abspath(out))
    os.makedirs(parent, exist_ok=True)
    tmp = os.path.join(parent, ".%s.tmp-%d" % (os.path.basename(os.path.abspath(out)), os.getpid()))
    if os.path.exists(tmp):
        shutil.rmtree(tmp)
    os.makedirs(tmp)
    nlines = nbytes = nfiles = nprocs = ncalls = nqual = nuses = nmods = 0
    names = []
    first = None
    main_lines = ["; main.pb: %d copies of a module framework" % copies, "EnableExplicit", ""]
    try:
        for c in range(copies):
            suffix = "%02d" % (c + 1) if copies < 100 else "%03d" % (c + 1)
            gen = Copy(seed, c, suffix)
            gen.plan()
            for rel, lines in gen.files():
                data = ("\n".join(lines) + "\n").encode("utf-8")
                data = b"\xef\xbb\xbf" + data
                path = os.path.join(tmp, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as fh:
                    fh.write(data)
                nlines += len(lines)
                nbytes += len(data)
                nfiles += 1
                if first is None and rel.endswith(".pb"):
                    first = rel
            procs = gen.proc_names()
            nprocs += len(procs)
            names += procs
            ncalls += gen.call_lines
            nqual += gen.qualified
            nuses += gen.uses
            nmods += len(gen.modules)
            main_lines.append('XIncludeFile "%sApp%s.pb"' % (gen.folder, suffix))
            if c == 0:
                shared = {}
                for m in gen.modules:
                    for p in m["procs"]:
                        if p["public"]:
                            shared.setdefault(p["name"].lower(), set()).add(m["name"])
                nshared = sum(1 for v in shared.values() if len(v) >= 2)
                name = gen.main_procs[0]["name"]
                term = gen.modules[0]["name"]
        main_lines.append("")
        data = b"\xef\xbb\xbf" + ("\n".join(main_lines) + "\n").encode("utf-8")
        with open(os.path.join(tmp, "main.pb"), "wb") as fh:
            fh.write(data)
        nfiles += 1
        nlines += len(main_lines)
        nbytes += len(data)
        unique_names = sorted(set(names))
        with open(os.path.join(tmp, "NAMES"), "w", encoding="ascii") as fh:
            fh.write("".join(n + "\n" for n in unique_names))
        summary = [
            ("scale", scale), ("seed", seed), ("shape", "modules"), ("files", nfiles),
            ("lines", nlines), ("bytes", nbytes), ("procedures", nprocs), ("call_lines", ncalls),
            ("modules", nmods), ("qualified_calls", nqual), ("use_module", nuses),
            ("shared_public_names", nshared), ("name", name), ("name_calls", 1), ("term", term),
            ("term_uses", 0),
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
    ap = argparse.ArgumentParser(description="Write a module-heavy PureBasic program.")
    ap.add_argument("--scale", type=int, default=1, help="number of copies (1 to 1000)")
    ap.add_argument("--seed", type=int, default=1, help="same scale and seed, same bytes")
    ap.add_argument("--out", required=True, help="folder to create (must not exist or be empty)")
    args = ap.parse_args(argv)
    if not 1 <= args.scale <= 1000:
        ap.error("--scale must be a whole number from 1 to 1000")
    if os.path.exists(args.out) and (not os.path.isdir(args.out) or os.listdir(args.out)):
        ap.error("%s exists and is not an empty folder; remove it first" % args.out)
    s = write_corpus(args.scale, args.seed, args.out)
    print("corpus %s (modules, %s copies, seed %s)" % (args.out, s["scale"], s["seed"]))
    for k in ("files", "lines", "bytes", "procedures", "modules", "shared_public_names",
              "qualified_calls", "use_module", "call_lines"):
        print("  %-20s %9d" % (k, s[k]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
