// Backing the heap of a large batch run with huge pages.
#pragma once

namespace pbz {

// A batch run that builds large structures (see BuildsLargeHeap) spends much
// of its time faulting in its heap 4 KiB at a time. The C library backs its
// heap with huge pages when its tunable says so, and reads tunables only as
// a program starts: such a run starts itself once more, with the setting
// added to GLIBC_TUNABLES. Returns when the run is not such a run, the
// setting is given already (by the user too: theirs stands), or the start
// fails; then the run goes on as it is.
void RestartWithHugePageHeap(int argc, char** argv);

}  // namespace pbz
