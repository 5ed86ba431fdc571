// Calls of one procedure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/row.h"
#include "core/scan_control.h"
#include "scan/source_set.h"

namespace pbz {

// The procedure text ("Foo(a, b)") in a text that holds a procedure start
// line somewhere, as the "(in) Function" cell of a row does: what follows the
// first blank after the keyword. Nothing when there is no start line or it
// names nothing.
std::optional<std::string> ProcedureTextInRow(const std::string& text);

// The procedure text of a word as typed into the search box: "Foo",
// "Foo(" and "Foo(a, b)" all name Foo.
std::optional<std::string> ProcedureTextOfWord(const std::string& word);

// Lists every call of the procedure: an empty row before each file's first
// call, then one row per line that calls it, with its enclosing procedure.
// Returns the number of rows written, or 0 when the scan was stopped (Stop
// stays enabled then).
std::int64_t ListProcedureCalls(const std::string& procedureText, const SourceSet& set,
                                ResultSink& list, ScanControl& control);

}  // namespace pbz
