// The symbols listing of the batch command line: every procedure and macro
// in the text forms, printed as data (paths as their bytes, quoted when
// they hold a control character).
#pragma once

#include <ostream>
#include <string>

#include "model/program_model.h"

namespace pbz {

enum class SymbolListingFormat { kTsv, kJsonl, kCtags };

// One line per symbol: display name, kind, scope, file, line, line of the
// public Declare (empty when none); a sorted tags file for ctags. A tags
// file cannot hold a file name with a control character in any form: that
// file's tags are left out, with one note per file on notes.
std::string SymbolListing(const ProgramModel& model, SymbolListingFormat format,
                          std::ostream& notes);

}  // namespace pbz
