// The wide scan for the lines that matter must hand out exactly the lines
// that reading line by line finds to hold the name or "Procedure", with the
// same numbers, and count every other line.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"
#include "match/word_tests.h"
#include "scan/line_finder.h"
#include "scan/source_file.h"

namespace pbz {
namespace {

// One line found by a scan: its number and its text. Equality on both fields lets gtest compare
// whole result vectors at once.
struct Found {
  std::int64_t Number;
  std::string Text;
  bool operator==(const Found& other) const { return Number == other.Number && Text == other.Text; }
};

// Lets gtest failure messages show each line as number:text, with the text escaped by
// PrintToString so that line ends and NUL bytes show up.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.Number << ":" << testing::PrintToString(f.Text);
}

// Line by line, as every listing reads.
std::vector<Found> Plain(std::string_view text, std::string_view name, std::int64_t& lines) {
  std::vector<Found> out;
  LineSplitter splitter(text);
  std::string_view line;
  // The count is an out-parameter, so it is reset here and counts every line, found or not.
  lines = 0;
  while (splitter.Next(line)) {
    // Numbers start at 1, and each line end the splitter honours adds one. This is the numbering
    // the wide scan must match.
    ++lines;
    // Of the lines that hold "Procedure", only start and end lines.
    const std::string_view trimmed = TrimLeadingBlanks(line);
    // Leading blanks are trimmed only for the start and end tests. The name is searched in the
    // whole line, ignoring case, and an empty name matches nothing.
    if (IsProcedureStart(trimmed) || IsProcedureEnd(trimmed) ||
        (!name.empty() && FindIgnoreCase(line, name, 0) != std::string_view::npos)) {
      out.push_back({lines, std::string(line)});
    }
  }
  return out;
}

// Drains a LineFinder into the same shape as Plain. The count is built from the skipped lines each
// Next reports plus one for each line handed out.
std::vector<Found> Wide(std::string_view text, std::string_view name, std::int64_t& lines) {
  std::vector<Found> out;
  LineFinder finder(text, name);
  std::int64_t number = 0;
  std::int64_t skipped = 0;
  std::string_view line;
  lines = 0;
  for (;;) {
    const bool found = finder.Next(number, line, skipped);
    // Added before the break, because the final call that finds nothing still reports the lines
    // after the last found line.
    lines += skipped;
    if (!found) break;
    ++lines;
    // Every number handed out must equal all lines seen so far, so the numbering and the skip
    // counts agree line by line.
    EXPECT_EQ(number, lines);
    out.push_back({number, std::string(line)});
  }
  return out;
}

// Random texts are glued from pieces: every kind of line end, NUL, BOM, tab, keywords split in two
// ("Proced" + "ure") and a run longer than sixteen bytes. Plain and Wide must agree on them for
// four names.
TEST(LineFinder, FindsWhatLineByLineReadingFinds) {
  // Piece 3 stands for a NUL byte, which a C string cannot hold.
  const char* pieces[] = {"\n",         "\r",           "\r\n",   "",
                          "x",          "  ",           "Foo",    "fOO(",
                          "Procedure ", "EndProcedure", "Proced", "ure",
                          "\t",         "\xEF\xBB\xBF", "; foo",  "abcdefghijklmnopq",
                          "\n\r",       "Return",       "CDLL",   "End",
                          "C",          ".i",           ";"};
  // The fixed seed builds the same 3000 texts on every run, so a failure reproduces.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    if (round % 5 == 0) text = "\xEF\xBB\xBF";
    // From 0 to 59 pieces, so empty texts are tested too.
    const int count = static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k) {
      const auto pick = static_cast<std::size_t>(random() % std::size(pieces));
      // Index 3 is the empty string in the table and is replaced by one NUL byte.
      text += pick == 3 ? std::string(1, '\0') : std::string(pieces[pick]);
    }
    // The names cover none at all, a single byte, an ordinary word and the keyword itself.
    for (std::string_view name : {"foo", "", "e", "Procedure"}) {
      std::int64_t plainLines = 0;
      std::int64_t wideLines = 0;
      const std::vector<Found> plain = Plain(text, name, plainLines);
      ASSERT_EQ(Wide(text, name, wideLines), plain) << testing::PrintToString(text) << " " << name;
      ASSERT_EQ(wideLines, plainLines) << testing::PrintToString(text);
    }
  }
}

