/*
 * Checks the low-level rules the scanner builds on: how LineSplitter cuts raw bytes into lines,
 * how IsProcedureStart and IsProcedureEnd classify a single line, and how ReadSourceFile loads a
 * path. Lines collects a splitter's output into a vector, so each table row compares whole
 * sequences. ReadSourceFileTest writes fixtures into a ScratchFolder. It checks the returned text
 * and the exact ReadError reason. It also checks that the FileIdentity overload gives equal
 * identities for two spellings of one file and different ones for two files.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scan/file_identity.h"
#include "scan/source_file.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

// Next fills line and returns false once the text is used up. A terminator at the very end adds no
// empty last line, so "a\n" yields just {"a"}.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter(text);
  std::string_view line;
  while (splitter.Next(line)) lines.emplace_back(line);
  return lines;
}

// CR, LF, CRLF and NUL each end one line, and CRLF counts once. "a\r\r\nb" gives a, "", b: the
// lone CR ends "a" and the CRLF then ends an empty line. "a\n\rb" is two terminators, because only
// CR followed by LF pairs up. The ""s literals keep embedded NULs, which a plain char pointer
// would cut off.
TEST(LineSplitter, FollowsTheReadingRule) {
  using std::string_literals::operator""s;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r", {""}},
      {"a\r", {"a"}},
      {"a\0b"s, {"a", "b"}},
      {"a\0"s, {"a"}},
      {"\0\0"s, {"", ""}},
      {"a\r\0b"s, {"a", "", "b"}},
      {"a\0\nb"s, {"a", "", "b"}},
      {"a\tb \n", {"a\tb "}},
      // A byte order mark at the very start is no part of line 1.
      {"\xEF\xBB\xBFProcedure Foo()\n", {"Procedure Foo()"}},
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\n", {""}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},
      // Only at the start, and only whole.
      {"a\n\xEF\xBB\xBF"
       "b",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"\xEF\xBB", {"\xEF\xBB"}},
      {" \xEF\xBB\xBF", {" \xEF\xBB\xBF"}},
  };
  // On failure PrintToString shows the case's bytes escaped, so CR, NUL and BOM bytes stay visible
  // in the message.
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(LineSplitter, HasNoLineLengthLimit) {
  // 3 << 20 is 3,145,728 bytes; the CRLF after this single line must still split it into exactly
  // two lines.
  const std::string longLine(3 << 20, 'x');
  const std::vector<std::string> lines = Lines(longLine + "\r\nend");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], longLine);
  EXPECT_EQ(lines[1], "end");
}

// A start needs "Procedure" with exact case at column 0. It accepts the typed forms, ProcedureC
// and ProcedureDLL, but not ProcedureReturn. An end is any line that begins with "EndProcedure",
// even "EndProcedureX".
TEST(ProcedureTests, StartAndEnd) {
  struct Case {
    const char* line;
    bool start;
    bool end;
  } cases[] = {
      {"Procedure Foo()", true, false},       {"Procedure.i Foo(a, b)", true, false},
      {"Procedure.s{10} Foo()", true, false}, {"ProcedureC Foo()", true, false},
      {"ProcedureDLL Foo()", true, false},    {"ProcedureReturn x", false, false},
      {"procedure Foo()", false, false},      {"Procedure", true, false},
      {" Procedure Foo()", false, false},     {"Procedure\tFoo()", true, false},
      {"EndProcedure", false, true},          {"EndProcedure ; done", false, true},
      {"EndProcedureX", false, true},         {"EndProcedur", false, false},
      {"endprocedure", false, false},         {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsProcedureStart(c.line), c.start) << '"' << c.line << '"';
    EXPECT_EQ(IsProcedureEnd(c.line), c.end) << '"' << c.line << '"';
  }
}

class ReadSourceFileTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return scratch_.Write(name, content);
  }
  ScratchFolder scratch_;
  // Members initialize in declaration order, so scratch_ is already constructed when Root() is
  // read here.
  const std::string dir_ = scratch_.Root();
};

TEST_F(ReadSourceFileTest, ReadsRegularFilesWhole) {
  std::string big;
  // 5u << 20 is 5,242,880. CRLF lines are appended past that size and then a NUL, so the content
  // must come back byte for byte with no line-ending changes.
  for (int i = 0; big.size() < (5u << 20); ++i) big += "Line " + std::to_string(i) + "\r\n";
  big.push_back('\0');
  for (const std::string& content : {std::string(), std::string("a\nb"), big}) {
    ReadError error;
    const auto read = ReadSourceFile(Write("f.pb", content), &error);
    ASSERT_TRUE(read.has_value()) << error.Reason;
    EXPECT_EQ(*read, content);
  }
}

TEST_F(ReadSourceFileTest, RefusesWhatIsNoRegularFile) {
  const std::string fifo = dir_ + "/fifo.pbi";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir_ + "/zero.pbi";
  ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir_, "is a folder"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {link, "not a regular file"},
      {dir_ + "/missing.pbi", "not found"},
      {"", "empty file name"},
  };
  for (const Case& c : cases) {
    ReadError error;
    EXPECT_FALSE(ReadSourceFile(c.path, &error).has_value()) << c.path;
    EXPECT_EQ(error.Reason, c.reason) << c.path;
  }
}

TEST_F(ReadSourceFileTest, IdentityIsTheSameForEverySpellingOfOnePath) {
  ASSERT_EQ(::mkdir((dir_ + "/sub").c_str(), 0700), 0);
  Write("sub/a.pbi", "x");
  Write("b.pbi", "x");
  FileIdentity a, again, other;
  ASSERT_TRUE(ReadSourceFile(dir_ + "/sub/a.pbi", &a, nullptr));
  // The "..", "." spelling resolves to the same file as the plain path, so the identities match.
  // b.pbi has identical content but is another file, so its identity differs.
  ASSERT_TRUE(ReadSourceFile(dir_ + "/sub/../sub/./a.pbi", &again, nullptr));
  ASSERT_TRUE(ReadSourceFile(dir_ + "/b.pbi", &other, nullptr));
  EXPECT_EQ(a, again);
  EXPECT_NE(a, other);
}

}  // namespace
}  // namespace pbz
