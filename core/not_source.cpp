/*
 * Classifies text as not source by a UTF-16 byte order mark or its first NUL byte.
 */
#include "core/not_source.h"

#include <cstring>

namespace pbz {

std::optional<std::string> NotSourceReason(std::string_view text) {
  if (text.size() >= 2 &&
      (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)) {
    return std::string("UTF-16 text is not read");
  }
  // An empty text skips memchr and counts as possible source.
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return std::nullopt;
  const auto offset = static_cast<const char*>(nul) - text.data();
  return "binary data (a NUL byte at offset " + std::to_string(offset) + ")";
}

}  // namespace pbz
