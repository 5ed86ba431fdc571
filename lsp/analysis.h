// What the language server asks of the analysis, in the analysis's own
// terms: files by path, lines from 1, columns as byte offsets in the line
// (the first line starting after a byte-order mark). The server converts to
// and from the protocol's positions; nothing here knows of JSON.
//
// A ProgramSnapshot is the analysis of one program at one moment: its
// symbols, its references and its findings. BuildProgramSnapshot fills it
// (lsp/analysis_model.cpp over the program model); LspAnalysis answers
// the queries from it, so another source of symbols and references only has
// to fill a snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/scan_control.h"
#include "lsp/text_position.h"
#include "scan/source_file.h"

namespace pbz::lsp {

// What one program's builds keep for the next (lsp/analysis_model.cpp): the
// files' models, the source collection and the texts it read. A build after
// an edit that leaves every include statement and constant as it was reads
// nothing from disk and models only the edited file.
class AnalysisCache;
std::shared_ptr<AnalysisCache> NewAnalysisCache();
// Files may have changed on disk: the next build collects the sources anew.
void NoteDiskChanged(AnalysisCache& cache);

// The target the program is compiled for, from the client's
// initializationOptions; empty fields are unknown.
struct TargetOptions {
  std::string Os;                    // windows, linux, macos
  std::string Cpu;                   // x86, x64, arm32, arm64
  std::int64_t CompilerVersion = 0;  // 620 for 6.20; 0 unknown
};

struct AnalysisInput {
  std::string MainFile;  // the program's main source
  // Unsaved texts by path (the path as the file is named on disk): they win
  // over the disk's.
  std::map<std::string, std::string> Overrides;
  TargetOptions Target;
  std::string PureBasicHome;  // with a trailing "/"
  // Kept between builds of one program; may be null.
  std::shared_ptr<AnalysisCache> Cache;
};

using SymbolId = std::uint32_t;

enum class SymbolKind { kProcedure, kMacro, kMainCode };
enum class SymbolScope { kMain, kPublic, kPrivate };

// A stretch of one line: byte columns [Begin, End).
struct Span {
  std::size_t Begin = 0;
  std::size_t End = 0;
};

struct AnalysisSymbol {
  std::string Name;         // as written at the definition
  std::string Module;       // empty in the main code
  std::string DisplayName;  // "M::Name" or "Name"; "main code" for a file's main code
  SymbolKind Kind = SymbolKind::kProcedure;
  SymbolScope Scope = SymbolScope::kMain;
  std::string Path;
  std::int64_t Line = 0;  // the definition; 1 for a file's main code
  std::int64_t EndLine = 0;
  Span NameSpan;                 // the name on the definition line
  std::int64_t DeclareLine = 0;  // the public Declare (DeclareModule) or the Declare; 0 none
  std::string DeclarePath;
  Span DeclareSpan;
  std::string DefinitionText;  // the definition line, trimmed, comment cut
  bool Unreachable = false;
};

// The symbols a reference may mean: nearly always one, held without an
// allocation (a large program has a reference per call); every candidate
// of an ambiguous site in a vector.
class TargetList {
 public:
  TargetList() = default;
  TargetList(const std::vector<SymbolId>& ids) {  // NOLINT: a list is assigned from a vector
    for (const SymbolId id : ids) push_back(id);
  }
  void push_back(SymbolId id) {
    if (count_ == 1) many_.push_back(one_);
    if (count_ == 0) {
      one_ = id;
    } else {
      many_.push_back(id);
    }
    ++count_;
  }
  const SymbolId* begin() const { return count_ > 1 ? many_.data() : &one_; }
  const SymbolId* end() const { return begin() + count_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  SymbolId operator[](std::size_t k) const { return begin()[k]; }
  operator std::vector<SymbolId>() const { return {begin(), end()}; }  // NOLINT

 private:
  SymbolId one_ = 0;
  std::uint32_t count_ = 0;
  std::vector<SymbolId> many_;  // all of them, when more than one
};

enum class ReferenceKind { kCall, kAddress, kDeclare };
enum class Outcome { kResolved, kAmbiguous, kUnresolved };

struct AnalysisReference {
  SymbolId From = 0;       // the procedure it stands in, or its file's main code
  std::uint32_t File = 0;  // its file: an index into ProgramSnapshot::Files
  std::int64_t Line = 0;
  Span Where;
  ReferenceKind Kind = ReferenceKind::kCall;
  Outcome Result = Outcome::kResolved;
  TargetList Targets;  // every candidate when ambiguous
  bool ViaMacro = false;
};

enum class FindingKind {
  kUnreachable,
  kMissingDeclare,
  kIncludeNotRead,
  kUnresolved,
  kAmbiguous,
  kDuplicateModule,
  kExpansionCut,
};

struct TextInsertion {
  std::string Path;
  std::int64_t BeforeLine = 0;  // the new text goes before this line (1-based)
  std::string Text;             // whole lines, each ended by "\n"
};

struct AnalysisFinding {
  FindingKind Kind = FindingKind::kUnreachable;
  std::string Path;
  std::int64_t Line = 0;
  Span Where;
  std::string Message;
  std::optional<TextInsertion> Fix;  // "Add Declare"
  // A missing Declare: the procedure, and the procedure or main code its
  // first call stands in. Its message and fix are made when its file's
  // findings are first asked for (Worded then).
  SymbolId Subject = 0;
  SymbolId Within = 0;
  bool Worded = true;
};

// A Module / DeclareModule block of one file, for the document's outline.
struct ModuleBlock {
  std::string Name;
  std::string Path;
  std::int64_t Line = 0;
  std::int64_t EndLine = 0;
  Span NameSpan;
  bool Public = false;  // DeclareModule
};

struct ProgramSnapshot {
  std::string MainFile;
  std::vector<std::string> Files;  // every distinct file of the program, compile order
  std::vector<AnalysisSymbol> Symbols;
  std::vector<AnalysisReference> References;
  std::vector<AnalysisFinding> Findings;
  std::vector<ModuleBlock> Modules;
  // Files that include statements name but that could not be read: the
  // program changes when one appears.
  std::vector<std::string> Absent;
  // The texts the analysis read, by path (nothing for a file it could not
  // read): the server converts positions against exactly these.
  std::unordered_map<std::string, SharedText> Texts;
  // The text of a file as the analysis read it; empty when it has none.
  std::string_view TextOf(const std::string& path) const;
  const std::string& PathOf(const AnalysisReference& r) const { return Files[r.File]; }
};

// Reads and analyses the program; nothing when control stopped it.
std::optional<ProgramSnapshot> BuildProgramSnapshot(const AnalysisInput& input,
                                                    ScanControl& control);

// One caller or callee of the call hierarchy with the sites of the calls.
struct HierarchyCall {
  SymbolId Other = 0;
  // The sites, in the file given by SitesPath: the caller's file for
  // incoming calls, the item's own file for outgoing calls.
  std::string SitesPath;
  std::vector<std::pair<std::int64_t, Span>> Sites;
};

struct DocumentOutline {
  struct Item {
    SymbolId Symbol = 0;
  };
  struct Module {
    std::size_t Block = 0;  // index into ProgramSnapshot::Modules
    std::vector<SymbolId> Members;
  };
  std::vector<Module> Modules;
  std::vector<SymbolId> TopLevel;
};

// The queries of the server over one snapshot.
class LspAnalysis {
 public:
  explicit LspAnalysis(ProgramSnapshot snapshot);
  const ProgramSnapshot& Snapshot() const { return snapshot_; }
  const AnalysisSymbol& Symbol(SymbolId id) const { return snapshot_.Symbols[id]; }

