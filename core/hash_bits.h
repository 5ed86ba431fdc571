// A bitmap of 64-bit hashes that turns most absent ones away cheaply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pbz {

// A bit per hash, about 16 bits for each of the names it is made for: most
// lookups of a name that is not there end at one bit, where a large hash
// table would miss the processor's cache. A set bit only says "maybe".
class HashBits {
 public:
  explicit HashBits(std::size_t names = 0) {
    std::size_t words = 64;
    while (words * 64 < names * 16) words *= 2;
    words_.assign(words, 0);
  }
  void Add(std::uint64_t hash) { words_[Word(hash)] |= Bit(hash); }
  bool MayHave(std::uint64_t hash) const { return (words_[Word(hash)] & Bit(hash)) != 0; }

 private:
  std::size_t Word(std::uint64_t hash) const { return (hash >> 6) & (words_.size() - 1); }
  static std::uint64_t Bit(std::uint64_t hash) { return std::uint64_t{1} << (hash & 63); }

  std::vector<std::uint64_t> words_;  // a power of two of them
};

}  // namespace pbz
