// The snapshot from what the core builds today: the source set, the call
// graph (calls by name), reachability and the all-calls listing's missing
// Declares, plus a line walk of each file for what the graph does not keep
// (module blocks, macros, Declare lines, address uses, columns, ends of
// procedures). Modules are honoured only as far as a line walk sees them:
// a call written M::Name goes to M's Name, an unqualified call inside
// Module M prefers M's own Name, one in the main code a main-code Name;
// UseModule, macros and CompilerIf are not read.
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>

#include "calls/all_calls.h"
#include "calls/all_calls_order.h"
#include "core/row.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "lsp/analysis.h"
#include "lsp/text_position.h"
#include "lsp/uri.h"
#include "scan/include_statement.h"
#include "scan/procedures.h"
#include "scan/project_file.h"
#include "scan/source_file.h"
#include "scan/source_set.h"

namespace pbz::lsp {

namespace {

// A text the core can read as a file's: unsaved text goes through an
// anonymous in-memory file (never the user's folder), since texts reach
// the listings only as files read.
SharedText TextOfString(const std::string& text) {
  // memfd_create gives an anonymous file that is closed on exec. Only when it fails does tmpfile
  // serve instead, and only when both fail is null returned, so a caller sees no text at all
  // rather than a guessed one.
  int fd = memfd_create("pbzetrolin-unsaved", MFD_CLOEXEC);
  FILE* fallback = nullptr;
  if (fd < 0) {
    fallback = tmpfile();
    if (fallback == nullptr) return nullptr;
    fd = fileno(fallback);
  }
  // Write is repeated until every byte is in, since one write may take fewer bytes than asked. For
  // example, 10000 bytes taken 4096 at a time need three rounds. A zero or negative return ends
  // the loop with ok false, so a half-written text is never read back.
  std::size_t written = 0;
  bool ok = true;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // Reading back through /proc/self/fd gives unsaved text the same ReadFileText path as saved
  // files. The descriptor must stay open until this read is done, so the close below comes after
  // it.
  SharedText read = ok ? ReadFileText("/proc/self/fd/" + std::to_string(fd)) : nullptr;
  // Exactly one of the two is closed: fclose for the tmpfile stream, which owns its descriptor, or
  // close for the memfd.
  if (fallback != nullptr) {
    fclose(fallback);
  } else {
    close(fd);
  }
  return read;
}

// Names are compared in folded form throughout the builder. Searches in a folded line reuse its
// offsets on the unfolded line, because ASCII folding keeps each byte in place.
std::string Folded(std::string_view s) {
  return FoldedAscii(s);
}

// The code of a line: string literals blanked, the comment cut, so that
// names in them are not taken for uses.
std::string CodeOf(std::string_view line) {
  // The flag flips at each double quote, and characters between quotes become spaces, so the
  // result keeps the line's length and offsets stay columns. A ';' outside a string cuts the rest:
  // Foo("a;b") ; Bar() becomes Foo("   ") followed by one space.
  std::string code(line);
  bool inString = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '"') {
      inString = !inString;
    } else if (inString) {
      code[i] = ' ';
    } else if (code[i] == ';') {
      code.resize(i);
      break;
    }
  }
  return code;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The module qualifier written before column at of code ("M" of "M::Name"),
// and where it starts; empty when there is none.
std::string QualifierBefore(const std::string& code, std::size_t at, std::size_t& start) {
  // The scan steps back over blanks, requires "::", steps back over blanks again, then collects
  // name characters. Example: in "x = M::Name(1)" with at = 7, the "::" sits at 5 and 6, 'M' at 4,
  // so start becomes 4 and "M" is returned. On an empty result, start is left as the caller set
  // it.
  std::size_t k = at;
  while (k > 0 && IsBlank(code[k - 1])) --k;
  if (k < 2 || code[k - 1] != ':' || code[k - 2] != ':') return {};
  k -= 2;
  while (k > 0 && IsBlank(code[k - 1])) --k;
  std::size_t end = k;
  while (k > 0 && IsNameChar(code[k - 1])) --k;
  if (k == end) return {};
  start = k;
  return code.substr(k, end - k);
}

// Where begins at the qualifier when one is written, so a rename or highlight covers "M::Name" as
// one piece.
struct NameUse {
  Span Where;             // the name, with its qualifier when written
  std::string Qualifier;  // "M" of "M::Name"
};

// Every use of name in code as a whole word followed by "(" (blanks
// allowed), not preceded by "@", "." or "\" (addresses, types, fields).
std::vector<NameUse> CallUses(const std::string& code, std::string_view name) {
  // The folded key is searched in the folded line so case is ignored. Each hit is then checked
  // against the unfolded code for word bounds.
  std::vector<NameUse> uses;
  const std::string folded = Folded(code);
  const std::string key = Folded(name);
  for (std::size_t at = folded.find(key); at != std::string::npos; at = folded.find(key, at + 1)) {
    const std::size_t end = at + key.size();
    // A hit preceded by a name character is the tail of a longer word. One preceded by '@', '.',
    // '\', '#' or '*' is not taken as a call either.
    if (at > 0 && (IsNameChar(code[at - 1]) || code[at - 1] == '@' || code[at - 1] == '.' ||
                   code[at - 1] == '\\' || code[at - 1] == '#' || code[at - 1] == '*')) {
      continue;
    }
    // A name character or '$' right after the hit means a different, longer word, so "Name$(" is
    // not a use of Name.
    if (end < code.size() && (IsNameChar(code[end]) || code[end] == '$')) continue;
    std::size_t after = end;
    while (after < code.size() && IsBlank(code[after])) ++after;
    // Only a "(" after optional blanks makes a use: "Name (x)" counts, while "Name = 1" and a name
    // at the line's end do not.
    if (after >= code.size() || code[after] != '(') continue;
    NameUse use;
    // start defaults to the name itself and is moved back only when QualifierBefore finds a
    // qualifier.
    std::size_t start = at;
    use.Qualifier = QualifierBefore(code, at, start);
    use.Where = Span{start, end};
    uses.push_back(std::move(use));
  }
  return uses;
}

// What the line walk finds in one file.
struct DeclareLine {
  std::string Name;
  std::int64_t Line = 0;
  Span Where;
  // kNoBlock, the largest size_t, marks a Declare outside every module block.
  std::size_t Block = static_cast<std::size_t>(-1);  // index into the file's blocks
};
struct MacroDefinition {
  std::string Name;
  std::int64_t Line = 0;
  // EndLine equals Line until an EndMacro closes the macro. Text is the trimmed code of the Macro
  // line only.
  std::int64_t EndLine = 0;
  Span Where;
  std::string Text;
  std::size_t Block = static_cast<std::size_t>(-1);
};
struct AddressUse {
  std::string Name;
  std::int64_t Line = 0;
  NameUse Use;
};
struct FileWalk {
  std::vector<ModuleBlock> Blocks;
  std::vector<DeclareLine> Declares;
  std::vector<MacroDefinition> Macros;
  std::vector<AddressUse> Addresses;
  // Filled only when an end line follows a start line, so a procedure left open at the file's end
  // has no entry here.
  std::unordered_map<std::int64_t, std::int64_t> ProcedureEnds;  // start line -> end line
  std::int64_t LineCount = 0;
};

// Serves both as "no block or macro open" during the walk and as "outside any block" in the stored
// records.
constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

// The first word of a statement and where the rest starts.
std::string_view FirstWord(std::string_view statement, std::size_t& rest) {
  // '.' counts as part of the word, so a typed keyword such as "Declare.i" comes out whole. rest
  // then points just past the type suffix.
  std::size_t n = 0;
  while (n < statement.size() && (IsNameChar(statement[n]) || statement[n] == '.')) ++n;
  rest = n;
  return statement.substr(0, n);
}

std::string_view WordBase(std::string_view word) {
  // Cuts the word at its first dot: "Declare.i" gives "Declare", and a word without a dot is
  // returned as is.
  const std::size_t dot = word.find('.');
  return dot == std::string_view::npos ? word : word.substr(0, dot);
}

// The name after a keyword and its blanks, and its span in the line.
std::string NameAfter(std::string_view line, std::string_view statement, std::size_t rest,
                      Span& where) {
  // The scan skips blanks, then takes name characters. An empty result means no name followed the
  // keyword.
  std::size_t k = rest;
  while (k < statement.size() && IsBlank(statement[k])) ++k;
  std::size_t end = k;
  while (end < statement.size() && IsNameChar(statement[end])) ++end;
  // The statement is a view into the same buffer as line, so this difference turns statement
  // offsets into line offsets for the span.
  const std::size_t offset = static_cast<std::size_t>(statement.data() - line.data());
  where = Span{offset + k, offset + end};
  return std::string(statement.substr(k, end - k));
}

// A single top-down pass with three pieces of open state: the current module block, macro and
// procedure start. Procedure bounds are tracked on every line, before the cheap keyword filter
// skips most lines.
FileWalk WalkFile(const std::string& path, const LineIndex& lines) {
  FileWalk walk;
  std::size_t openBlock = kNoBlock;
  std::size_t openMacro = kNoBlock;
  std::int64_t openProcedure = 0;
  walk.LineCount = static_cast<std::int64_t>(lines.LineCount());
  for (std::size_t k = 0; k < lines.LineCount(); ++k) {
    const std::int64_t number = static_cast<std::int64_t>(k) + 1;
    const std::string_view line = lines.Line(k);
    const std::string_view trimmed = TrimLeadingBlanks(line);
    // A start line seen while another procedure is open replaces it. An end line with no open
    // start is ignored.
    if (IsProcedureStart(trimmed) || IsRuntimeProcedureStart(trimmed)) openProcedure = number;
    if (IsProcedureEnd(trimmed) && openProcedure > 0) {
      walk.ProcedureEnds[openProcedure] = number;
      openProcedure = 0;
    }
    // Most lines hold none of what is looked for below: keywords in the
    // exact case, as the core's line tests take them, and "@".
    if (line.find('@') == std::string_view::npos && line.find("Module") == std::string_view::npos &&
        line.find("Macro") == std::string_view::npos &&
        line.find("Declare") == std::string_view::npos) {
      continue;
    }
    // Everything below scans the line with strings blanked and the comment cut, so an '@' or
    // keyword inside either is not seen.
    const std::string code = CodeOf(line);
    // Each '@' must be followed by at least one name character. A bare '@' is skipped.
    for (std::size_t at = code.find('@'); at != std::string::npos; at = code.find('@', at + 1)) {
      std::size_t begin = at + 1;
      std::size_t end = begin;
      while (end < code.size() && IsNameChar(code[end])) ++end;
      if (end == begin) continue;
      // The span first runs from the '@' to the end of the first name.
      NameUse use{Span{at, end}, {}};
      // "@M::Name()": the qualifier first.
      std::size_t k2 = end;
      while (k2 < code.size() && IsBlank(code[k2])) ++k2;
      // When "::" follows, the first name becomes the qualifier and the name after "::" is the one
      // recorded, with the span's end moved past it.
      if (k2 + 1 < code.size() && code[k2] == ':' && code[k2 + 1] == ':') {
        use.Qualifier = code.substr(begin, end - begin);
        k2 += 2;
        while (k2 < code.size() && IsBlank(code[k2])) ++k2;
        begin = k2;
        end = k2;
        while (end < code.size() && IsNameChar(code[end])) ++end;
        if (end == begin) continue;
        use.Where.End = end;
      }
      // The span's start moves past the '@' but keeps any qualifier. "@M::Foo()" at column 0 gives
      // span {1,7}, name "Foo", qualifier "M".
      use.Where.Begin = at + 1;
      walk.Addresses.push_back({code.substr(begin, end - begin), number, use});
    }
    ForEachStatement(code, [&](std::string_view statement) {
      // ForEachStatement hands out views into `code`, whose offsets are the
      // line's.
      std::size_t rest = 0;
      const std::string_view word = FirstWord(statement, rest);
      const std::string_view base = WordBase(word);
      // A block stays open to the file's last line until its end keyword is met. A keyword with no
      // name after it opens nothing.
      if (base == "DeclareModule" || base == "Module") {
        ModuleBlock block;
        block.Path = path;
        block.Line = number;
        block.EndLine = walk.LineCount;
        block.Public = base == "DeclareModule";
        block.Name = NameAfter(code, statement, rest, block.NameSpan);
        if (block.Name.empty()) return;
        walk.Blocks.push_back(std::move(block));
        openBlock = walk.Blocks.size() - 1;
      } else if ((base == "EndDeclareModule" || base == "EndModule") && openBlock != kNoBlock) {
        walk.Blocks[openBlock].EndLine = number;
        openBlock = kNoBlock;
      } else if (base == "Macro") {
        MacroDefinition macro;
        macro.Line = number;
        macro.EndLine = number;
        macro.Name = NameAfter(code, statement, rest, macro.Where);
        macro.Text = std::string(TrimTrailingBlanks(TrimLeadingBlanks(code)));
        // The macro records the block open at its Macro line, so a macro inside a Module takes
        // that module's name later.
        macro.Block = openBlock;
        if (macro.Name.empty()) return;
        walk.Macros.push_back(std::move(macro));
        openMacro = walk.Macros.size() - 1;
      } else if (base == "EndMacro" && openMacro != kNoBlock) {
        walk.Macros[openMacro].EndLine = number;
        openMacro = kNoBlock;
      } else if (base == "Declare" || base == "DeclareC" || base == "DeclareDLL" ||
                 base == "DeclareCDLL") {
        DeclareLine declare;
        declare.Line = number;
        declare.Name = NameAfter(code, statement, rest, declare.Where);
        declare.Block = openBlock;
        if (!declare.Name.empty()) walk.Declares.push_back(std::move(declare));
      }
    });
  }
  return walk;
}

// The module of a line of a file: the name of the block it lies in.
const ModuleBlock* BlockAt(const FileWalk& walk, std::int64_t line) {
  // The bounds are strict, so the Module and EndModule lines themselves lie in no block. When
  // blocks overlap, the first in file order wins.
  for (const ModuleBlock& block : walk.Blocks) {
    if (line > block.Line && line < block.EndLine) return &block;
  }
  return nullptr;
}

// Where a name stands in a definition line: after the keyword (and its
// type), as written.
Span DefinitionNameSpan(std::string_view line, std::string_view name) {
  const std::string code = CodeOf(line);
  const std::string folded = Folded(code);
  const std::string key = Folded(name);
  // Returns the first whole-word, case-ignoring match not preceded by '.'. This skips a return
  // type equal to the name, as in "Procedure.s s()". {0,0} means the name was not found.
  for (std::size_t at = folded.find(key); at != std::string::npos; at = folded.find(key, at + 1)) {
    const std::size_t end = at + key.size();
    if (at > 0 && IsNameChar(code[at - 1])) continue;
    if (end < code.size() && IsNameChar(code[end])) continue;
    if (at > 0 && code[at - 1] == '.') continue;  // the return type, "Procedure.Name"
    return Span{at, end};
  }
  return Span{0, 0};
}

class SnapshotBuilder {
 public:
  SnapshotBuilder(const AnalysisInput& input, ScanControl& control)
      : input_(input), control_(control) {}

