// A sequence that grows in separately mapped chunks and lets its front go
// while the rest is still read.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "core/huge_page_block.h"

namespace pbz {

// Grows without copying (no moment holding two copies, as a vector's
// doubling has) in huge-page chunks (one page fault each), and gives back
// whole chunks from the front once the reader is past them
// (ReleaseBefore), so a pass that turns each element into something else
// holds little more than one of the two at a time.
template <typename T>
class ChunkedVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "elements are copied into raw memory and never destroyed");

 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push_back(const T& value) {
    if (size_ == chunks_.size() * kPerChunk) {
      auto chunk = std::make_unique<HugePageBlock>(kHugePage, HugePageBlock::Fill::kOnTouch);
      if (!chunk->Data()) throw std::bad_alloc();
      chunks_.push_back(std::move(chunk));
    }
    ::new (Slot(size_)) T(value);
    ++size_;
  }

  // Only elements at or after the last ReleaseBefore may be read.
  const T& operator[](std::size_t index) const { return *Slot(index); }

  // Unmaps every chunk that holds only elements before index.
  void ReleaseBefore(std::size_t index) {
    for (; released_ < chunks_.size() && (released_ + 1) * kPerChunk <= index; ++released_) {
      chunks_[released_].reset();
    }
  }

  void clear() {
    chunks_.clear();
    size_ = 0;
    released_ = 0;
  }

 private:
  // A constant divisor: finding an element is a multiplication, not a
  // division.
  static constexpr std::size_t kPerChunk = kHugePage / sizeof(T);
  static_assert(kPerChunk > 0, "a chunk holds at least one element");

  T* Slot(std::size_t index) const {
    return reinterpret_cast<T*>(chunks_[index / kPerChunk]->Data()) + index % kPerChunk;
  }

  std::vector<std::unique_ptr<HugePageBlock>> chunks_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // chunks before this one are unmapped
};

}  // namespace pbz
