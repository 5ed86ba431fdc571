// The lines of a text that can matter to a listing, found with wide scans
// over the whole text instead of line by line: the lines that hold one of a
// few needles, for a listing a name (letters A-Z folded) and the word
// "Procedure" (start and end lines). The lines between are only counted.
// Lines end as LineSplitter ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pbz {

// Line ends (LF, CR, CR LF, NUL each counting once) in text.
std::int64_t CountLineEnds(std::string_view text);

// The line of text that holds position at, its start not before floor (the
// start of the first line, or of a line known to start there).
std::string_view LineAround(std::string_view text, std::size_t floor, std::size_t at);

// Needles hold no line end: a line either holds one or it does not.
struct Needle {
  std::string_view Text;
  bool FoldCase = false;  // letters A-Z compared without case
  // Found only on a procedure start or end line (IsProcedureStart or
  // IsProcedureEnd of the line without its leading blanks): the only lines
  // besides a name's that change a procedure body. "ProcedureReturn" lines
  // are many and change none.
  bool BodyLinesOnly = false;
};

// The needles of one search: at most four; empty ones are left out. The
// texts are not copied.
class Needles {
 public:
  Needles(std::initializer_list<Needle> needles);
  // name (A-Z folded) and "Procedure" on procedure start and end lines; an
  // empty name leaves the start and end lines.
  static Needles ProcedureLinesAnd(std::string_view name);

  std::size_t size() const { return count_; }
  const Needle& operator[](std::size_t k) const { return needles_[k]; }
  // The needles as one string: equal keys find the same lines.
  std::string Key() const;

 private:
  Needle needles_[4];
  std::size_t count_ = 0;
};

// A line that holds a needle: its number (from 1) and where it starts and
// ends.
struct CandidateLine {
  std::int64_t Number = 0;
  std::size_t Start = 0;
  std::size_t End = 0;  // where its line end (or the text) begins
};

// What one pass over a text finds: the lines that hold a needle, in order,
// and how many lines the text has.
struct CandidateLines {
  std::vector<CandidateLine> Lines;
  std::int64_t LineCount = 0;
};

// The pass itself: line ends are counted in the same wide loads that look
// for the needles, so the text is read once.
CandidateLines FindCandidateLines(std::string_view text, const Needles& needles);

namespace detail {
// The same with sixteen-byte loads only, as on machines without AVX2.
CandidateLines FindCandidateLinesNarrow(std::string_view text, const Needles& needles);
}  // namespace detail

class LineFinder {
 public:
  // The lines that hold name (A-Z folded) or "Procedure"; an empty name
  // finds the procedure lines alone.
  LineFinder(std::string_view text, std::string_view name);
  // The lines that hold any of the needles.
  LineFinder(std::string_view text, const Needles& needles);
  // The lines that FindCandidateLines found in text (maybe elsewhere).
  LineFinder(std::string_view text, CandidateLines found);

  // The next line that holds a needle: its number and text, and the number
  // of lines passed over before it. False at the end, with skipped the
  // number of lines after the last line found.
  bool Next(std::int64_t& number, std::string_view& line, std::int64_t& skipped);

 private:
  std::string_view text_;
  CandidateLines found_;
  std::size_t next_ = 0;         // the next of found_ to hand out
  std::int64_t lineNumber_ = 1;  // the first line not yet handed out or skipped
};

}  // namespace pbz