  // The order of steps below matters. IndexDeclares must precede AddProcedures, which looks
  // Declares up. Procedures must exist before calls, addresses and Declares can point at them.
  // Macros must precede AddCalls for its macro test. Findings about references come after every
  // reference is added.
  std::optional<ProgramSnapshot> Build() {
    std::string mainFile = input_.MainFile;
    // When mainFile names a project, its main source file is analysed instead.
    if (const auto source = ProjectMainSource(mainFile)) mainFile = *source;
    snapshot_.MainFile = CanonicalPath(mainFile);
    SourceCollection collection = CollectSources(mainFile, input_.PureBasicHome, true);
    set_ = std::move(collection.Set);
    // Texts are attached to the entries before the graph is built, so unsaved editor text is what
    // the graph reads.
    LoadTexts();
    std::optional<CallGraph> graph;
    {
      // The graph is built from a copy, so whatever BuildCallGraph does to its argument leaves
      // set_, and the entry indices used below, unchanged.
      SourceSet copy = set_;
      graph = BuildCallGraph(copy, control_);
    }
    // No graph means no snapshot at all; nothing partial is returned.
    if (!graph) return std::nullopt;
    for (const std::string& path : snapshot_.Files) {
      // Each canonical path is indexed and walked once, even when several entries share it.
      const auto index = lineIndexes_.emplace(path, LineIndex(snapshot_.TextOf(path), true)).first;
      walks_.emplace(path, WalkFile(path, index->second));
    }
    AddModules();
    IndexDeclares();
    AddMainCodes();
    AddProcedures(*graph);
    AddMacros();
    AddCalls(*graph);
    AddAddresses();
    AddDeclares();
    AddReferenceFindings();
    AddUnreachable(*graph);
    AddMissingDeclares(MissingDeclares(*graph));
    AddUnreadIncludes(collection);
    return std::move(snapshot_);
  }

