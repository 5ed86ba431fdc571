// What a message box says, kept to a size a screen can show: a word the
// user started the tool on may be thousands of characters long.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pbz {

// The most characters a message box shows.
inline constexpr std::size_t kMessageCharacters = 200;

// text (UTF-8) when it has at most limit characters; else its first
// characters, "…" and its last ones, limit characters in all, so that the
// end of the message ("' not found!") still shows. Characters are counted,
// never split; bytes that are no UTF-8 count one each.
std::string ShortenedMessage(std::string_view text, std::size_t limit = kMessageCharacters);

}  // namespace pbz
