// Following procedure bodies line by line: the walk that the calls listing
// and the term search share, so that they differ only in how they prepare a
// line, which lines they list and what their rows show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/row.h"
#include "core/scan_control.h"
#include "core/text.h"
#include "scan/entry_texts.h"
#include "scan/line_finder.h"
#include "scan/source_file.h"
#include "scan/source_set.h"

namespace pbz {

// Whether the lines seen so far leave the reader inside a procedure, and
// which start line opened it.
class BodyTracker {
 public:
  // Notes a prepared line; true when it is a start line.
  bool Note(std::int64_t number, std::string_view prepared) {
    if (!Note(number, prepared, prepared)) return false;
    startText_.assign(prepared);
    pending_ = false;
    return true;
  }
  // The same, but a start line's text is made from raw only when asked for
  // (StartText below): most procedures have no row that shows it. raw must
  // stay valid until the next start line or Reset.
  bool Note(std::int64_t number, std::string_view prepared, std::string_view raw) {
    if (IsProcedureStart(prepared)) {
      inside_ = true;
      startLine_ = number;
      startRaw_ = raw;
      pending_ = true;
      return true;
    }
    if (IsProcedureEnd(prepared)) inside_ = false;
    return false;
  }
  void Reset() {
    inside_ = false;
    startLine_ = 0;
    startText_.clear();
    startRaw_ = {};
    pending_ = false;
  }
  bool Inside() const { return inside_; }
  std::int64_t StartLine() const { return startLine_; }
  // The start line's text as the first Note gave it.
  const std::string& StartText() const { return startText_; }
  // The start line's text, made by make(raw) if the line was noted lazily.
  template <typename Make>
  const std::string& StartText(Make&& make) {
    if (pending_) {
      startText_.assign(make(startRaw_));
      pending_ = false;
    }
    return startText_;
  }

 private:
  bool inside_ = false;
  bool pending_ = false;
  std::int64_t startLine_ = 0;
  std::string startText_;
  std::string_view startRaw_;
};

// The "(in) Function" cell of a line inside a procedure: the start line's
// number right-aligned in six places, a space and the start line.
inline std::string EnclosingProcedureText(std::int64_t startLine, std::string_view startText) {
  return PadLineNumber(startLine) + " " + std::string(startText);
}

// One line as a listing sees it during the walk.
struct WalkedLine {
  std::int64_t Number = 0;
  std::string_view Prepared;  // as the listing's prepare step gave it
  bool IsStart = false;       // a procedure start line
  const BodyTracker* Body = nullptr;
  bool YellowBand = false;  // the colour band of the file
};

// Walks the readable files of the set in order, line by line. For each line
// `prepare(raw)` gives the text that the body tests and the listing see
// (`startText(raw)` that of a start line in the "(in) Function" cell, made
// only for a procedure that has a row; its start and end tests must read as
// prepare's), and
// `test(line, row)` decides whether the line becomes a row; only then does it
// fill the cells and colours that only it knows (the walker fills "Line",
// "Calls" with the prepared text, "(in) Function" inside a procedure, and
// "in File"). An empty row goes before each file's first row; the colour
// band turns with every file that has rows. Asks control after every line;
// false when stopped.
//
// onlyLinesWith: when the listing lists only lines that hold this name
// (letters A-Z folded), the other lines are neither split nor prepared:
// besides those, only the lines that hold "Procedure" can change a body, so
// the rest are found with wide scans and only counted.
template <typename Prepare, typename StartText, typename Test>
bool WalkProcedureBodies(const SourceSet& set, ResultSink& list, ScanControl& control,
                         std::optional<std::string_view> onlyLinesWith, Prepare&& prepare,
                         StartText&& startText, Test&& test) {
  bool yellow = false;
  BodyTracker body;
  const Row separator;
  Row row;
  // The candidate lines are found ahead on the readers.
  std::optional<EntryTexts> scanning;
  if (onlyLinesWith) {
    scanning.emplace(set, Needles::ProcedureLinesAnd(*onlyLinesWith));
  } else {
    scanning.emplace(set);
  }
  EntryTexts& texts = *scanning;
  for (std::size_t k = 0; k < set.size(); ++k) {
    const SourceFileEntry& entry = set[k];
    yellow = !yellow;
    body.Reset();
    std::int64_t rowsInFile = 0;
    ScannedText scanned = onlyLinesWith ? texts.TakeScanned(k) : ScannedText{texts.Take(k), {}};
    const SharedText& content = scanned.Text;
    if (!content) {
      yellow = !yellow;
      continue;
    }
    const std::string fileName(FileNamePart(entry.Path));
    const auto walkLine = [&](std::int64_t number, std::string_view raw) {
      const std::string_view prepared = prepare(raw);
      WalkedLine line;
      line.Number = number;
      line.Prepared = prepared;
      line.IsStart = body.Note(number, prepared, raw);
      line.Body = &body;
      line.YellowBand = yellow;
      if (!test(line, row)) return;
      if (rowsInFile == 0) list.AddRow(separator);
      row.Cells[kLine] = std::to_string(number);
      row.Cells[kCalls] = std::string(prepared);
      if (body.Inside()) {
        row.Cells[kFunction] = EnclosingProcedureText(body.StartLine(), body.StartText(startText));
      }
      row.Cells[kFile] = fileName;
      row.Entry = k;
      list.AddRow(row);
      row = separator;
      ++rowsInFile;
    };
    if (onlyLinesWith) {
      LineFinder lines(content->View(), std::move(scanned.Lines));
      std::int64_t number = 0;
      std::int64_t skipped = 0;
      std::string_view raw;
      for (;;) {
        const bool found = lines.Next(number, raw, skipped);
        if (control.AbortCheckLines(skipped)) return false;
        if (!found) break;
        walkLine(number, raw);
        if (control.AbortCheck()) return false;
      }
    } else {
      LineSplitter lines(content->View());
      std::string_view raw;
      for (std::int64_t number = 1; lines.Next(raw); ++number) {
        walkLine(number, raw);
        if (control.AbortCheck()) return false;
      }
    }
    if (rowsInFile == 0) yellow = !yellow;
  }
  return true;
}

}  // namespace pbz