 private:
  // Every entry gets its text: the unsaved one when there is one.
  void LoadTexts() {
    // A file included more than once yields several entries with one canonical path. byPath makes
    // all of them share one text, read once, and lists the path once in Files, in first-seen
    // order.
    std::unordered_map<std::string, SharedText> byPath;
    canonical_.resize(set_.size());
    for (std::size_t k = 0; k < set_.size(); ++k) {
      SourceFileEntry& entry = set_[k];
      canonical_[k] = CanonicalPath(entry.Path);
      const std::string& path = canonical_[k];
      auto known = byPath.find(path);
      if (known == byPath.end()) {
        SharedText text;
        // Overrides are looked up by canonical path and win over both the entry's own text and the
        // disk.
        const auto unsaved = input_.Overrides.find(path);
        if (unsaved != input_.Overrides.end()) {
          text = TextOfString(unsaved->second);
        } else {
          text = entry.Text ? entry.Text : ReadFileText(entry.Path);
        }
        known = byPath.emplace(path, text).first;
        snapshot_.Files.push_back(path);
        snapshot_.Texts[path] = text;
      }
      entry.Text = known->second;
    }
  }

  const std::string& PathOfEntry(std::size_t entry) const { return canonical_[entry]; }

  // Indexes are made on demand for paths not walked in Build. Lines are 1-based, and a line below
  // 1 gives an empty view.
  std::string_view LineOf(const std::string& path, std::int64_t line) {
    auto index = lineIndexes_.find(path);
    if (index == lineIndexes_.end()) {
      index = lineIndexes_.emplace(path, LineIndex(snapshot_.TextOf(path), true)).first;
    }
    if (line < 1) return {};
    return index->second.Line(static_cast<std::size_t>(line - 1));
  }

