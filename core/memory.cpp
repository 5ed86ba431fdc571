/*
 * Trims glibc's heap for large runs only; other C libraries do nothing here.
 */
#include "core/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pbz {

void GiveBackFreedMemory(std::size_t programBytes) {
#if defined(__GLIBC__)
  if (programBytes >= kGiveBackFromBytes) ::malloc_trim(0);
#else
  (void)programBytes;
#endif
}

}  // namespace pbz
