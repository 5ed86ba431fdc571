// The procedure listing and the procedure index it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/row.h"
#include "core/scan_control.h"
#include "scan/source_set.h"

namespace pbz {

struct ProcedureEntry {
  std::string DefinitionLine;  // indentation removed, cut before its first ";"
  std::string FileName;        // file-name part of the file's Path
  std::int64_t LineNumber = 0;
  std::size_t Source = 0;  // index of the SourceSet entry that holds it
};

using ProcedureIndex = std::vector<ProcedureEntry>;

// Fills the current page with one row per procedure line and rebuilds index.
void ListProcedures(const SourceSet& set, ResultSink& list, ScanControl& control,
                    ProcedureIndex& index);
// The rows alone, for a listing that needs no index.
void ListProcedures(const SourceSet& set, ResultSink& list, ScanControl& control);

}  // namespace pbz
