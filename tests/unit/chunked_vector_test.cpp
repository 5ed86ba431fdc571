#include "core/chunked_vector.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace pbz {
namespace {

// An element of an awkward size: a chunk does not hold a round number.
struct Item {
  std::uint64_t Index = 0;
  std::uint32_t Check = 0;
  char Pad[60] = {};
};

Item ItemAt(std::uint64_t k) {
  Item item;
  item.Index = k;
  item.Check = static_cast<std::uint32_t>(k * 2654435761u);
  return item;
}

// Whether the page holding address is mapped (mincore fails on a hole).
bool Mapped(const void* address) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
  unsigned char resident = 0;
  return mincore(start, 1, &resident) == 0 || errno != ENOMEM;
}

TEST(ChunkedVector, KeepsEveryElementAcrossChunks) {
  ChunkedVector<Item> items;
  EXPECT_TRUE(items.empty());
  const std::uint64_t count = 100000;  // several chunks of 2 MiB
  for (std::uint64_t k = 0; k < count; ++k) items.push_back(ItemAt(k));
  ASSERT_EQ(items.size(), count);
  for (std::uint64_t k = 0; k < count; ++k) {
    ASSERT_EQ(items[k].Index, k);
    ASSERT_EQ(items[k].Check, ItemAt(k).Check);
  }
  items.clear();
  EXPECT_TRUE(items.empty());
  items.push_back(ItemAt(7));
  EXPECT_EQ(items[0].Index, 7u);
}

// A reader that lets the front go while it reads on: the chunks behind it
// are unmapped, the one it stands in and those after it stay readable, and
// the sequence still grows.
TEST(ChunkedVector, ReleasesOnlyChunksWhollyBehindTheReader) {
  ChunkedVector<Item> items;
  const std::uint64_t count = 100000;
  for (std::uint64_t k = 0; k < count; ++k) items.push_back(ItemAt(k));
  const Item* first = &items[0];
  std::vector<const Item*> chunkStarts;
  for (std::uint64_t k = 1; k < count; ++k) {
    if (&items[k] != &items[k - 1] + 1) chunkStarts.push_back(&items[k]);
  }
  ASSERT_GE(chunkStarts.size(), 2u);
  const std::uint64_t perChunk = kHugePage / sizeof(Item);

  items.ReleaseBefore(perChunk - 1);  // the reader is still in the first chunk
  EXPECT_TRUE(Mapped(first));
  EXPECT_EQ(items[perChunk - 1].Index, perChunk - 1);

  for (std::uint64_t k = 0; k < count; ++k) {
    items.ReleaseBefore(k);
    ASSERT_EQ(items[k].Index, k);
  }
  EXPECT_FALSE(Mapped(first));
  EXPECT_FALSE(Mapped(chunkStarts.front()));
  EXPECT_TRUE(Mapped(&items[count - 1]));

  items.push_back(ItemAt(count));
  EXPECT_EQ(items[count].Index, count);
  EXPECT_EQ(items.size(), count + 1);
}

}  // namespace
}  // namespace pbz
