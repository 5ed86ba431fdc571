/*
 * Maps anonymous memory for one HugePageBlock, over-allocating by one huge page and unmapping the
 * slack on both sides so the kept range starts on a huge-page boundary; the destructor unmaps
 * exactly that range.
 */
#include "core/huge_page_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace pbz {

HugePageBlock::HugePageBlock(std::size_t size, Fill fill) {
  // Mapped larger and trimmed, so that the block starts on a huge page.
  const std::size_t mapped = size + kHugePage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  // Example: start 0x1FF000 with size 2 MiB maps 4 MiB up to 0x5FF000; aligned is 0x200000, so
  // 0x1000 before it and a tail of 0x1FF000 are unmapped.
  const std::size_t tail = (start + mapped) - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  data_ = reinterpret_cast<char*>(aligned);
  size_ = size;
  ::madvise(data_, size_, MADV_HUGEPAGE);
  if (fill == Fill::kNow) ::madvise(data_, size_, MADV_POPULATE_WRITE);
}

HugePageBlock::~HugePageBlock() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace pbz
