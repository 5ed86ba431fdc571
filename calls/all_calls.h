// All procedure calls with their counts, and the declaration block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/row.h"
#include "core/scan_control.h"
#include "scan/procedures.h"
#include "scan/source_set.h"

namespace pbz {

struct DeclareEntry {
  std::string DefinitionLine;
  std::string FileName;
  // Where the definition and its first call stand (set entry and line);
  // zero for the file headings of a copied block.
  std::size_t Entry = 0;
  std::int64_t Line = 0;
  std::size_t FirstCallEntry = 0;
  std::int64_t FirstCallLine = 0;
  // A private procedure of a module: its Declare goes inside the module,
  // whose "Module" statement stands in ModuleFile at ModuleLine.
  std::string Module{};
  std::string ModuleFile{};
  std::int64_t ModuleLine = 0;
};
using DeclareList = std::vector<DeclareEntry>;

// Who decides which procedures need a Declare, when the program model does:
// the entry for a procedure that needs one (its first call filled in),
// nothing for one that does not.
using DeclareDecision = std::function<std::optional<DeclareEntry>(const ProcedureEntry&)>;

inline constexpr Rgb kHeaderGrey{220, 220, 220};
inline constexpr Rgb kNeverCalledOrange{255, 185, 0};
inline constexpr Rgb kCalledBeforeRed{220, 0, 0};

// Writes one block per procedure of the index: a header row (the definition,
// with the count of calls written in when the block is done, orange when
// there is none, a red line number when the first call comes before the
// definition without a Declare), a row per calling line and an empty row.
// Rebuilds declares with the procedures that need a declaration. A stop
// leaves the rows so far.
// decide, when given, replaces the page's own reading (by name and line) of
// which procedure is called before its definition.
void ListAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, ResultSink& list,
                           ScanControl& control, DeclareList& declares,
                           const DeclareDecision& decide = {});

// The declaration of a definition line: "Procedure" at its start becomes
// "Declare" ("ProcedureDLL.s Foo()" gives "DeclareDLL.s Foo()").
std::string DeclarationOf(const std::string& definitionLine);

// Sorts declares by file, inserts the file header entries and returns the
// block text; empty (and declares unchanged) when the list is empty. The
// private procedures of modules follow, one group per module in byte order
// of its name, headed by where to paste them.
std::string CopyDeclareBlock(DeclareList& declares);

}  // namespace pbz