  void AddModules() {
    for (const std::string& path : snapshot_.Files) {
      for (const ModuleBlock& block : walks_[path].Blocks) {
        snapshot_.Modules.push_back(block);
      }
    }
  }

  void AddMainCodes() {
    for (const std::string& path : snapshot_.Files) {
      AnalysisSymbol main;
      main.Name = "main code";
      main.DisplayName = "main code";
      main.Kind = SymbolKind::kMainCode;
      main.Path = path;
      main.Line = 1;
      main.EndLine = std::max<std::int64_t>(1, walks_[path].LineCount);
      main.DefinitionText = "main code of " + std::string(FileNamePart(path));
      mainCodeOf_[path] = Add(std::move(main));
    }
  }

  // A SymbolId is the symbol's index in Symbols. Symbols are only appended, so ids stay valid.
  SymbolId Add(AnalysisSymbol symbol) {
    snapshot_.Symbols.push_back(std::move(symbol));
    return static_cast<SymbolId>(snapshot_.Symbols.size() - 1);
  }

  // The Declare of a procedure: in the DeclareModule block of its module
  // (public), in its own Module block, or in the main code.
  const DeclareLine* FindDeclare(const std::string& name, const std::string& module,
                                 bool wantPublic, std::string& path) {
    // A procedure outside modules matches only Declares outside any block. A module procedure
    // matches Declares in a block of the same name, compared ignoring case, whose public flag
    // equals wantPublic. The first match in Files order, then line order, wins, and path is set
    // only then.
    const auto named = declaresNamed_.find(Folded(name));
    if (named == declaresNamed_.end()) return nullptr;
    for (const auto& [file, d] : named->second) {
      const FileWalk& walk = walks_[*file];
      const ModuleBlock* block = d->Block == kNoBlock ? nullptr : &walk.Blocks[d->Block];
      const bool matches = module.empty()
                               ? block == nullptr
                               : block != nullptr && EqualsIgnoreAsciiCase(block->Name, module) &&
                                     block->Public == wantPublic;
      if (matches) {
        path = *file;
        return d;
      }
    }
    return nullptr;
  }

  // The stored pointers point into snapshot_.Files and into the walks, so neither may change after
  // this call.
  void IndexDeclares() {
    for (const std::string& file : snapshot_.Files) {
      for (const DeclareLine& d : walks_[file].Declares) {
        declaresNamed_[Folded(d.Name)].emplace_back(&file, &d);
      }
    }
  }

