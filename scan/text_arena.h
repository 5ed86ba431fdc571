// Memory for file texts, in large blocks that the system may back with huge
// pages: holding all the files of a big program then costs a few page faults
// instead of one per 4 KiB page, which on these machines costs more than
// reading the files.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "core/huge_page_block.h"

namespace pbz {

class TextArena {
 public:
  // Room for size bytes. The room stays valid while holder (set here) or
  // any copy of it lives. Nothing when the system refuses the memory.
  // Safe to call from several threads.
  char* Allocate(std::size_t size, std::shared_ptr<void>& holder);

 private:
  std::mutex mutex_;
  std::shared_ptr<HugePageBlock> current_;
  std::size_t used_ = 0;
};

}  // namespace pbz
