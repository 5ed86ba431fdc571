#include "core/not_source.h"

#include <gtest/gtest.h>

#include <string>

namespace pbz {
namespace {

using namespace std::string_literals;

TEST(NotSource, TellsBinaryAndUtf16FromSource) {
  const struct {
    std::string Text;
    std::optional<std::string> Reason;
  } kCases[] = {
      {"", std::nullopt},
      {"Procedure Foo()\r\nEndProcedure\n", std::nullopt},
      {"\xEF\xBB\xBFProcedure Foo()\n", std::nullopt},             // UTF-8 byte order mark
      {"Debug \"\xE4\xF6\xFC\xA4\"\n\x1A\x7F\xFF", std::nullopt},  // ISO-8859-15, control bytes
      {"\xFF", std::nullopt},                                      // half a byte order mark
      {"\0"s, "binary data (a NUL byte at offset 0)"},
      {"Foo()\n\0\0"s, "binary data (a NUL byte at offset 6)"},
      {"\x7F"
       "ELF\x02\x01\x01\0"s,
       "binary data (a NUL byte at offset 7)"},
      // The byte order mark is tested first: UTF-16 text is full of NUL bytes.
      {"\xFF\xFEP\0r\0"s, "UTF-16 text is not read"},
      {"\xFE\xFF\0P\0r"s, "UTF-16 text is not read"},
      {"\xFF\xFE"s, "UTF-16 text is not read"},
      {"\xFF\xFE\0\0"s, "UTF-16 text is not read"},  // UTF-32 LE starts the same way
      // UTF-16 without a byte order mark is binary data by its NUL bytes.
      {"P\0r\0"s, "binary data (a NUL byte at offset 1)"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NotSourceReason(c.Text), c.Reason) << testing::PrintToString(c.Text);
  }
}

}  // namespace
}  // namespace pbz
