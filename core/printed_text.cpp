/*
 * Decides for each text whether it prints raw or quoted. HasControl looks for a control byte, and
 * PrintedPath and PrintedText pass the text through CQuoted only when it finds one, with TAB
 * counting for paths alone. CUnquoted reads back exactly CQuoted's form and refuses any escape
 * CQuoted never writes. VisibleText first turns the bytes into UTF-8 through ToDisplay, then
 * escapes only line breaks and other control bytes, leaving quotes, backslashes and TAB as they
 * are.
 */
#include "core/printed_text.h"

#include "core/text.h"

namespace pbz {

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// Three octal digits, highest first: ESC (27) gives "\033". A byte's top digit is at most 3.
void AppendOctal(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + ((c >> 6) & 7));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

bool HasControl(std::string_view text, bool tabToo) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c) && (tabToo || c != '\t')) return true;
  }
  return false;
}

std::string CQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (IsControl(c)) {
          AppendOctal(out, c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> CUnquoted(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t k = 0; k < inner.size(); ++k) {
    // A bare quote inside the outer pair is not in CQuoted's form, so the whole text is refused.
    if (inner[k] == '"') return std::nullopt;
    if (inner[k] != '\\') {
      out += inner[k];
      continue;
    }
    // A backslash as the last inner byte has nothing to escape.
    if (++k == inner.size()) return std::nullopt;
    const char e = inner[k];
    if (e == 'n') {
      out += '\n';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == 't') {
      out += '\t';
    } else if (e == '"' || e == '\\') {
      out += e;
    } else if (e >= '0' && e <= '3' && k + 2 < inner.size() && inner[k + 1] >= '0' &&
               inner[k + 1] <= '7' && inner[k + 2] >= '0' && inner[k + 2] <= '7') {
      // The first digit is held to 0-3 so the value fits a byte: "\177" gives 1*64 + 7*8 + 7 =
      // 127.
      out += static_cast<char>((e - '0') * 64 + (inner[k + 1] - '0') * 8 + (inner[k + 2] - '0'));
      k += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string PrintedPath(std::string_view path) {
  return HasControl(path, true) ? CQuoted(path) : std::string(path);
}

std::string PrintedText(std::string_view text) {
  return HasControl(text, false) ? CQuoted(text) : std::string(text);
}

std::string GuardedPath(std::string path) {
  // A path starting with "::" is relative, so "./" in front names the same file.
  if (StartsWith(path, "::")) path.insert(0, "./");
  return path;
}

std::string VisibleText(std::string_view text) {
  std::string shown = ToDisplay(text);
  // Without a control character the converted text is returned with no second pass.
  if (!HasControl(shown, false)) return shown;
  std::string out;
  out.reserve(shown.size() + 8);
  for (const char ch : shown) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (IsControl(c) && ch != '\t') {
      AppendOctal(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace pbz
