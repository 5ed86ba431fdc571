// PureBasic tokens: names, "::", numbers, strings (with ~"..." escapes),
// constants, operators; comments skipped; lines that end in a continuation
// (",", "+", "|", And, Or, XOr) joined with the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pbz {

enum class TokenKind : std::uint8_t {
  kName,      // letters, digits and "_", an optional trailing "$"
  kNumber,    // 12, 1.5, $FF
  kString,    // "...", ~"...", 'c'
  kConstant,  // #Name, #Name$
  kOperator,  // anything else, one or two characters
  kOpen,      // (
  kClose,     // )
  kComma,
  kDot,
  kBackslash,
  kColon,        // a statement separator or a label's end
  kDoubleColon,  // module qualifier
};

struct Token {
  TokenKind Kind = TokenKind::kOperator;
  std::string_view Text;  // points into the lexed text
  std::size_t Offset = 0;
  std::int64_t Line = 0;     // from 1
  std::uint32_t Column = 0;  // bytes from the start of its line
};

class Lexer {
 public:
  explicit Lexer(std::string_view text);
  // The tokens of the next logical line (comments dropped); false at the
  // end of the text. An empty line gives an empty list.
  bool NextLogicalLine(std::vector<Token>& out);
  // The tokens of the next statement: up to a ":" (not included) or the
  // end of its logical line; false at the end of the text. A line of a
  // million statements is never held as tokens at once.
  bool NextStatement(std::vector<Token>& out);
  // Lines counted so far; after the last call, the text's line count.
  std::int64_t Lines() const { return lines_; }

 private:
  enum class Stop : std::uint8_t { kEnd, kLineEnd, kColon };
  // Tokens of one physical line appended to out, or with atColon only up
  // to its next ":", which is left out.
  Stop PhysicalLine(std::vector<Token>& out, bool atColon = false);
  void EndLine();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t lineStart_ = 0;
  std::int64_t line_ = 1;
  std::int64_t lines_ = 0;
  bool midLine_ = false;  // NextStatement stopped at a ":" in this line
};

// Whether a logical line continues after these tokens.
bool ContinuesOnNextLine(const std::vector<Token>& tokens);

}  // namespace pbz
