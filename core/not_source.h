// Telling a PureBasic source from a file that only looks like one to a line
// reader: binary data and UTF-16 text hold no statement this program could
// read, yet split into lines they yield garbage names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pbz {

// Why text is not a PureBasic source, or nothing when it may be one:
// "UTF-16 text is not read" when it starts with a UTF-16 byte order mark
// (FF FE or FE FF; tested first, as UTF-16 text is full of NUL bytes),
// "binary data (a NUL byte at offset N)" for the first NUL byte, N from 0.
// A UTF-8 byte order mark and ISO-8859-15 bytes are source as usual.
std::optional<std::string> NotSourceReason(std::string_view text);

}  // namespace pbz
