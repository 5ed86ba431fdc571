/*
 * Tests the JSON string writer in its three fixed styles, and checks that it appends to text
 * already in the target string. Each table row runs one input through all three styles and
 * compares each result with an exact expected string.
 */
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pbz {
namespace {

// Starts from an empty string, so the result holds only what AppendJsonString writes for text in
// the given style, opening and closing quotes included.
std::string Written(std::string_view text, const JsonStringStyle& style) {
  std::string out;
  AppendJsonString(out, text, style);
  return out;
}

// Each class of byte in each writer's style: the forms differ, and must go
// on differing, only where the outputs always did.
TEST(JsonText, EachStyleEscapesEachKindOfByte) {
  // One row per class of byte: the input and the exact output expected from each style, with What
  // naming the row in failure messages.
  const struct {
    const char* What;
    std::string In;
    std::string Batch;
    std::string Server;
    std::string SymbolTable;
  } cases[] = {
      {"plain", "Count_1 = 2", "\"Count_1 = 2\"", "\"Count_1 = 2\"", "\"Count_1 = 2\""},
      {"empty", "", "\"\"", "\"\"", "\"\""},
      {"quote", "say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
      {"backslash", "p\\x", "\"p\\\\x\"", "\"p\\\\x\"", "\"p\\\\x\""},
      {"slash", "a/b", "\"a/b\"", "\"a/b\"", "\"a/b\""},
      {"tab and line ends", "a\tb\nc\rd", "\"a\\tb\\nc\\rd\"", "\"a\\tb\\nc\\rd\"",
       "\"a\\u0009b\\u000ac\\u000dd\""},
      {"backspace and form feed", "\b\f", "\"\\b\\f\"", "\"\\u0008\\u000c\"", "\"\\u0008\\u000c\""},
      {"other controls", std::string("\0\x01\x1B[\x1F", 5), "\"\\u0000\\u0001\\u001b[\\u001f\"",
       "\"\\u0000\\u0001\\u001b[\\u001f\"", "\"\\u0000\\u0001\\u001b[\\u001f\""},
      {"DEL", "a\x7F", "\"a\\u007f\"", "\"a\\u007f\"", "\"a\x7F\""},
      {"space and tilde", " ~", "\" ~\"", "\" ~\"", "\" ~\""},
      {"valid UTF-8", "caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\"",
       "\"caf\xC3\xA9 \xE2\x82\xAC\"", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      // ISO-8859-15: E9 is e acute, A4 the euro sign.
      {"not UTF-8", "caf\xE9 \xA4", "\"caf\xE9 \xA4\"", "\"caf\xC3\xA9 \xE2\x82\xAC\"",
       "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"not UTF-8 with escapes", "\xE9\"\n\x7F", "\"\xE9\\\"\\n\\u007f\"",
       "\"\xC3\xA9\\\"\\n\\u007f\"", "\"\xC3\xA9\\\"\\u000a\x7F\""},
      {"cut UTF-8 sequence", "a\xC3", "\"a\xC3\"", "\"a\xC3\x83\"", "\"a\xC3\x83\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.In, kBatchJson), c.Batch) << c.What;
    EXPECT_EQ(Written(c.In, kServerJson), c.Server) << c.What;
    EXPECT_EQ(Written(c.In, kSymbolTableJson), c.SymbolTable) << c.What;
  }
}

TEST(JsonText, AppendsAfterWhatIsThere) {
  std::string out = "{\"k\":";
  // Called without a style argument; the prefix stays in front and the backslash in "v\" comes out
  // doubled.
  AppendJsonString(out, "v\\");
  EXPECT_EQ(out, "{\"k\":\"v\\\\\"");
}

}  // namespace
}  // namespace pbz