  void AddProcedures(const CallGraph& graph) {
    // Node indices start at 1 here, and symbolOfNode_ keeps 0 for index 0.
    const Reachability reach(graph);
    symbolOfNode_.assign(graph.Nodes().size(), 0);
    for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
      const GraphNode& node = graph.Nodes()[n];
      AnalysisSymbol s;
      const std::string_view text = ProcedureTextOfDefinitionLine(node.DefinitionLine);
      // The name is the text before the first '(' with trailing blanks cut, so text "Foo (x.i)"
      // gives "Foo".
      s.Name = std::string(TrimTrailingBlanks(text.substr(0, text.find('('))));
      s.Path = PathOfEntry(node.Entry);
      s.Line = node.Line;
      const FileWalk& walk = walks_[s.Path];
      const auto end = walk.ProcedureEnds.find(node.Line);
      // Without a recorded end, the procedure is taken to end on its own line.
      s.EndLine = end != walk.ProcedureEnds.end() ? end->second : node.Line;
      s.NameSpan = DefinitionNameSpan(LineOf(s.Path, s.Line), s.Name);
      s.DefinitionText = node.DefinitionLine;
      s.Unreachable = !reach.Reachable(n);
      // Only a private Module block gives a module name. A procedure inside a DeclareModule block
      // counts as main code here.
      if (const ModuleBlock* block = BlockAt(walk, node.Line); block != nullptr && !block->Public) {
        s.Module = block->Name;
      }
      s.DisplayName = s.Module.empty() ? s.Name : s.Module + "::" + s.Name;
      std::string declarePath;
      const DeclareLine* declare = nullptr;
      // A module procedure is public when a Declare for it exists in the DeclareModule block of
      // its module, and private otherwise. In that case a Declare in its own Module block is still
      // looked up, for its position only.
      if (s.Module.empty()) {
        s.Scope = SymbolScope::kMain;
        declare = FindDeclare(s.Name, "", false, declarePath);
      } else {
        declare = FindDeclare(s.Name, s.Module, true, declarePath);
        s.Scope = declare != nullptr ? SymbolScope::kPublic : SymbolScope::kPrivate;
        if (declare == nullptr) declare = FindDeclare(s.Name, s.Module, false, declarePath);
      }
      if (declare != nullptr) {
        s.DeclareLine = declare->Line;
        s.DeclarePath = declarePath;
        s.DeclareSpan = declare->Where;
      }
      const std::int64_t line = s.Line;
      const std::string path = s.Path;
      // The id is taken before Add because Add returns exactly the current size of Symbols.
      proceduresNamed_[Folded(s.Name)].push_back(static_cast<SymbolId>(snapshot_.Symbols.size()));
      symbolOfNode_[n] = Add(std::move(s));
      // Start line to symbol, per file. FromOf uses it to find the procedure enclosing a line, and
      // a second procedure on the same line keeps the first one's entry.
      procedureAt_[path].emplace(line, symbolOfNode_[n]);
    }
  }

  void AddMacros() {
    for (const std::string& path : snapshot_.Files) {
      const FileWalk& walk = walks_[path];
      for (const MacroDefinition& m : walk.Macros) {
        AnalysisSymbol s;
        s.Name = m.Name;
        s.Kind = SymbolKind::kMacro;
        s.Path = path;
        s.Line = m.Line;
        s.EndLine = m.EndLine;
        s.NameSpan = m.Where;
        s.DefinitionText = m.Text;
        if (m.Block != kNoBlock) {
          const ModuleBlock& block = walk.Blocks[m.Block];
          s.Module = block.Name;
          // A macro gets a scope only inside a block: public in a DeclareModule block, private in
          // a Module block.
          s.Scope = block.Public ? SymbolScope::kPublic : SymbolScope::kPrivate;
        }
        s.DisplayName = s.Module.empty() ? s.Name : s.Module + "::" + s.Name;
        Add(std::move(s));
      }
    }
  }

  // The candidates a use can mean, narrowed by what the line walk knows of
  // modules.
  std::vector<SymbolId> Narrow(const std::vector<SymbolId>& candidates, const std::string& path,
                               std::int64_t line, const std::string& qualifier) {
    // Module names are compared ignoring case. An empty module name keeps the candidates with no
    // module.
    const auto inModule = [&](const std::string& module) {
      std::vector<SymbolId> kept;
      for (const SymbolId c : candidates) {
        if (EqualsIgnoreAsciiCase(snapshot_.Symbols[c].Module, module)) kept.push_back(c);
      }
      return kept;
    };
    // A qualifier keeps only that module's candidates and may leave none, which later reads as
    // unresolved.
    if (!qualifier.empty()) return inModule(qualifier);
    const ModuleBlock* block = BlockAt(walks_[path], line);
    // An unqualified use prefers its own module, or main code outside blocks, and falls back to
    // every candidate when none match. So in main code, a name defined only in Module M still
    // resolves to M's procedure.
    std::vector<SymbolId> own = inModule(block != nullptr ? block->Name : std::string());
    return own.empty() ? candidates : own;
  }

  // Returns a copy of the list, which is empty for an unknown name.
  std::vector<SymbolId> ProceduresNamed(const std::string& name) const {
    const auto found = proceduresNamed_.find(Folded(name));
    return found == proceduresNamed_.end() ? std::vector<SymbolId>() : found->second;
  }

  // Scans every symbol each time. An empty module matches macros outside all blocks.
  bool ModuleHasMacro(const std::string& module, const std::string& name) const {
    return std::any_of(
        snapshot_.Symbols.begin(), snapshot_.Symbols.end(), [&](const AnalysisSymbol& s) {
          return s.Kind == SymbolKind::kMacro && EqualsIgnoreAsciiCase(s.Module, module) &&
                 EqualsIgnoreAsciiCase(s.Name, name);
        });
  }

  SymbolId FromOf(const std::string& path, std::int64_t line) {
    const auto file = procedureAt_.find(path);
    if (file != procedureAt_.end()) {
      auto after = file->second.upper_bound(line);
      if (after != file->second.begin()) {
        const SymbolId s = std::prev(after)->second;
        if (line <= snapshot_.Symbols[s].EndLine) return s;
      }
    }
    return mainCodeOf_[path];
  }

