// The lines of a text that can matter to a listing, found with wide scans
// over the whole text instead of line by line: the lines that hold one of a
// few needles, for a listing a name (letters A-Z folded) and the word
// "Procedure" (start and end lines). The lines between are only counted.
// Lines end as LineSplitter ends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace pbz {

// Line ends (LF, CR, CR LF, NUL each counting once) in text.
std::int64_t CountLineEnds(std::string_view text);

// The line of text that holds position at, its start not before floor (the
// start of the first line, or of a line known to start there).
std::string_view LineAround(std::string_view text, std::size_t floor, std::size_t at);

struct Needle {
  std::string_view Text;
  bool FoldCase = false;  // letters A-Z compared without case
};

class LineFinder {
 public:
  // The lines that hold name (A-Z folded) or "Procedure"; an empty name
  // finds the procedure lines alone.
  LineFinder(std::string_view text, std::string_view name);
  // The lines that hold any of the needles (at most four).
  LineFinder(std::string_view text, std::initializer_list<Needle> needles);

  // The next line that holds a needle: its number and text, and the number
  // of lines passed over before it. False at the end, with skipped the
  // number of lines after the last line found.
  bool Next(std::int64_t& number, std::string_view& line, std::int64_t& skipped);

 private:
  struct Search {
    Needle What;
    std::size_t At = 0;  // next occurrence from where it was last searched
    bool Searched = false;
  };
  std::size_t NextCandidate();

  std::string_view text_;
  Search searches_[4];
  std::size_t searchCount_ = 0;
  std::size_t pos_ = 0;          // start of the first line not yet handed out
  std::int64_t lineNumber_ = 1;  // the number of the line at pos_
};

}  // namespace pbz
