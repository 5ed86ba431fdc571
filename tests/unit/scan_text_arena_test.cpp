// Room for texts from several readers at once: every piece is aligned for
// wide loads, no two overlap, and each stays whole while its holder lives,
// whatever the block it came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "scan/text_arena.h"

namespace pbz {
namespace {

struct Piece {
  char* Room = nullptr;
  std::size_t Size = 0;
  std::shared_ptr<void> Holder;
  char Fill = 0;
};

TEST(TextArena, PiecesFromManyReadersAreAlignedApartAndKept) {
  constexpr unsigned kRounds = 6;
  const struct {
    unsigned Readers;
    std::vector<std::size_t> Sizes;  // asked for in turn by each reader
  } cases[] = {
      {1, {1, 15, 16, 17, 4000, 0}},
      {4, {33000, 70000, 100, 524288, 1}},
      // Larger than a quarter of a block: blocks of their own.
      {2, {600000, 2097152, 12}},
      {8, {200000, 300000}},
  };
  for (const auto& c : cases) {
    std::vector<Piece> pieces;
    {
      TextArena arena;
      std::vector<std::vector<Piece>> perReader(c.Readers);
      std::vector<std::thread> readers;
      for (unsigned r = 0; r < c.Readers; ++r) {
        readers.emplace_back([&, r] {
          for (unsigned round = 0; round < kRounds; ++round) {
            for (const std::size_t size : c.Sizes) {
              Piece piece;
              piece.Size = size;
              piece.Room = arena.Allocate(size, piece.Holder);
              if (!piece.Room) continue;
              piece.Fill = static_cast<char>('a' + (r + round) % 26);
              std::memset(piece.Room, piece.Fill, size);
              perReader[r].push_back(std::move(piece));
            }
          }
        });
      }
      for (std::thread& reader : readers) reader.join();
      for (auto& mine : perReader) {
        for (Piece& piece : mine) pieces.push_back(std::move(piece));
      }
    }  // the arena is gone; the holders keep the pieces
    ASSERT_EQ(pieces.size(), c.Readers * kRounds * c.Sizes.size());
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
      // An empty piece may share its place with the next.
      return a.Room < b.Room || (a.Room == b.Room && a.Size < b.Size);
    });
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& piece = pieces[k];
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.Room) % 16, 0u) << piece.Size;
      if (k + 1 < pieces.size()) {
        EXPECT_LE(piece.Room + piece.Size, pieces[k + 1].Room);
      }
      EXPECT_EQ(std::count(piece.Room, piece.Room + piece.Size, piece.Fill),
                static_cast<std::ptrdiff_t>(piece.Size));
    }
  }
}

}  // namespace
}  // namespace pbz
