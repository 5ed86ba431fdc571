// Giving freed heap memory back to the system between the stages of a run.
#pragma once

#include <cstddef>

namespace pbz {

// Below this many bytes of source, a run keeps what it freed: giving it back
// walks every heap, and the pages are faulted in again by the next stage,
// which costs a small program more time than its memory is worth.
inline constexpr std::size_t kGiveBackFromBytes = std::size_t{64} << 20;

// Returns the heap's free pages to the system after a stage that read
// programBytes of source, when that is at least kGiveBackFromBytes.
void GiveBackFreedMemory(std::size_t programBytes);

}  // namespace pbz