  // No target is unresolved, one is resolved, and two or more are ambiguous.
  static Outcome OutcomeOf(const std::vector<SymbolId>& targets) {
    if (targets.empty()) return Outcome::kUnresolved;
    return targets.size() == 1 ? Outcome::kResolved : Outcome::kAmbiguous;
  }

  void AddCalls(const CallGraph& graph) {
    // One graph call per line and name; a line may use the name twice.
    for (const GraphCall& call : graph.Calls()) {
      const std::string& path = PathOfEntry(call.Entry);
      std::vector<SymbolId> candidates;
      // call.Name indexes the graph's definitions, so every node defining that name is a
      // candidate. The spelling written in the first candidate's definition names the reference.
      for (const NodeId n : graph.Definitions()[call.Name]) {
        candidates.push_back(symbolOfNode_[n]);
      }
      if (candidates.empty()) continue;
      const std::string& name = snapshot_.Symbols[candidates.front()].Name;
      const SymbolId from =
          call.From == kMainCodeNode ? mainCodeOf_[path] : symbolOfNode_[call.From];
      const std::string code = CodeOf(LineOf(path, call.Line));
      std::vector<NameUse> uses = CallUses(code, name);
      // When the name with "(" cannot be found in the line's code, one zero-width reference is
      // still made at the line's first non-blank column, so the graph's call is not lost.
      if (uses.empty()) {
        const std::size_t indent = code.size() - TrimLeadingBlanks(code).size();
        uses.push_back(NameUse{Span{indent, indent}, {}});
      }
      for (const NameUse& use : uses) {
        AnalysisReference r;
        r.From = from;
        r.Path = path;
        r.Line = call.Line;
        r.Where = use.Where;
        r.Kind = ReferenceKind::kCall;
        // Each use on the line is narrowed by its own qualifier, so "A::F()" and "B::F()" on one
        // line may resolve differently.
        r.Targets = Narrow(candidates, path, call.Line, use.Qualifier);
        // M::Name of a macro of M: not a call of the procedure Name.
        if (r.Targets.empty() && ModuleHasMacro(use.Qualifier, name)) continue;
        r.Result = OutcomeOf(r.Targets);
        r.Written = use.Qualifier.empty() ? name : use.Qualifier + "::" + name;
        snapshot_.References.push_back(std::move(r));
      }
    }
  }

  void AddAddresses() {
    for (const std::string& path : snapshot_.Files) {
      for (const AddressUse& a : walks_[path].Addresses) {
        // Only names defined as procedures become address references.
        const std::vector<SymbolId> candidates = ProceduresNamed(a.Name);
        if (candidates.empty()) continue;  // the address of a variable or a label
        AnalysisReference r;
        // The walk knows no graph node, so the using procedure is found from the line's position.
        r.From = FromOf(path, a.Line);
        r.Path = path;
        r.Line = a.Line;
        r.Where = a.Use.Where;
        r.Kind = ReferenceKind::kAddress;
        r.Targets = Narrow(candidates, path, a.Line, a.Use.Qualifier);
        r.Result = OutcomeOf(r.Targets);
        r.Written = a.Use.Qualifier.empty() ? a.Name : a.Use.Qualifier + "::" + a.Name;
        snapshot_.References.push_back(std::move(r));
      }
    }
  }

  // A Declare targets only procedures whose module equals its block's name exactly, ignoring case,
  // with no fallback as in Narrow. A Declare outside blocks thus targets only procedures without a
  // module. A Declare with no matching procedure is still kept, as unresolved.
  void AddDeclares() {
    for (const std::string& path : snapshot_.Files) {
      const FileWalk& walk = walks_[path];
      for (const DeclareLine& d : walk.Declares) {
        const std::vector<SymbolId> candidates = ProceduresNamed(d.Name);
        const std::string module = d.Block == kNoBlock ? std::string() : walk.Blocks[d.Block].Name;
        AnalysisReference r;
        r.From = FromOf(path, d.Line);
        r.Path = path;
        r.Line = d.Line;
        r.Where = d.Where;
        r.Kind = ReferenceKind::kDeclare;
        for (const SymbolId c : candidates) {
          if (EqualsIgnoreAsciiCase(snapshot_.Symbols[c].Module, module)) r.Targets.push_back(c);
        }
        r.Result = OutcomeOf(r.Targets);
        r.Written = d.Name;
        snapshot_.References.push_back(std::move(r));
      }
    }
  }

