// Backing the heap of a large batch run with huge pages.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pbz {

// A batch run that builds large structures (see BuildsLargeHeap) spends much
// of its time faulting in its heap 4 KiB at a time. The C library backs its
// heap with huge pages when its tunable says so, and reads tunables only as
// a program starts: such a run starts itself once more, with the setting
// added to GLIBC_TUNABLES. Returns when the run is not such a run, the
// setting is given already (by the user too: theirs stands), or the start
// fails; then the run goes on as it is.
void RestartWithHugePageHeap(int argc, char** argv);

// The GLIBC_TUNABLES a run with these arguments starts itself again with,
// given the variable's value (nullptr when unset); nothing when it goes on
// as it is. The user's settings are kept, and one of theirs is never
// overridden. The language server also keeps a single malloc arena: the
// workers' arenas are not backed by huge pages, and the models the server
// keeps between builds are made on the workers.
std::optional<std::string> HugePageTunables(const char* given,
                                            const std::vector<std::string>& args);

}  // namespace pbz
