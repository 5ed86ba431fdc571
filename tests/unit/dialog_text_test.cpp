// A message box's text kept to what a screen can show.
#include "app/dialog_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pbz {
namespace {

// Characters of UTF-8 text.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(ShortenedMessageTest, LongTextsKeepTheirStartAndEnd) {
  const std::string ending = "' not found!\nSearch for terms...";
  struct Case {
    const char* what;
    std::string text;
    bool cut;
  } cases[] = {
      {"empty", "", false},
      {"short", "Abbruch!", false},
      {"exactly the limit", std::string(200, 'a'), false},
      {"one over", std::string(201, 'a'), true},
      {"a start word of 5,000 characters", "Procedure '" + std::string(5000, 'W') + ending, true},
      // Two bytes a character: counted as characters, never split.
      {"umlauts",
       "Procedure '" +
           [] {
             std::string word;
             for (int k = 0; k < 300; ++k) word += "\xC3\xA4";
             return word;
           }() +
           ending,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = ShortenedMessage(c.text);
    if (!c.cut) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    EXPECT_EQ(Characters(shown), 200u);
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_EQ(shown.substr(0, 10), c.text.substr(0, 10));
    EXPECT_EQ(shown.substr(shown.size() - 20), c.text.substr(c.text.size() - 20));
    // Whole characters only: every lead byte keeps its continuation bytes.
    for (std::size_t k = 0; k + 1 < shown.size(); ++k) {
      if (static_cast<unsigned char>(shown[k]) == 0xC3) {
        EXPECT_EQ(static_cast<unsigned char>(shown[k + 1]) & 0xC0, 0x80) << k;
      }
    }
  }
  EXPECT_EQ(ShortenedMessage("abcdefghij", 5), "abc\xE2\x80\xA6j");
}

}  // namespace
}  // namespace pbz
