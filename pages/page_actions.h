// The listings as the window's actions run them: which page they open or
// relabel, and what they read from the current page. The batch command line
// runs the same listings straight into a printer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calls/all_calls.h"
#include "core/scan_control.h"
#include "pages/page_host.h"
#include "scan/procedures.h"
#include "scan/source_set.h"

namespace pbz {

// The calls lookup: the procedure that word names (or, for an empty word,
// the one the current page's selected row lies in) gets a new "Proc: " page
// listing its calls; the page before it is hidden meanwhile. Returns the
// listing's row count, 0 when it found no calls, was stopped, or no
// procedure was named (then no page opens).
std::int64_t ShowProcedureCalls(const std::string& word, const SourceSet& set, PageHost& pages,
                                ScanControl& control);

// The term search on the current page, relabelled as a "Terms: " page.
void ShowTermSearch(const std::string& term, const SourceSet& set, PageHost& pages,
                    ScanControl& control);

// Opens the "All Procedure-Calls..." page, lists every procedure's calls on
// it and hands a non-empty declaration block to setClipboard.
void ShowAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, PageHost& pages,
                           ScanControl& control, DeclareList& declares,
                           const std::function<void(const std::string&)>& setClipboard);

// The title of the page that ShowSourceFiles opens.
inline constexpr const char* kSourceFilesTitle = "Source files";

// Opens the "Source files" page: what became of every include statement.
void ShowSourceFiles(const std::vector<IncludeRecord>& includes, PageHost& pages);

}  // namespace pbz
