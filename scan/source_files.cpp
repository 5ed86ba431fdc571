#include "scan/source_files.h"

#include "core/text.h"

namespace pbz {

void ListSourceFiles(const std::vector<IncludeRecord>& includes, ResultSink& list) {
  for (const IncludeRecord& record : includes) {
    Row row;
    if (record.Line > 0) row.Cells[kLine] = PadLineNumber(record.Line);
    row.Cells[kCalls] = record.Statement;
    row.Cells[kFunction] = record.NotRead.empty() ? record.Path : "not read: " + record.NotRead;
    row.Cells[kFile] = record.IncludedBy;
    if (record.Missing) {
      row.Background = kSourceMissingPink;
    } else if (!record.NotRead.empty()) {
      row.Background = kSourceSkippedLavender;
    }
    list.AppendRow(row);
  }
}

std::string MissingIncludesNotice(std::size_t missing) {
  if (missing == 0) return {};
  return " \xE2\x80\x94 " + std::to_string(missing) +
         (missing == 1 ? " include file" : " include files") +
         " could not be read (right-click > Source files)";
}

}  // namespace pbz
