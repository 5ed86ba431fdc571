#include "core/hash_table64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pbz {
namespace {

// Keys of several shapes: small numbers (all in few home slots before the
// multiply), multiples of a large power of two (equal low bits), random
// ones, and 0, which marks a free slot inside the table.
std::vector<std::uint64_t> Keys() {
  std::vector<std::uint64_t> keys{0};
  for (std::uint64_t k = 1; k <= 3000; ++k) keys.push_back(k);
  for (std::uint64_t k = 1; k <= 3000; ++k) keys.push_back(k << 40);
  std::mt19937_64 random(7);
  for (int k = 0; k < 3000; ++k) keys.push_back(random());
  return keys;
}

TEST(HashSet64, HoldsWhatAReferenceSetHolds) {
  HashSet64 set;
  std::unordered_set<std::uint64_t> reference;
  const std::vector<std::uint64_t> keys = Keys();
  // Every other key, each twice: the second insert finds it.
  for (std::size_t k = 0; k < keys.size(); k += 2) {
    EXPECT_TRUE(set.insert(keys[k])) << keys[k];
    EXPECT_FALSE(set.insert(keys[k])) << keys[k];
    reference.insert(keys[k]);
  }
  EXPECT_EQ(set.size(), reference.size());
  for (const std::uint64_t key : keys) {
    EXPECT_EQ(set.count(key), reference.count(key)) << key;
  }
  std::unordered_set<std::uint64_t> visited;
  set.ForEach([&](std::uint64_t key) { EXPECT_TRUE(visited.insert(key).second) << key; });
  EXPECT_EQ(visited, reference);
}

TEST(HashSet64, MergeAddsTheOtherSetsKeys) {
  HashSet64 a;
  HashSet64 b;
  HashSet64 empty;
  EXPECT_EQ(empty.count(5), 0u);
  EXPECT_EQ(empty.count(0), 0u);
  for (std::uint64_t k = 0; k < 100; ++k) a.insert(k);
  for (std::uint64_t k = 50; k < 300; ++k) b.insert(k);
  a.merge(b);
  a.merge(empty);
  EXPECT_EQ(a.size(), 300u);
  EXPECT_EQ(a.count(0), 1u);
  EXPECT_EQ(a.count(299), 1u);
  EXPECT_EQ(a.count(300), 0u);
}

TEST(HashMultiMap64, FindsEveryValueUnderAKeyInTheOrderAdded) {
  HashMultiMap64 map;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> reference;
  const std::vector<std::uint64_t> keys = Keys();
  std::uint32_t value = 0;
  // Every other key a value; every sixth one two more, added after all the
  // others, so that they land apart from the first.
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < keys.size(); k += pass == 0 ? 2 : 6) {
      map.Add(keys[k], value);
      reference[keys[k]].push_back(value);
      ++value;
    }
  }
  EXPECT_EQ(map.size(), value);
  for (const std::uint64_t key : keys) {
    std::vector<std::uint32_t> found;
    map.Find(key, [&](std::uint32_t v) { found.push_back(v); });
    const auto want = reference.find(key);
    EXPECT_EQ(found, want == reference.end() ? std::vector<std::uint32_t>{} : want->second)
        << key;
  }
}

TEST(HashMultiMap64, KeepsTheOrderOfManyValuesUnderEachKeyAcrossGrowth) {
  // Long runs of slots under one key: some run over the end of the table
  // and goes on at its start when the table grows.
  HashMultiMap64 map;
  std::mt19937_64 random(11);
  std::vector<std::uint64_t> keys(200);
  for (std::uint64_t& key : keys) key = random() | 1;
  std::uint32_t value = 0;
  for (int round = 0; round < 20; ++round) {
    for (const std::uint64_t key : keys) map.Add(key, value++);
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::vector<std::uint32_t> found;
    map.Find(keys[k], [&](std::uint32_t v) { found.push_back(v); });
    std::vector<std::uint32_t> want;
    for (int round = 0; round < 20; ++round) {
      want.push_back(static_cast<std::uint32_t>(round * keys.size() + k));
    }
    EXPECT_EQ(found, want) << k;
  }
}

}  // namespace
}  // namespace pbz
