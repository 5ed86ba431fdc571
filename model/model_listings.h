// Listings that read only the program model: the references of a
// procedure and every symbol of the program.
#pragma once

#include <string>
#include <vector>

#include "core/row.h"
#include "model/program_model.h"

namespace pbz {

// A row that came through a macro or an import: the term page's declaration
// shade.
inline constexpr Rgb kIndirectReferenceShade{255, 255, 190};

// One row per line with a call or address that resolves to one of symbols,
// in compile order: "Line", the line as written, "Count" empty, the procedure
// it stands in (empty in the main code), the file. After an empty row, the
// sites written with that name that resolved to nothing or to several,
// "Count" saying "unresolved" or "ambiguous: A::X, B::X". name is what the
// user asked for ("Module::Name" or "Name").
void ListReferences(const ProgramModel& model, const std::string& name,
                    const std::vector<SymbolId>& symbols, ResultSink& list);

// Per include record (same order), "not compiled for Linux x64 (CompilerIf
// at FILE line N)" when its statement stands in code that is not compiled
// for the model's target, else empty.
std::vector<std::string> NotCompiledNotes(const ProgramModel& model,
                                          const std::vector<IncludeRecord>& includes);

enum class SymbolFormat { kTsv, kJsonl, kCtags };

// Every procedure and macro, one line each: display name, kind, scope, file,
// line, line of the public Declare (empty when none); a sorted tags file
// for ctags.
std::string SymbolsText(const ProgramModel& model, SymbolFormat format);

}  // namespace pbz
