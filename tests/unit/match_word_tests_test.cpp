/*
 * Table-driven checks of four word-matching helpers, each row run through the helper and compared
 * field by field. TermWordTest decides whether a term stands in a line as a whole word and reports
 * a case sign and a usage mark for its surroundings. CallWordTest makes the same decision for a
 * term that ends in its opening bracket. OverwriteInPlace writes characters over a string without
 * changing its length, and FindIgnoreCase searches while folding only ASCII letters. Each failure
 * message carries the line and the term, so the broken row can be found.
 */
#include <gtest/gtest.h>

#include "match/word_tests.h"

namespace pbz {
namespace {

// Short aliases keep each row on one line: kSame is an exact-case whole-word hit, kOther is a hit
// found only when case is ignored, and kNo is no hit.
constexpr WordMatch kSame = WordMatch::kSameCase;
constexpr WordMatch kOther = WordMatch::kOtherCase;
constexpr WordMatch kNo = WordMatch::kNone;

TEST(TermWordTest, Table) {
  // In mark, '_' stands for the term itself: '_()' means a bracket followed it, '\_' means a
  // backslash came before it and '_\' means one came after it; '*' and '@' are a leading pointer
  // or address sign.
  struct Case {
    const char* line;
    const char* term;
    WordMatch value;
    const char* mark;
  } cases[] = {
      {"x = foo", "foo", kSame, ""},
      {"x=Foo+1", "foo", kOther, ""},
      {"foo", "foo", kSame, ""},
      {"foobar = 1", "foo", kNo, ""},
      {"foobar = foo", "foo", kSame, ""},
      {"a$ = \"foo\"", "foo", kNo, ""},
      {"a$ = \"x foo", "foo", kSame, ""},
      {"x = 1 ; foo", "foo", kNo, ""},
      {"x = foo;", "foo", kSame, ""},
      {"s$ = \"a;b\" + foo", "foo", kSame, ""},
      {"*foo = 0", "foo", kSame, "*"},
      {"p = @foo", "foo", kSame, "@"},
      {"x\\foo = 1", "foo", kSame, "\\_"},
      {"foo\\x = 1", "foo", kSame, "_\\"},
      {"foo(1)", "foo", kSame, "_()"},
      {"*foo(1)", "foo", kSame, "_()"},
      {"foo.l = 1", "foo", kSame, ""},
      {"x.foo", "foo", kNo, ""},
      {"foo$ = \"\"", "foo", kNo, ""},
      {"#foo", "foo", kNo, ""},
      {"x = foo : Foo()", "Foo", kSame, ""},
      {"x = foo", "", kNo, ""},
      {"", "", kNo, ""},
      // Ends of the line and of the cut copy.
      {"", "foo", kNo, ""},
      {"fo", "foo", kNo, ""},
      {"x = fo", "foo", kNo, ""},
      {"FOO", "foo", kOther, ""},
      {"foo=1", "foo", kSame, ""},
      {"x=foo", "foo", kSame, ""},
      {"foo;", "foo", kSame, ""},
      {"x = fooo;", "foo", kNo, ""},
      {"x = foo ;y", "foo", kSame, ""},
      {"x=1;foo", "foo", kNo, ""},
      {";foo", "foo", kNo, ""},
      {"\tfoo\t", "foo", kSame, ""},
      {"(foo)", "foo", kSame, ""},
      {"foo]", "foo", kNo, ""},
      {"[foo", "foo", kNo, ""},
      // Literals: an odd count blanks nothing, pairs are first-second, third-fourth.
      {"\"x foo y\" + \"", "foo", kSame, ""},
      {"\"a;b foo", "foo", kNo, ""},
      {"\"a\" + foo + \"b\"", "foo", kSame, ""},
      {"x = \"foo\" ; foo", "foo", kNo, ""},
      {"x = \"a\" + \"foo\"", "foo", kNo, ""},
      // The sign comes from any exact-case occurrence at or after the start.
      {"x=foo+Foo", "Foo", kSame, ""},
      {"MyFoo = foo", "Foo", kOther, ""},
      {"Foo2 = foo", "Foo", kOther, ""},
      // A mark of an earlier occurrence that was no hit stays.
      {"*foobar = foo", "foo", kSame, "*"},
      {"foo\\bar = xfoo\\z + foo", "foo", kSame, "_\\"},
      {"foobar(foo", "foo", kSame, ""},
      // Overlapping occurrences: the next search starts one further on.
      {"ax+x+x", "x+x", kSame, ""},
      // Only A-Z/a-z fold.
      {"\xC9t\xC9", "\xE9t\xE9", kNo, ""},
      {"[", "{", kNo, ""},
  };
  // Both fields are checked on every row, so a row that matches with the wrong mark still fails.
  for (const Case& c : cases) {
    const TermWordResult got = TermWordTest(c.line, c.term);
    EXPECT_EQ(got.Match, c.value) << "line '" << c.line << "' term '" << c.term << "'";
    EXPECT_EQ(got.UsageMark, c.mark) << "line '" << c.line << "' term '" << c.term << "'";
  }
}

// The line holds a literal and a comment, which are what TermWordTest blanks or cuts while it
// looks for the word; the caller's string must come back unchanged.
TEST(TermWordTest, LeavesTheCallersLineAlone) {
  const std::string line = "a$ = \"foo\" ; foo";
  const std::string before = line;
  TermWordTest(line, "foo");
  EXPECT_EQ(line, before);
}

// The term includes its bracket, so "Foo (1)" with a space, or no bracket at all, gives no hit.
// Unlike TermWordTest, a literal does not hide a hit here (the Debug row), and a backslash before
// the name prevents one.
TEST(CallWordTest, Table) {
  struct Case {
    const char* line;
    const char* term;
    WordMatch want;
  } cases[] = {
      {"Foo(1)", "Foo(", kSame},
      {"x=Foo(1)", "Foo(", kSame},
      {"MyFoo(1)", "Foo(", kNo},
      {"x\\Foo(1)", "Foo(", kNo},
      {"foo(1)", "Foo(", kOther},
      {"MyFoo(1) + Foo(2)", "Foo(", kSame},
      {"Debug \"call Foo(1)\"", "Foo(", kSame},
      {"Foo(", "Foo(", kSame},
      {"Foo", "Foo(", kNo},
      {"Fo", "Foo(", kNo},
      {"", "Foo(", kNo},
      {"Foo(1)", "", kNo},
      {"x = Foo (1)", "Foo(", kNo},
      {"@Foo()", "Foo(", kSame},
      {"*Foo(", "Foo(", kSame},
      {"\tFoo(", "Foo(", kSame},
      {"#Foo(", "Foo(", kNo},
      {"x.Foo(", "Foo(", kNo},
      {"a(Foo(", "Foo(", kSame},
      // Sign rule.
      {"foo(1) : Foo(2)", "Foo(", kSame},
      {"MyFoo(1) + foo(2)", "Foo(", kOther},
      {"FOO(", "foo(", kOther},
      // Overlapping occurrences.
      {"x(((", "((", kSame},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallWordTest(c.line, c.term), c.want)
        << "line '" << c.line << "' term '" << c.term << "'";
  }
}

// Positions are 1-based and writing stops at whichever end comes first: "abc" at 3 with "xyz"
// gives "abx". Position 0, a position past the end and an empty replacement all leave the text as
// it was.
TEST(OverwriteInPlace, WritesOneForOneUpToEitherEnd) {
  struct Case {
    const char* text;
    std::size_t position;
    const char* replacement;
    const char* want;
  } cases[] = {
      {"abcdef", 1, " ", " bcdef"},
      {"abcdef", 6, " ", "abcde "},
      {"abc", 3, "xyz", "abx"},
      {"abc", 2, "xy", "axy"},
      {"abc", 4, "x", "abc"},
      {"abc", 0, "x", "abc"},
      {"", 1, "x", ""},
      {"abc", 2, "", "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    OverwriteInPlace(text, c.position, c.replacement);
    EXPECT_EQ(text, c.want) << c.text << " @" << c.position;
  }
}

// The start is 0-based and the result is the index of the first match at or after it, or npos.
TEST(FindIgnoreCase, FoldsAsciiLettersOnly) {
  constexpr std::size_t npos = std::string_view::npos;
  EXPECT_EQ(FindIgnoreCase("xFOO", "foo", 0), 1u);
  EXPECT_EQ(FindIgnoreCase("xFOO", "foo", 1), 1u);
  EXPECT_EQ(FindIgnoreCase("xFOO", "foo", 2), npos);
  // A start inside "aaa" still finds the overlapping occurrence that begins there.
  EXPECT_EQ(FindIgnoreCase("aaa", "aa", 1), 1u);
  EXPECT_EQ(FindIgnoreCase("abc", "c", 2), 2u);
  EXPECT_EQ(FindIgnoreCase("abc", "c", 3), npos);
  EXPECT_EQ(FindIgnoreCase("abc", "c", 99), npos);
  // An empty needle gives npos, not 0, as does a start past the end, an empty text or a needle
  // longer than the text.
  EXPECT_EQ(FindIgnoreCase("abc", "", 0), npos);
  EXPECT_EQ(FindIgnoreCase("", "a", 0), npos);
  EXPECT_EQ(FindIgnoreCase("ab", "abc", 0), npos);
  // Pairs 32 apart that are not letters stay distinct.
  EXPECT_EQ(FindIgnoreCase("[@^", "{", 0), npos);
  EXPECT_EQ(FindIgnoreCase("x`", "@", 0), npos);
  EXPECT_EQ(FindIgnoreCase("a[b", "A{B", 0), npos);
  // Bytes above the ASCII range are compared as they are and never folded.
  EXPECT_EQ(FindIgnoreCase("\xC9", "\xE9", 0), npos);
}

}  // namespace
}  // namespace pbz