  void AddReferenceFindings() {
    for (const AnalysisReference& r : snapshot_.References) {
      // Declare references never produce findings here, and neither do resolved ones.
      if (r.Kind == ReferenceKind::kDeclare || r.Result == Outcome::kResolved) continue;
      AnalysisFinding f;
      f.Path = r.Path;
      f.Line = r.Line;
      f.Where = r.Where;
      if (r.Result == Outcome::kAmbiguous) {
        f.Kind = FindingKind::kAmbiguous;
        f.Message = ToDisplay(r.Written) + " is ambiguous:";
        // The message lists each target as "Name (file:line)", comma-separated, in candidate
        // order.
        for (std::size_t k = 0; k < r.Targets.size(); ++k) {
          const AnalysisSymbol& t = snapshot_.Symbols[r.Targets[k]];
          f.Message += (k == 0 ? " " : ", ") + ToDisplay(t.DisplayName) + " (" +
                       ToDisplay(std::string(FileNamePart(t.Path))) + ":" + std::to_string(t.Line) +
                       ")";
        }
      } else {
        // Calls and addresses reach here only with at least one candidate, and an unqualified use
        // falls back to all candidates, so only qualified uses end unresolved. The module named is
        // the text before "::": "M::Foo" gives "M".
        f.Kind = FindingKind::kUnresolved;
        f.Message = ToDisplay(r.Written) + " is not resolved: no such procedure in module " +
                    ToDisplay(r.Written.substr(0, r.Written.find("::")));
      }
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddUnreachable(const CallGraph& graph) {
    // Reachability is built again from the same graph, so its answers match those behind each
    // symbol's Unreachable flag.
    const Reachability reach(graph);
    for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
      if (reach.Reachable(n)) continue;
      const AnalysisSymbol& s = snapshot_.Symbols[symbolOfNode_[n]];
      AnalysisFinding f;
      f.Kind = FindingKind::kUnreachable;
      f.Path = s.Path;
      f.Line = s.Line;
      f.Where = s.NameSpan;
      f.Message =
          ToDisplay(s.DisplayName) + " is unreachable: " + UnreachableReason(graph, reach, n);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  // The line a declaration goes above: the top-level statement that holds
  // the call (the definition of the procedure it stands in, or the first
  // line of a statement continued over several lines).
  std::int64_t StatementStart(const std::string& path, std::int64_t line) {
    // For a call inside a procedure, the Declare goes above that procedure's definition line.
    const SymbolId from = FromOf(path, line);
    const AnalysisSymbol& item = snapshot_.Symbols[from];
    if (item.Kind == SymbolKind::kProcedure) return item.Line;
    while (line > 1) {
      const std::string previous(TrimTrailingBlanks(CodeOf(LineOf(path, line - 1))));
      const bool continued =
          !previous.empty() &&
          (previous.back() == ',' || previous.back() == '+' || previous.back() == '|' || [&] {
            const std::string folded = Folded(previous);
            for (const char* op : {" and", " or", " xor"}) {
              const std::string o = op;
              if (folded.size() >= o.size() &&
                  folded.compare(folded.size() - o.size(), o.size(), o) == 0)
                return true;
            }
            return false;
          }());
      if (!continued) break;
      --line;
    }
    return line;
  }

  // The procedures "All Proc-Calls" marks red (called before their
  // definition, no Declare before that call), from the graph's calls and
  // the walk's Declare lines rather than a scan of their own: the earliest
  // call of each name and its earliest Declare, in compile order.
  DeclareList MissingDeclares(const CallGraph& graph) {
    using Position = CompileOrder::Position;
    // Positions are compared in compile order, which follows the order in which entries are
    // included rather than file order.
    const CompileOrder order(set_);
    const std::size_t names = graph.Definitions().size();
    std::vector<std::optional<Position>> earliestCall(names);
    std::vector<std::pair<std::size_t, std::int64_t>> firstCall(names);
    std::vector<std::optional<Position>> earliestDeclare(names);
    // For each defined name, the earliest call in compile order is kept, along with its entry and
    // line for the finding.
    for (const GraphCall& call : graph.Calls()) {
      const Position at = order.At(call.Entry, call.Line);
      std::optional<Position>& earliest = earliestCall[call.Name];
      if (!earliest || order.Before(at, *earliest)) {
        earliest = at;
        firstCall[call.Name] = {call.Entry, call.Line};
      }
    }
    std::unordered_map<std::string, std::uint32_t> nameIndex;
    // Folded names map to definition indices, using the spelling of each name's first node.
    for (std::uint32_t k = 0; k < names; ++k) {
      const std::vector<NodeId>& nodes = graph.Definitions()[k];
      if (!nodes.empty()) {
        nameIndex.emplace(Folded(snapshot_.Symbols[symbolOfNode_[nodes[0]]].Name), k);
      }
    }
    std::unordered_map<std::string, std::vector<std::size_t>> entriesOf;
    for (std::size_t e = 0; e < set_.size(); ++e) entriesOf[PathOfEntry(e)].push_back(e);
    for (const auto& [name, lines] : declaresNamed_) {
      const auto k = nameIndex.find(name);
      if (k == nameIndex.end()) continue;
      for (const auto& [file, declare] : lines) {
        // A file included at several places has several entries, so each Declare line is placed at
        // every entry and the earliest position is kept.
        for (const std::size_t e : entriesOf[*file]) {
          const Position at = order.At(e, declare->Line);
          std::optional<Position>& earliest = earliestDeclare[k->second];
          if (!earliest || order.Before(at, *earliest)) earliest = at;
        }
      }
    }
    DeclareList declares;
    for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
      const GraphNode& node = graph.Nodes()[n];
      // Runtime Procedure definitions are not on the "Procedures" page.
      if (StartsWith(node.DefinitionLine, "Runtime")) continue;
      const SymbolId symbol = symbolOfNode_[n];
      const auto k = nameIndex.find(Folded(snapshot_.Symbols[symbol].Name));
      if (k == nameIndex.end()) continue;
      const std::optional<Position>& call = earliestCall[k->second];
      // A definition is listed only when the name's earliest call comes strictly before it. The
      // check uses that name's earliest call, not one tied to this particular definition.
      if (!call || !order.Before(*call, order.At(node.Entry, node.Line))) continue;
      const std::optional<Position>& declare = earliestDeclare[k->second];
      // A Declare anywhere before that earliest call is enough to leave the definition off the
      // list.
      if (declare && order.Before(*declare, *call)) continue;
      declares.push_back(DeclareEntry{node.DefinitionLine, std::string(FileNamePart(node.Path)),
                                      node.Entry, node.Line, firstCall[k->second].first,
                                      firstCall[k->second].second});
    }
    return declares;
  }

  void AddMissingDeclares(const DeclareList& declares) {
    for (const DeclareEntry& declare : declares) {
      // Entries out of range, and definitions with no procedure symbol at their line, are skipped.
      if (declare.Entry >= set_.size() || declare.FirstCallEntry >= set_.size()) continue;
      const std::string& definitionPath = PathOfEntry(declare.Entry);
      const std::string& callPath = PathOfEntry(declare.FirstCallEntry);
      const auto file = procedureAt_.find(definitionPath);
      if (file == procedureAt_.end()) continue;
      const auto at = file->second.find(declare.Line);
      if (at == file->second.end()) continue;
      const SymbolId* procedure = &at->second;
      const AnalysisSymbol& s = snapshot_.Symbols[*procedure];
      AnalysisFinding f;
      f.Kind = FindingKind::kMissingDeclare;
      // The finding sits at the earliest call, spanning the name's first use there, or {0,0} when
      // the line shows none.
      f.Path = callPath;
      f.Line = declare.FirstCallLine;
      const std::vector<NameUse> uses = CallUses(CodeOf(LineOf(callPath, f.Line)), s.Name);
      f.Where = uses.empty() ? Span{0, 0} : uses.front().Where;
      const std::string declaration = DeclarationOf(declare.DefinitionLine);
      f.Message = ToDisplay(s.DisplayName) + "() is called before its definition (" +
                  ToDisplay(std::string(FileNamePart(s.Path))) + ":" + std::to_string(s.Line) +
                  ") without a Declare: add \"" + ToDisplay(declaration) + "\"";
      TextInsertion fix;
      const ModuleBlock* block = nullptr;
      // For a private procedure, the last private block in the file that contains its line is
      // chosen.
      if (s.Scope == SymbolScope::kPrivate) {
        for (const ModuleBlock& b : walks_[s.Path].Blocks) {
          if (!b.Public && s.Line > b.Line && s.Line < b.EndLine) block = &b;
        }
      }
      if (block != nullptr) {
        fix.Path = block->Path;
        fix.BeforeLine = block->Line + 1;
        const std::string_view line = LineOf(fix.Path, block->Line);
        fix.Text = std::string(line.substr(0, line.size() - TrimLeadingBlanks(line).size())) +
                   "  " + declaration + "\n";
      } else {
        // Otherwise the Declare goes above the statement holding the first call, with that line's
        // indentation.
        fix.Path = callPath;
        fix.BeforeLine = StatementStart(callPath, f.Line);
        const std::string_view line = LineOf(fix.Path, fix.BeforeLine);
        fix.Text = std::string(line.substr(0, line.size() - TrimLeadingBlanks(line).size())) +
                   declaration + "\n";
      }
      f.Fix = std::move(fix);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  void AddUnreadIncludes(const SourceCollection& collection) {
    for (const IncludeRecord& record : collection.Includes) {
      // Only missing includes with a known line and a valid entry are reported.
      if (!record.Missing || record.Line <= 0 || record.Entry >= set_.size()) continue;
      // The include statement stands in the parent entry's file, so the finding goes there.
      const std::size_t including = set_[record.Entry].Parent;
      if (including >= set_.size()) continue;
      AnalysisFinding f;
      f.Kind = FindingKind::kIncludeNotRead;
      f.Path = PathOfEntry(including);
      f.Line = record.Line;
      const std::string_view line = LineOf(f.Path, f.Line);
      const std::size_t at = line.find(record.Statement);
      // The span covers the statement text when it appears on the line, and the whole line when it
      // does not.
      f.Where = at == std::string_view::npos ? Span{0, line.size()}
                                             : Span{at, at + record.Statement.size()};
      f.Message =
          "include not read: " + ToDisplay(record.Statement) + ": " + ToDisplay(record.NotRead);
      snapshot_.Findings.push_back(std::move(f));
    }
  }

  const AnalysisInput& input_;
  ScanControl& control_;
  ProgramSnapshot snapshot_;
  SourceSet set_;
  // Indexed like set_, and holding each entry's canonical path.
  std::vector<std::string> canonical_;  // per entry
  // Keyed by canonical path. Filled once in Build and read-only after that, since IndexDeclares
  // keeps pointers into it.
  std::unordered_map<std::string, FileWalk> walks_;
  std::unordered_map<std::string, LineIndex> lineIndexes_;
  std::unordered_map<std::string, SymbolId> mainCodeOf_;
  std::unordered_map<std::string, std::vector<SymbolId>> proceduresNamed_;  // by folded name
  // Declare lines by folded name, in file order.
  std::unordered_map<std::string, std::vector<std::pair<const std::string*, const DeclareLine*>>>
      declaresNamed_;
  // Per file, sorted by start line so FromOf can use upper_bound.
  std::unordered_map<std::string, std::map<std::int64_t, SymbolId>> procedureAt_;
  // Graph node index to SymbolId. Index 0 is left as 0.
  std::vector<SymbolId> symbolOfNode_;
};

}  // namespace

std::optional<ProgramSnapshot> BuildProgramSnapshot(const AnalysisInput& input,
                                                    ScanControl& control) {
  // A builder serves for one Build call only, and a failed graph build comes back as nullopt.
  return SnapshotBuilder(input, control).Build();
}

}  // namespace pbz::lsp
