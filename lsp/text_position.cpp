#include "lsp/text_position.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "scan/source_file.h"

namespace pbz::lsp {

namespace {

// Bytes of the UTF-8 sequence led by c (1 for a stray continuation byte).
std::size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Client units of one character: the UTF-8 sequence at s (valid text), or
// the ISO-8859-15 byte converted.
std::int64_t Units(unsigned char c, bool utf8Line, PositionEncoding encoding) {
  if (utf8Line) {
    if (encoding == PositionEncoding::kUtf8) return static_cast<std::int64_t>(SequenceLength(c));
    return c >= 0xF0 ? 2 : 1;
  }
  if (encoding == PositionEncoding::kUtf16) return 1;
  // ISO-8859-15 in UTF-8: ASCII one byte, the euro sign (0xA4) three, the
  // rest two.
  if (c < 0x80) return 1;
  return c == 0xA4 ? 3 : 2;
}

}  // namespace

LineIndex::LineIndex(std::string_view text, bool analysisLines) : text_(text) {
  std::size_t pos = FirstLineStart(text);
  const std::size_t n = text.size();
  // An empty text still has one (empty) line for the protocol.
  if (pos >= n) {
    starts_.push_back(pos);
    ends_.push_back(pos);
    return;
  }
  // Most texts end their lines with LF alone: then a fast search for LF
  // finds every end.
  const bool lfOnly = std::memchr(text.data(), '\r', n) == nullptr &&
                      (!analysisLines || std::memchr(text.data(), '\0', n) == nullptr);
  while (pos <= n) {
    std::size_t end = pos;
    if (lfOnly) {
      const void* lf = std::memchr(text.data() + pos, '\n', n - pos);
      end =
          lf == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    } else {
      while (end < n && text[end] != '\n' && text[end] != '\r' &&
             !(analysisLines && text[end] == '\0')) {
        ++end;
      }
    }
    starts_.push_back(pos);
    ends_.push_back(end);
    if (end >= n) break;
    pos = end + 1;
    if (text[end] == '\r' && pos < n && text[pos] == '\n') ++pos;
    // A final line end adds no line for the scan; for the protocol it
    // opens an empty last line.
    if (pos == n && analysisLines) break;
  }
}

std::string_view LineIndex::Line(std::size_t k) const {
  if (k >= starts_.size()) return {};
  return text_.substr(starts_[k], ends_[k] - starts_[k]);
}

std::size_t LineIndex::LineStart(std::size_t k) const {
  return k < starts_.size() ? starts_[k] : text_.size();
}

std::size_t ByteColumn(std::string_view line, std::int64_t character, PositionEncoding encoding) {
  if (character <= 0) return 0;
  const bool utf8Line = IsValidUtf8(line);
  std::size_t at = 0;
  std::int64_t counted = 0;
  while (at < line.size()) {
    const auto c = static_cast<unsigned char>(line[at]);
    const std::int64_t units = Units(c, utf8Line, encoding);
    if (counted + units > character) break;
    counted += units;
    at += utf8Line ? SequenceLength(c) : 1;
  }
  return std::min(at, line.size());
}

std::int64_t ClientColumn(std::string_view line, std::size_t byteColumn,
                          PositionEncoding encoding) {
  const bool utf8Line = IsValidUtf8(line);
  byteColumn = std::min(byteColumn, line.size());
  std::size_t at = 0;
  std::int64_t counted = 0;
  while (at < byteColumn) {
    const auto c = static_cast<unsigned char>(line[at]);
    counted += Units(c, utf8Line, encoding);
    at += utf8Line ? SequenceLength(c) : 1;
  }
  return counted;
}

std::int64_t ClientColumns::Of(std::string_view line, std::size_t byteColumn,
                               PositionEncoding encoding) {
  if (line.data() != line_ || line.size() != size_ || encoding != encoding_) {
    line_ = line.data();
    size_ = line.size();
    encoding_ = encoding;
    ascii_ = std::all_of(line.begin(), line.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    utf8_ = ascii_ || IsValidUtf8(line);
    at_ = 0;
    counted_ = 0;
  }
  byteColumn = std::min(byteColumn, line.size());
  if (ascii_) return static_cast<std::int64_t>(byteColumn);
  if (byteColumn < at_) {
    at_ = 0;
    counted_ = 0;
  }
  while (at_ < byteColumn) {
    const auto c = static_cast<unsigned char>(line[at_]);
    counted_ += Units(c, utf8_, encoding);
    at_ += utf8_ ? SequenceLength(c) : 1;
  }
  return counted_;
}

std::size_t TextOffset(std::string_view text, std::int64_t line, std::int64_t character,
                       PositionEncoding encoding) {
  const LineIndex lines(text, false);
  if (line < 0) return lines.LineStart(0);
  const auto k = static_cast<std::size_t>(line);
  if (k >= lines.LineCount()) return text.size();
  return lines.LineStart(k) + ByteColumn(lines.Line(k), character, encoding);
}

}  // namespace pbz::lsp
