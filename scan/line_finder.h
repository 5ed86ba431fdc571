// The lines of a text that can matter to a listing, found with wide scans
// over the whole text instead of line by line: the lines that hold a name
// (letters A-Z folded) or the word "Procedure" (start and end lines). The
// lines between are only counted. Lines end as LineSplitter ends them.
#pragma once

#include <cstdint>
#include <string_view>

namespace pbz {

// Line ends (LF, CR, CR LF, NUL each counting once) in text.
std::int64_t CountLineEnds(std::string_view text);

class LineFinder {
 public:
  // name: the name to look for, empty for the procedure lines alone.
  LineFinder(std::string_view text, std::string_view name);

  // The next line that holds the name or "Procedure": its number and text,
  // and the number of lines passed over before it. False at the end, with
  // skipped the number of lines after the last line found.
  bool Next(std::int64_t& number, std::string_view& line, std::int64_t& skipped);

 private:
  std::size_t NextCandidate();

  std::string_view text_;
  std::string_view name_;
  std::size_t pos_ = 0;          // start of the first line not yet handed out
  std::int64_t lineNumber_ = 1;  // the number of the line at pos_
  std::size_t nameAt_ = 0;       // next occurrence of the name at or after it was searched
  std::size_t keywordAt_ = 0;    // the same for "Procedure"
  bool nameSearched_ = false;
  bool keywordSearched_ = false;
};

}  // namespace pbz
