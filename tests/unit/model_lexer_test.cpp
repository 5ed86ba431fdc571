// The model's lexer, statement by statement: what a line of statements
// gives, with the lines counted as every listing counts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/lexer.h"

namespace pbz {
namespace {

// Each statement as its tokens joined by a blank, "L<line>" before it.
std::vector<std::string> Statements(std::string_view text, std::int64_t& lines) {
  Lexer lexer(text);
  std::vector<Token> tokens;
  std::vector<std::string> out;
  // Each call fills tokens with one statement and returns false at the end of the text; an empty
  // statement, as between two colons, comes back with no tokens and is skipped.
  while (lexer.NextStatement(tokens)) {
    if (tokens.empty()) continue;
    std::string s = "L" + std::to_string(tokens.front().Line);
    for (const Token& t : tokens) s += " " + std::string(t.Text);
    out.push_back(s);
  }
  // Read after the last statement. A final line without a line end still counts as a line, and a
  // trailing line end adds none: "a\n" and "a" both count 1.
  lines = lexer.Lines();
  return out;
}

// A continued line shows as one statement under the line where it started, a label splits off as
// its own statement, and "::" stays one token.
TEST(Lexer, StatementsOfEachLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
    std::int64_t lines;
  } cases[] = {
      {"statements split at colons", "a = 1 : b(2)\nc\n", {"L1 a = 1", "L1 b ( 2 )", "L2 c"}, 2},
      {"a module qualifier is no separator", "M::F() : x\n", {"L1 M :: F ( )", "L1 x"}, 1},
      {"a label, then a statement", "Start: Goto Start\n", {"L1 Start", "L1 Goto Start"}, 1},
      {"a continued line after a colon",
       "a = 1 : b = 2 +\n  3 : c\n",
       {"L1 a = 1", "L1 b = 2 + 3", "L2 c"},
       2},
      {"a colon ends the text", "a :", {"L1 a"}, 1},
      {"no line end at the end", "a : b", {"L1 a", "L1 b"}, 1},
      {"assembly only at a line's start", "!mov eax, 1\nx : !y\n", {"L2 x", "L2 ! y"}, 2},
      {"comments and strings hold no statements",
       "a ; b : c\nd = \"x : y\"\n",
       {"L1 a", "L2 d = \"x : y\""},
       2},
      {"empty statements and CR LF", ": :a\r\n\r\nb", {"L1 a", "L3 b"}, 3},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "a\n",
       {"L1 a"},
       1},
  };
  // Both the statements and the total line count must match the row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t lines = 0;
    EXPECT_EQ(Statements(c.text, lines), c.want);
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace pbz
