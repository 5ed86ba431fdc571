// Positions as the client counts them (zero-based line, character in
// UTF-16 code units or UTF-8 bytes) against positions as the analysis counts
// them (the line's bytes). A byte-order mark at the start is not a
// character. A line that is not valid UTF-8 is read as ISO-8859-15, one
// character per byte, as the window shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pbz::lsp {

enum class PositionEncoding { kUtf16, kUtf8 };

// The lines of a text with their byte offsets.
class LineIndex {
 public:
  // analysisLines: NUL ends a line too, as the scan reads files; otherwise
  // only LF, CR and CR LF, as the protocol counts lines.
  LineIndex(std::string_view text, bool analysisLines);
  std::size_t LineCount() const { return starts_.size(); }
  // Line k (zero-based) without its line end; empty past the last line.
  std::string_view Line(std::size_t k) const;
  // Offset of line k's first byte in the text; the text's size past the end.
  std::size_t LineStart(std::size_t k) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> ends_;
};

// The byte in line that a client character count points at (clamped to the
// line's end; inside a character, its start).
std::size_t ByteColumn(std::string_view line, std::int64_t character, PositionEncoding encoding);
// The client character count of a byte column of line (clamped likewise).
std::int64_t ClientColumn(std::string_view line, std::size_t byteColumn, PositionEncoding encoding);

// ClientColumn for many positions: the line last asked about is remembered
// (whether it is ASCII, UTF-8 or Latin-9, and how far it was counted), so
// the positions of a line holding thousands of references cost one pass
// over it, not one each.
class ClientColumns {
 public:
  std::int64_t Of(std::string_view line, std::size_t byteColumn, PositionEncoding encoding);

 private:
  const char* line_ = nullptr;
  std::size_t size_ = 0;
  PositionEncoding encoding_ = PositionEncoding::kUtf16;
  bool ascii_ = false;
  bool utf8_ = false;
  std::size_t at_ = 0;  // counted up to this byte
  std::int64_t counted_ = 0;
};

// Offset in text of a client position (line, character); the end of the
// text for a line past its end. Protocol line rules.
std::size_t TextOffset(std::string_view text, std::int64_t line, std::int64_t character,
                       PositionEncoding encoding);

}  // namespace pbz::lsp
