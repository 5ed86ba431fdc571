// The batch command line: the listings printed instead of shown.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pbz {

// args are the program's arguments without the program name. Returns the
// exit status when they ask for the batch command line (--list, --help,
// --version, or any other word starting with "--"); nullopt when the window
// should start with them as the IDE's tool arguments.
std::optional<int> RunBatchCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                       std::ostream& err);

// Whether args ask for a listing that builds the program model or the
// all-calls listing, or for the language server (which keeps the model):
// large structures made of many small blocks, whose heap is worth backing
// with huge pages. A quick look at the arguments only; a command line with
// a mistake in it may say yes.
bool BuildsLargeHeap(const std::vector<std::string>& args);

}  // namespace pbz
