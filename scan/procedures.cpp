#include "scan/procedures.h"

#include <optional>

#include "core/text.h"
#include "scan/entry_texts.h"
#include "scan/line_finder.h"
#include "scan/source_file.h"

namespace pbz {

void ListProcedures(const SourceSet& set, ResultSink& list, ScanControl& control,
                    ProcedureIndex& index) {
  control.ScanStarted();
  index.clear();
  // Starts at cyan so that the first file with rows turns it to yellow; a file
  // without rows takes no turn.
  bool yellow = false;
  bool stopped = false;
  EntryTexts texts(set);
  for (std::size_t source = 0; source < set.size() && !stopped; ++source) {
    const SharedText content = texts.Take(source);
    if (!content) continue;
    const std::string fileName(FileNamePart(set[source].Path));
    std::size_t rows = 0;
    // Only lines that hold "Procedure" can be procedure lines; the others
    // are found with wide scans and only counted.
    LineFinder lines(content->View(), std::string_view());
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
        ProcedureEntry entry{std::string(prepared), fileName, number, source};
        Row row;
        row.Cells[kLine] = PadLineNumber(number);
        row.Cells[kFunction] = entry.DefinitionLine;
        row.Cells[kFile] = fileName;
        row.Background = yellow ? kFileBandYellow : kFileBandCyan;
        index.push_back(std::move(entry));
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

}  // namespace pbz
