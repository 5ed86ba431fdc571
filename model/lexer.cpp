/*
 * Splits source text into tokens one physical line at a time, each byte classed by a table
 * look-up. PhysicalLine does the scanning. NextLogicalLine joins physical lines while the last
 * token is a continuation, and NextStatement does the same but also stops after each ":". The
 * cursor (pos_, lineStart_, line_), the line count and midLine_ carry over between calls, so a
 * statement cut at a ":" resumes in the same line, where a "!" no longer opens an assembly line.
 * Token texts are views into the lexed text.
 */
#include "model/lexer.h"

#include "core/text.h"

namespace pbz {

namespace {

// Character classes, one table look-up each: the lexer asks for every byte.
enum : std::uint8_t {
  // Bits, so one byte holds every class of a character, and Has tests a byte against any mask of
  // them.
  kLineEnd = 1,
  kNameStart = 2,  // letters, "_", and bytes beyond ASCII
  kNamePart = 4,   // those and digits
  kDigit = 8,
  kHexDigit = 16,
};

struct CharClasses {
  std::uint8_t Of[256] = {};
  constexpr CharClasses() {
    // A NUL byte ends a line just as "\n" and "\r" do.
    Of[static_cast<unsigned char>('\n')] = Of[static_cast<unsigned char>('\r')] = Of[0] = kLineEnd;
    for (int c = 'a'; c <= 'z'; ++c) Of[c] = kNameStart | kNamePart;
    for (int c = 'A'; c <= 'Z'; ++c) Of[c] = kNameStart | kNamePart;
    Of[static_cast<unsigned char>('_')] = kNameStart | kNamePart;
    // Bytes beyond ASCII count as letters: names written with them (in
    // UTF-8 or Latin-9) are read as the listings by name read them.
    for (int c = 0x80; c < 0x100; ++c) Of[c] = kNameStart | kNamePart;
    for (int c = '0'; c <= '9'; ++c) Of[c] = kNamePart | kDigit | kHexDigit;
    // Added with |= after the letters, so "a" to "f" keep their name bits and gain the hex bit.
    for (int c = 'a'; c <= 'f'; ++c) Of[c] |= kHexDigit;
    for (int c = 'A'; c <= 'F'; ++c) Of[c] |= kHexDigit;
  }
};

constexpr CharClasses kClasses;

bool Has(char c, std::uint8_t classes) {
  return (kClasses.Of[static_cast<unsigned char>(c)] & classes) != 0;
}

bool IsLineEndChar(char c) {
  return Has(c, kLineEnd);
}

bool IsHexDigit(char c) {
  return Has(c, kHexDigit);
}

bool IsDigit(char c) {
  return Has(c, kDigit);
}

bool IsNameStart(char c) {
  return Has(c, kNameStart);
}

bool IsNamePart(char c) {
  return Has(c, kNamePart);
}

}  // namespace

Lexer::Lexer(std::string_view text) : text_(text) {
  // A UTF-8 byte order mark is skipped, and setting lineStart_ too keeps the first token's column
  // at 0.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = lineStart_ = 3;
}

bool ContinuesOnNextLine(const std::vector<Token>& tokens) {
  if (tokens.empty()) return false;
  const Token& last = tokens.back();
  if (last.Kind == TokenKind::kComma) return true;
  // Of the operators only "+" and "|" continue a line: "x = a -" ends there.
  if (last.Kind == TokenKind::kOperator) return last.Text == "+" || last.Text == "|";
  if (last.Kind == TokenKind::kName) {
    return EqualsIgnoreAsciiCase(last.Text, "And") || EqualsIgnoreAsciiCase(last.Text, "Or") ||
           EqualsIgnoreAsciiCase(last.Text, "XOr");
  }
  return false;
}

void Lexer::EndLine() {
  const char c = text_[pos_];
  // A "\r\n" pair is one line end, and a lone "\r" is one too.
  if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
  ++lines_;
  ++line_;
  lineStart_ = pos_;
}

bool Lexer::NextLogicalLine(std::vector<Token>& out) {
  out.clear();
  if (pos_ >= text_.size()) return false;
  while (PhysicalLine(out) != Stop::kEnd && ContinuesOnNextLine(out)) {
  }
  return true;
}

bool Lexer::NextStatement(std::vector<Token>& out) {
  out.clear();
  // If midLine_ is still set at the text's end, the last statement ended at a ":". One more,
  // empty, statement is given so that line is counted.
  if (pos_ >= text_.size() && !midLine_) return false;
  for (;;) {
    const Stop stop = PhysicalLine(out, true);
    midLine_ = stop == Stop::kColon;
    // After a ":" or at the text's end the statement is done, whatever its last token. Only a line
    // end may continue it.
    if (stop != Stop::kLineEnd || !ContinuesOnNextLine(out)) return true;
  }
}

Lexer::Stop Lexer::PhysicalLine(std::vector<Token>& out, bool atColon) {
  const std::size_t n = text_.size();
  if (pos_ >= n) {
    if (midLine_) ++lines_;  // a last line without a line end, ended by its last ":"
    midLine_ = false;
    return Stop::kEnd;
  }
  const char* s = text_.data();
  // After a ":" the statement is not the line's first: no "!" line.
  bool first = !midLine_;
  midLine_ = false;
  while (pos_ < n) {
    const char c = s[pos_];
    if (IsLineEndChar(c)) {
      EndLine();
      return Stop::kLineEnd;
    }
    if (c == ' ' || c == '\t') {
      ++pos_;
      continue;
    }
    // Inline assembly: the whole line is for the assembler.
    if (first && c == '!') {
      while (pos_ < n && !IsLineEndChar(s[pos_])) ++pos_;
      continue;
    }
    first = false;
    if (c == ';') {
      while (pos_ < n && !IsLineEndChar(s[pos_])) ++pos_;
      continue;
    }
    Token t;
    t.Offset = pos_;
    t.Line = line_;
    t.Column = static_cast<std::uint32_t>(pos_ - lineStart_);
    std::size_t end = pos_ + 1;
    if (IsNameStart(c)) {
      while (end < n && IsNamePart(s[end])) ++end;
      if (end < n && s[end] == '$') ++end;
      t.Kind = TokenKind::kName;
    } else if (IsDigit(c) || (c == '$' && end < n && IsHexDigit(s[end]))) {
      while (end < n && (IsNameChar(s[end]) || s[end] == '.')) ++end;
      t.Kind = TokenKind::kNumber;
    } else if (c == '#' && end < n && IsNameStart(s[end])) {
      while (end < n && IsNamePart(s[end])) ++end;
      if (end < n && s[end] == '$') ++end;
      t.Kind = TokenKind::kConstant;
    } else if (c == '"' || c == '\'' || (c == '~' && end < n && s[end] == '"')) {
      // Only ~"..." honours backslashes, so ~"a\"b" is one string. An unclosed string stops at its
      // line end and has no closing quote.
      const bool escapes = c == '~';
      const char quote = escapes ? '"' : c;
      if (escapes) ++end;
      while (end < n && !IsLineEndChar(s[end]) && s[end] != quote) {
        if (escapes && s[end] == '\\' && end + 1 < n && !IsLineEndChar(s[end + 1])) ++end;
        ++end;
      }
      if (end < n && s[end] == quote) ++end;
      t.Kind = TokenKind::kString;
    } else if (c == ':') {
      t.Kind = TokenKind::kColon;
      if (end < n && s[end] == ':') {
        ++end;
        t.Kind = TokenKind::kDoubleColon;
      }
    } else if (c == '(') {
      t.Kind = TokenKind::kOpen;
    } else if (c == ')') {
      t.Kind = TokenKind::kClose;
    } else if (c == ',') {
      t.Kind = TokenKind::kComma;
    } else if (c == '.') {
      t.Kind = TokenKind::kDot;
    } else if (c == '\\') {
      t.Kind = TokenKind::kBackslash;
    } else {
      t.Kind = TokenKind::kOperator;
      if (end < n) {
        const char d = s[end];
        // The two-byte operators are "<>", "<=", "<<", ">=", ">>", "=<" and "=>". Any other
        // operator is one byte.
        if ((c == '<' && (d == '>' || d == '=' || d == '<')) ||
            (c == '>' && (d == '=' || d == '>')) || (c == '=' && (d == '<' || d == '>'))) {
          ++end;
        }
      }
    }
    t.Text = text_.substr(pos_, end - pos_);
    pos_ = end;
    // The ":" is consumed but not kept. "::" came out as kDoubleColon, so it never splits a
    // statement.
    if (atColon && t.Kind == TokenKind::kColon) {
      midLine_ = true;
      return Stop::kColon;
    }
    out.push_back(t);
  }
  ++lines_;  // the last line, without a line end
  return Stop::kLineEnd;
}

}  // namespace pbz