// Line by line, for any needles.
bool PlainHolds(std::string_view line, const Needle& needle) {
  // With BodyLinesOnly set, the needle counts only on lines that, after leading blanks, start or
  // end a procedure.
  if (needle.BodyLinesOnly) {
    const std::string_view trimmed = TrimLeadingBlanks(line);
    if (!IsProcedureStart(trimmed) && !IsProcedureEnd(trimmed)) return false;
  }
  // FoldCase picks a case-insensitive search; otherwise the bytes must match exactly.
  if (needle.FoldCase) return FindIgnoreCase(line, needle.Text, 0) != std::string_view::npos;
  return line.find(needle.Text) != std::string_view::npos;
}

// The lines found, as text.
std::vector<Found> Texts(const std::string& text, const CandidateLines& found) {
  std::vector<Found> out;
  for (const CandidateLine& candidate : found.Lines) {
    // A line ends at the first \n, \r or NUL from its start. The explicit length of 3 keeps the
    // NUL in the set. For a last line without an end, find_first_of returns npos, which min clamps
    // to the text size.
    const std::size_t end = text.find_first_of(std::string_view("\n\r\0", 3), candidate.Start);
    EXPECT_EQ(candidate.End, std::min(end, text.size())) << "line " << candidate.Number;
    out.push_back(
        {candidate.Number, text.substr(candidate.Start, candidate.End - candidate.Start)});
  }
  return out;
}

// The reference keeps a line when any needle holds in it. Both the wide FindCandidateLines and the
// narrow detail version must return exactly those lines and count all lines.
TEST(FindCandidateLines, FindsTheLinesThatHoldAnyNeedle) {
  // Needles of one byte, of more than sixteen, with blanks and with bytes
  // that differ from a letter only in the case bit ("@" and "`", "[" and
  // "{"), folded or not.
  const Needles needleSets[] = {
      Needles{},
      Needles{{"@", false}},
      Needles{{"Runtime", false}, {"@", false}},
      Needles{{"e", true}},
      Needles{{"[a", true}, {"`", false}},
      Needles{{"abcdefghijklmnopqR", true}},
      Needles{{"Procedure", false}, {"procedure", true}, {"ure", false}, {"x y", true}},
      Needles{{"Foo", false}, {"fOO(", false}},
      Needles{{"Procedure", false, true}, {"x y", true}},
  };
  const char* pieces[] = {"\n",
                          "\r",
                          "\r\n",
                          "",
                          "x",
                          "  ",
                          "Foo",
                          "fOO(",
                          "@",
                          "`",
                          "{A",
                          "[a",
                          "RunTime",
                          "Runtime",
                          "\t",
                          "\xEF\xBB\xBF",
                          "abcdefghijklmnopqr",
                          "ABCDEFGHIJKLMNOPQR",
                          "x y",
                          "X  Y",
                          "Procedure",
                          "EndProcedure",
                          "Return",
                          " "};
  // A fixed seed again, and every seventh text starts with a BOM.
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    if (round % 7 == 0) text = "\xEF\xBB\xBF";
    const int count = static_cast<int>(random() % 80);
    for (int k = 0; k < count; ++k) {
      const auto pick = static_cast<std::size_t>(random() % std::size(pieces));
      text += pick == 3 ? std::string(1, '\0') : std::string(pieces[pick]);
    }
    for (const Needles& needles : needleSets) {
      std::vector<Found> plain;
      LineSplitter splitter(text);
      std::string_view line;
      std::int64_t lines = 0;
      while (splitter.Next(line)) {
        ++lines;
        for (std::size_t k = 0; k < needles.size(); ++k) {
          if (PlainHolds(line, needles[k])) {
            plain.push_back({lines, std::string(line)});
            // A line held by several needles is listed once.
            break;
          }
        }
      }
      for (const auto find : {FindCandidateLines, detail::FindCandidateLinesNarrow}) {
        const CandidateLines found = find(text, needles);
        ASSERT_EQ(Texts(text, found), plain)
            << testing::PrintToString(text) << " needles " << needles.size();
        // LineCount counts every line, not just the ones found.
        ASSERT_EQ(found.LineCount, lines) << testing::PrintToString(text);
      }
    }
  }
}

