#include "core/json_text.h"

#include "core/text.h"

namespace pbz {

namespace {

// The two-character escape style writes for ch, or nullptr for none.
const char* ShortEscape(unsigned char ch, const JsonStringStyle& style) {
  switch (ch) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\t':
      return style.ShortTabAndLineEnds ? "\\t" : nullptr;
    case '\n':
      return style.ShortTabAndLineEnds ? "\\n" : nullptr;
    case '\r':
      return style.ShortTabAndLineEnds ? "\\r" : nullptr;
    case '\b':
      return style.ShortBackspaceAndFormFeed ? "\\b" : nullptr;
    case '\f':
      return style.ShortBackspaceAndFormFeed ? "\\f" : nullptr;
    default:
      return nullptr;
  }
}

void AppendEscaped(std::string& out, std::string_view text, const JsonStringStyle& style) {
  static const char kHex[] = "0123456789abcdef";
  // Runs without an escape are appended whole: listings write many strings.
  std::size_t run = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto ch = static_cast<unsigned char>(text[k]);
    // Bytes from 0x20 up other than the quote and backslash stay in the current run; DEL joins it
    // only when the style leaves DEL as is.
    if (ch >= 0x20 && ch != '"' && ch != '\\' && (ch != 0x7F || !style.EscapeDelete)) continue;
    out.append(text.data() + run, k - run);
    // The run restarts after the escaped byte, so that byte is never copied raw.
    run = k + 1;
    if (const char* escape = ShortEscape(ch, style)) {
      out += escape;
    } else {
      out += "\\u00";
      out += kHex[ch >> 4];
      out += kHex[ch & 0x0F];
    }
  }
  // The tail after the last escape, or the whole text when none was needed.
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text, const JsonStringStyle& style) {
  out += '"';
  if (style.ReadInvalidUtf8AsLatin9 && !IsValidUtf8(text)) {
    AppendEscaped(out, ToDisplay(text), style);
  } else {
    AppendEscaped(out, text, style);
  }
  out += '"';
}

}  // namespace pbz
