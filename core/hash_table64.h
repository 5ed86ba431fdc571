// Flat tables keyed by 64-bit hashes of names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pbz {

// Open addressing with linear probing: a lookup reads one or two
// neighbouring slots, where a node-based table follows pointers across the
// heap. On a program of a hundred thousand procedures that is a cache miss
// or two less per name looked up. Key 0 marks a free slot; a real key 0
// lives beside the slots.
template <typename Slot>
class FlatHashSlots {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Room for count keys without growing: a load of at most one half.
  void Reserve(std::size_t count) {
    if (count * 2 <= slots_.size()) return;
    std::size_t capacity = slots_.empty() ? 16 : slots_.size();
    while (capacity < count * 2) capacity *= 2;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    if (old.empty()) return;
    // Moved from just after a free slot on, around: each run of slots is
    // read from its start, so values under one key keep their order.
    std::size_t start = 0;
    while (old[start].Key != 0) ++start;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 1; k <= old.size(); ++k) {
      const Slot& slot = old[(start + k) & (old.size() - 1)];
      if (slot.Key == 0) continue;
      std::size_t i = Home(slot.Key, mask);
      while (slots_[i].Key != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

 protected:
  // The first slot to look at for key, in a table of mask + 1 slots.
  static std::size_t Home(std::uint64_t key, std::size_t mask) {
    // The keys are hashes already; the multiply spreads weak low bits.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
  }
  std::vector<Slot> slots_;  // a power of two of them, or none
  std::size_t size_ = 0;
};

struct HashKeySlot {
  std::uint64_t Key = 0;
};
// A key with its first value inline (most keys have one) and the chain of
// the others in the table's side vectors.
struct HashValueSlot {
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
  std::uint64_t Key = 0;
  std::uint32_t Value = 0;
  std::uint32_t More = kNone;  // the second value's link, into the side vectors
  std::uint32_t Last = kNone;  // the last value's link
};

// A set of 64-bit keys.
class HashSet64 : public FlatHashSlots<HashKeySlot> {
 public:
  // True when key was not in the set.
  bool insert(std::uint64_t key) {
    if (key == 0) {
      if (zero_) return false;
      zero_ = true;
      ++size_;
      return true;
    }
    Reserve(size_ + 1);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(key, mask);
    for (; slots_[i].Key != 0; i = (i + 1) & mask) {
      if (slots_[i].Key == key) return false;
    }
    slots_[i].Key = key;
    ++size_;
    return true;
  }
  std::size_t count(std::uint64_t key) const {
    if (key == 0) return zero_ ? 1 : 0;
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(key, mask); slots_[i].Key != 0; i = (i + 1) & mask) {
      if (slots_[i].Key == key) return 1;
    }
    return 0;
  }
  void merge(const HashSet64& other) {
    Reserve(size_ + other.size_);
    other.ForEach([this](std::uint64_t key) { insert(key); });
  }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    if (zero_) visit(std::uint64_t{0});
    for (const auto& slot : slots_) {
      if (slot.Key != 0) visit(slot.Key);
    }
  }

 private:
  bool zero_ = false;
};

// Values under 64-bit keys, several under one key allowed.
class HashMultiMap64 : public FlatHashSlots<HashValueSlot> {
 public:
  // One slot per distinct key, its values chained in the order added: many
  // values under one key (a name defined in every branch of a long
  // CompilerIf, in thousands of modules) cost no longer probe runs for it
  // or for its neighbours.
  void Add(std::uint64_t key, std::uint32_t value) {
    ++size_;
    if (key == 0) {
      zero_.push_back(value);
      return;
    }
    ReserveKeys(keys_ + 1);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(key, mask);
    while (slots_[i].Key != 0 && slots_[i].Key != key) i = (i + 1) & mask;
    HashValueSlot& slot = slots_[i];
    if (slot.Key == 0) {
      slot = HashValueSlot{key, value, HashValueSlot::kNone, HashValueSlot::kNone};
      ++keys_;
      return;
    }
    const auto link = static_cast<std::uint32_t>(values_.size());
    values_.push_back(value);
    next_.push_back(HashValueSlot::kNone);
    if (slot.Last == HashValueSlot::kNone) {
      slot.More = link;
    } else {
      next_[slot.Last] = link;
    }
    slot.Last = link;
  }
  // Calls visit(value) for each value under key, in the order added.
  template <typename Visit>
  void Find(std::uint64_t key, Visit&& visit) const {
    if (key == 0) {
      for (const std::uint32_t value : zero_) visit(value);
      return;
    }
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(key, mask); slots_[i].Key != 0; i = (i + 1) & mask) {
      if (slots_[i].Key != key) continue;
      visit(slots_[i].Value);
      for (std::uint32_t k = slots_[i].More; k != HashValueSlot::kNone; k = next_[k]) {
        visit(values_[k]);
      }
      return;
    }
  }
  // As Find, until visit returns false.
  template <typename Visit>
  void FindUntil(std::uint64_t key, Visit&& visit) const {
    if (key == 0) {
      for (const std::uint32_t value : zero_) {
        if (!visit(value)) return;
      }
      return;
    }
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(key, mask); slots_[i].Key != 0; i = (i + 1) & mask) {
      if (slots_[i].Key != key) continue;
      if (!visit(slots_[i].Value)) return;
      for (std::uint32_t k = slots_[i].More; k != HashValueSlot::kNone; k = next_[k]) {
        if (!visit(values_[k])) return;
      }
      return;
    }
  }
  // Room for count values without growing (as many keys at most).
  void Reserve(std::size_t count) { ReserveKeys(count); }

 private:
  void ReserveKeys(std::size_t count) { FlatHashSlots<HashValueSlot>::Reserve(count); }
  std::size_t keys_ = 0;
  std::vector<std::uint32_t> values_;  // the second and later values of each key
  std::vector<std::uint32_t> next_;    // per value there, the next one's link
  std::vector<std::uint32_t> zero_;
};

}  // namespace pbz
