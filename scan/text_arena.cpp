#include "scan/text_arena.h"

#include <sys/mman.h>

#include <cstdint>

namespace pbz {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kBlockSize = kHugePage;

}  // namespace

// An anonymous mapping aligned to a huge page, unmapped with the block.
class TextArena::Block {
 public:
  explicit Block(std::size_t size) {
    // Mapped larger and trimmed, so that the block starts on a huge page.
    const std::size_t mapped = size + kHugePage;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::size_t tail = (start + mapped) - (aligned + size);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    data_ = reinterpret_cast<char*>(aligned);
    size_ = size;
    // Where huge pages are given only on request (the usual setting), the
    // block would otherwise be faulted in 4 KiB at a time.
    ::madvise(data_, size_, MADV_HUGEPAGE);
    ::madvise(data_, size_, MADV_POPULATE_WRITE);
  }
  ~Block() {
    if (data_) ::munmap(data_, size_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

char* TextArena::Allocate(std::size_t size, std::shared_ptr<void>& holder) {
  // Texts start on 16 bytes, which wide loads like.
  const std::size_t rounded = (size + 15) & ~std::size_t{15};
  std::lock_guard<std::mutex> lock(mutex_);
  if (rounded > kBlockSize / 4) {
    // A large file gets a block of its own.
    auto own = std::make_shared<Block>((rounded + kHugePage - 1) & ~(kHugePage - 1));
    if (!own->Data()) return nullptr;
    holder = own;
    return own->Data();
  }
  if (!current_ || used_ + rounded > current_->Size()) {
    current_ = std::make_shared<Block>(kBlockSize);
    used_ = 0;
    if (!current_->Data()) {
      current_.reset();
      return nullptr;
    }
  }
  char* room = current_->Data() + used_;
  used_ += rounded;
  holder = current_;
  return room;
}

}  // namespace pbz