// Texts long enough that the line ends are summed in many rounds, with a
// needle now and then.
TEST(FindCandidateLines, CountsLongTextsWhole) {
  const struct {
    std::string Line;  // repeated
    int Every;         // a needle on every Every-th line
  } cases[] = {
      {"\n", 9000},
      {"a\r\n", 1000},
      {"\r", 7000},
      {"\r", 5},
      {"x = 1 ; a comment that is longer than the wide loads are\n", 333},
      {std::string(1, '\0'), 64},
  };
  for (const auto& c : cases) {
    std::string text;
    std::vector<Found> expected;
    for (int k = 1; k <= 20000; ++k) {
      if (k % c.Every == 0) {
        expected.push_back({k, "Procedure P" + std::to_string(k)});
        text += expected.back().Text + "\n";
      } else {
        text += c.Line;
      }
    }
    for (const auto find : {FindCandidateLines, detail::FindCandidateLinesNarrow}) {
      const CandidateLines found = find(text, Needles::ProcedureLinesAnd("p1"));
      // Each filler ends in a line end, so no empty last line is added and the count stays 20000.
      // This holds for the NUL filler too, since NUL ends a line.
      EXPECT_EQ(found.LineCount, 20000) << testing::PrintToString(c.Line);
      EXPECT_EQ(Texts(text, found), expected) << testing::PrintToString(c.Line);
    }
  }
}

TEST(LineFinder, HandsOutLinesFoundElsewhereAsItsOwn) {
  const std::string text = "a\nProcedure x()\r\n\r\n  y = Foo()\nEndProcedure\nlast";
  const struct {
    std::string_view Name;
    std::vector<std::int64_t> Numbers;
    std::vector<std::int64_t> Skipped;  // before each line, then after the last
  } cases[] = {
      {"", {2, 5}, {1, 2, 1}},
      {"foo", {2, 4, 5}, {1, 1, 0, 1}},
      {"nothing", {2, 5}, {1, 2, 1}},
  };
  for (const auto& c : cases) {
    // A finder fed with candidate lines found beforehand must hand out the same numbers and skips
    // as one that scans the text itself.
    for (bool elsewhere : {false, true}) {
      LineFinder finder =
          elsewhere ? LineFinder(text, FindCandidateLines(text, Needles::ProcedureLinesAnd(c.Name)))
                    : LineFinder(text, c.Name);
      std::vector<std::int64_t> numbers;
      std::vector<std::int64_t> skips;
      std::int64_t number = 0;
      std::int64_t skipped = 0;
      std::string_view line;
      for (;;) {
        const bool found = finder.Next(number, line, skipped);
        // Pushed before the break, so the last entry is the count after the final found line.
        skips.push_back(skipped);
        if (!found) break;
        numbers.push_back(number);
      }
      EXPECT_EQ(numbers, c.Numbers) << c.Name;
      EXPECT_EQ(skips, c.Skipped) << c.Name;
      // Asked again at the end: nothing more, nothing skipped.
      EXPECT_FALSE(finder.Next(number, line, skipped));
      EXPECT_EQ(skipped, 0);
    }
  }
}

TEST(CountLineEnds, EachEndOnceAcrossWideLoads) {
  std::string text;
  // Line lengths of 0 to 16 shift each "\r\n" to every offset, so pairs fall across load
  // boundaries. Each pair must still count once, for 100 in all.
  for (int k = 0; k < 100; ++k) text += std::string(static_cast<std::size_t>(k % 17), 'a') + "\r\n";
  EXPECT_EQ(CountLineEnds(text), 100);
  // The \r is the sixteenth byte and its \n the seventeenth. The trailing b's have no end and add
  // nothing.
  EXPECT_EQ(CountLineEnds(std::string(15, 'a') + "\r\n" + std::string(20, 'b')), 1);
  // The ends are \r, then \r\n as one, then \n, then NUL, which makes four.
  EXPECT_EQ(CountLineEnds(std::string("\r\r\n\n") + std::string(1, '\0')), 4);
  EXPECT_EQ(CountLineEnds(""), 0);
  // Long enough that the wide count sums its lanes several times.
  EXPECT_EQ(CountLineEnds(std::string(10000, '\n')), 10000);
  std::string mixed;
  // Each step adds exactly one end, "\r\n", "\r" or "a\n", so 3000 in all.
  for (int k = 0; k < 3000; ++k) mixed += k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\r" : "a\n";
  EXPECT_EQ(CountLineEnds(mixed), 3000);
}

}  // namespace
}  // namespace pbz
