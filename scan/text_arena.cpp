#include "scan/text_arena.h"

namespace pbz {

namespace {

constexpr std::size_t kBlockSize = kHugePage;

}  // namespace

char* TextArena::Allocate(std::size_t size, std::shared_ptr<void>& holder) {
  // Texts start on 16 bytes, which wide loads like.
  const std::size_t rounded = (size + 15) & ~std::size_t{15};
  std::lock_guard<std::mutex> lock(mutex_);
  if (rounded > kBlockSize / 4) {
    // A large file gets a block of its own.
    auto own = std::make_shared<HugePageBlock>((rounded + kHugePage - 1) & ~(kHugePage - 1),
                                               HugePageBlock::Fill::kNow);
    if (!own->Data()) return nullptr;
    holder = own;
    return own->Data();
  }
  if (!current_ || used_ + rounded > current_->Size()) {
    current_ = std::make_shared<HugePageBlock>(kBlockSize, HugePageBlock::Fill::kNow);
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
