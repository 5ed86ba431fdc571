// Anonymous memory in blocks that the system may back with huge pages.
#pragma once

#include <cstddef>

namespace pbz {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A mapping of its own, starting on a huge page, unmapped with the block: its
// memory goes back to the system at once, with no heap walk and no hole left
// in a heap. Where huge pages are given only on request (the usual setting),
// the block asks for them; it would otherwise be faulted in 4 KiB at a time.
class HugePageBlock {
 public:
  enum class Fill { kOnTouch, kNow };
  // Data() is null when the system refuses the memory.
  HugePageBlock(std::size_t size, Fill fill);
  ~HugePageBlock();
  HugePageBlock(const HugePageBlock&) = delete;
  HugePageBlock& operator=(const HugePageBlock&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace pbz
