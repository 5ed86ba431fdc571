// Texts printed as data: quoted only when they hold a control character,
// quoted in a form that reads back to the same bytes.
#include "core/printed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pbz {
namespace {

TEST(PrintedText, QuotedOnlyWithAControlCharacter) {
  const struct {
    std::string In;
    std::string Path;  // PrintedPath
    std::string Text;  // PrintedText
  } cases[] = {
      {"main.pb", "main.pb", "main.pb"},
      {"p\\x = 1", "p\\x = 1", "p\\x = 1"},  // a field access stays as it is
      {"say \"hi\"", "say \"hi\"", "say \"hi\""},
      {"caf\xC3\xA9 \xE9", "caf\xC3\xA9 \xE9", "caf\xC3\xA9 \xE9"},  // UTF-8 or not: bytes
      {"a\tb", "\"a\\tb\"", "a\tb"},                                 // TAB: a path's only
      {"x\n::error file=ci.yml::y.pb", "\"x\\n::error file=ci.yml::y.pb\"",
       "\"x\\n::error file=ci.yml::y.pb\""},
      {"a\rb", "\"a\\rb\"", "\"a\\rb\""},
      {"\x1B[31mred\x07", "\"\\033[31mred\\007\"", "\"\\033[31mred\\007\""},
      {std::string("nul\0del\x7F", 8), "\"nul\\000del\\177\"", "\"nul\\000del\\177\""},
      {"q\"\\\n", "\"q\\\"\\\\\\n\"", "\"q\\\"\\\\\\n\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintedPath(c.In), c.Path) << c.In;
    EXPECT_EQ(PrintedText(c.In), c.Text) << c.In;
    EXPECT_EQ(CUnquoted(CQuoted(c.In)), c.In) << c.In;
    EXPECT_FALSE(HasControl(CQuoted(c.In), true)) << c.In;
  }
}

TEST(PrintedText, UnquotingRefusesWhatQuotingNeverWrites) {
  for (const std::string bad :
       {"", "\"", "abc", "\"a\"b\"", "\"a\\\"", "\"\\x41\"", "\"\\400\"", "\"\\07\""}) {
    EXPECT_EQ(CUnquoted(bad), std::nullopt) << bad;
  }
}

TEST(PrintedText, NoLineStartsAWorkflowCommand) {
  EXPECT_EQ(GuardedPath("::error::x.pb"), "./::error::x.pb");
  EXPECT_EQ(GuardedPath(":a.pb"), ":a.pb");
  EXPECT_EQ(GuardedPath("/::x.pb"), "/::x.pb");
}

TEST(PrintedText, TheWindowShowsControlsAsEscapes) {
  EXPECT_EQ(VisibleText("Procedure A()\t; x"), "Procedure A()\t; x");
  EXPECT_EQ(VisibleText("a\nb\r\x1B\x7F"), "a\\nb\\r\\033\\177");
  EXPECT_EQ(VisibleText("caf\xE9\x07"), "caf\xC3\xA9\\007");  // ISO-8859-15 read, then escaped
}

}  // namespace
}  // namespace pbz
