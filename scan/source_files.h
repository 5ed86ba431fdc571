// The "Source files" listing: what became of every include statement.
#pragma once

#include <vector>

#include "core/row.h"
#include "scan/source_set.h"

namespace pbz {

// Row backgrounds: a file that could not be read, and one that was not read
// on purpose (an include cycle, a repeated XIncludeFile).
inline constexpr Rgb kSourceMissingPink{255, 200, 200};
inline constexpr Rgb kSourceSkippedLavender{225, 225, 255};
inline constexpr Rgb kSourceNotCompiledGrey{220, 220, 220};

// One row per record: "Line" the include statement's line (empty for the
// main file), "Calls" the statement, "(in) Function" the path (relative to
// the main file's folder, PathShownFrom; for a file not read, the path tried
// and " (not read: REASON)"), "in File" the including file.
// notCompiled, when given, holds per record a note for a statement in code
// that is not compiled for the chosen target; such a row shows the note in
// "(in) Function", shaded grey.
void ListSourceFiles(const std::vector<IncludeRecord>& includes, ResultSink& list,
                     const std::vector<std::string>* notCompiled = nullptr);

// The end of every page header when includes are missing; empty otherwise.
// UTF-8.
std::string MissingIncludesNotice(std::size_t missing);

}  // namespace pbz
