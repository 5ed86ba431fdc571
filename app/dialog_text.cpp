#include "app/dialog_text.h"

#include <vector>

namespace pbz {

namespace {

// Where each character of text starts.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // A continuation byte (10xxxxxx) belongs to the character before it.
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80 || starts.empty()) {
      starts.push_back(k);
    }
  }
  return starts;
}

}  // namespace

std::string ShortenedMessage(std::string_view text, std::size_t limit) {
  const std::vector<std::size_t> starts = CharacterStarts(text);
  if (starts.size() <= limit || limit == 0) return std::string(text);
  // Three quarters from the start, the rest from the end, one for "…".
  const std::size_t head = (limit - 1) * 3 / 4;
  const std::size_t tail = limit - 1 - head;
  std::string shortened(text.substr(0, starts[head]));
  shortened += "\xE2\x80\xA6";
  shortened += text.substr(starts[starts.size() - tail]);
  return shortened;
}

}  // namespace pbz