  bool HasFile(const std::string& path) const;
  DocumentOutline Outline(const std::string& path) const;
  // Procedures and macros whose display name holds query (letters A-Z
  // compared without case); at most limit.
  std::vector<SymbolId> WorkspaceSymbols(const std::string& query, std::size_t limit) const;

  // The symbols a position names: a definition's or a Declare's name
  // gives its symbol; a reference its targets. Empty when it names none.
  std::vector<SymbolId> SymbolsAt(const std::string& path, std::int64_t line,
                                  std::size_t column) const;
  // The reference at a position, when one is there.
  const AnalysisReference* ReferenceAt(const std::string& path, std::int64_t line,
                                       std::size_t column) const;
  // Whether a position stands on a Declare line's name.
  bool OnDeclaration(const std::string& path, std::int64_t line, std::size_t column) const;

  // Every resolved reference (calls and addresses) to symbol; with the
  // Declare and the definition when includeDeclaration.
  // A place whose path points into the analysis: a symbol with a million
  // references would copy it a million times.
  struct Place {
    std::string_view Path;
    std::int64_t Line = 0;
    Span Where;
  };
  std::vector<Place> References(SymbolId symbol, bool includeDeclaration) const;

  // The main code of a file: its symbol, when the file is in the program.
  std::optional<SymbolId> MainCodeOf(const std::string& path) const;
  // The procedure defined on a line, when one is.
  std::optional<SymbolId> ProcedureAt(const std::string& path, std::int64_t line) const;
  // The procedure or main code a line lies in.
  std::optional<SymbolId> EnclosingItem(const std::string& path, std::int64_t line) const;

  std::vector<HierarchyCall> IncomingCalls(SymbolId symbol) const;
  std::vector<HierarchyCall> OutgoingCalls(SymbolId symbol) const;
  // The procedures (and main codes) with a resolved call of symbol.
  std::int64_t CallerCount(SymbolId symbol) const;

  // Markdown for the hover over symbol.
  std::string Hover(SymbolId symbol) const;

  // The findings in a file, each worded.
  std::vector<const AnalysisFinding*> Findings(const std::string& path);

 private:
  const std::vector<SymbolId>& SymbolsIn(const std::string& path) const;
  std::string_view LineOf(const std::string& path, std::int64_t line);
  std::int64_t StatementStart(const std::string& path, std::int64_t line, SymbolId within);
  void Word(AnalysisFinding& missingDeclare);

  ProgramSnapshot snapshot_;
  // Symbols and references by path.
  std::unordered_map<std::string, std::vector<SymbolId>> symbolsIn_;
  std::unordered_map<std::string, std::vector<std::size_t>> referencesIn_;
  std::vector<std::vector<std::size_t>> referencesTo_;
  std::vector<std::vector<std::size_t>> referencesFrom_;
  std::unordered_map<std::string, LineIndex> lines_;  // of the files whose findings were worded
};

}  // namespace pbz::lsp
