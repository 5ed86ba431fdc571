#include "scan/procedures.h"

#include <optional>
#include <utility>

#include "core/text.h"
#include "scan/entry_texts.h"
#include "scan/line_finder.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

// The rows, and the index when one is asked for.
void ListProceduresInto(const SourceSet& set, ResultSink& list, ScanControl& control,
                        ProcedureIndex* index) {
  control.ScanStarted();
  if (index) index->clear();
  // Starts at cyan so that the first file with rows turns it to yellow; a file
  // without rows takes no turn.
  bool yellow = false;
  bool stopped = false;
  // Only lines that hold "Procedure" can be procedure lines; the others are
  // found with wide scans, ahead of this loop on the readers, and only
  // counted.
  EntryTexts texts(set, Needles::ProcedureLinesAnd(std::string_view()));
  // One row for every procedure, its cells overwritten: their room is kept.
  Row row;
  for (std::size_t source = 0; source < set.size() && !stopped; ++source) {
    ScannedText scanned = texts.TakeScanned(source);
    if (!scanned.Text) continue;
    const std::string fileName(FileNamePart(set[source].Path));
    std::size_t rows = 0;
    LineFinder lines(scanned.Text->View(), std::move(scanned.Lines));
    std::int64_t number = 0;
    std::int64_t skipped = 0;
    std::string_view line;
    for (;;) {
      const bool found = lines.Next(number, line, skipped);
      if (control.AbortCheckLines(skipped)) {
        stopped = true;
        break;
      }
      if (!found) break;
      std::string_view prepared = TrimLeadingBlanks(line);
      prepared = prepared.substr(0, prepared.find(';'));
      if (IsProcedureStart(prepared)) {
        if (rows == 0) yellow = !yellow;
        row.Cells[kLine] = PadLineNumber(number);
        row.Cells[kFunction] = prepared;
        row.Cells[kFile] = fileName;
        row.Entry = source;
        row.Background = yellow ? kFileBandYellow : kFileBandCyan;
        if (index)
          index->push_back(ProcedureEntry{std::string(prepared), fileName, number, source});
        list.AddRow(row);
        ++rows;
      }
      if (control.AbortCheck()) {
        stopped = true;
        break;
      }
    }
  }
  control.ScanEnded();
}

}  // namespace

void ListProcedures(const SourceSet& set, ResultSink& list, ScanControl& control,
                    ProcedureIndex& index) {
  ListProceduresInto(set, list, control, &index);
}

void ListProcedures(const SourceSet& set, ResultSink& list, ScanControl& control) {
  ListProceduresInto(set, list, control, nullptr);
}

}  // namespace pbz
