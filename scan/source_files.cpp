/*
 * Turns include records into rows of the "Source files" listing, one row per record in order,
 * shaded by what became of each file, and builds the page-header notice for unreadable includes.
 */
#include "scan/source_files.h"

#include "core/paths.h"
#include "core/text.h"

namespace pbz {

void ListSourceFiles(const std::vector<IncludeRecord>& includes, ResultSink& list,
                     const std::vector<std::string>* notCompiled) {
  // The main file's record comes first: its folder is the program's.
  const std::string folder = includes.empty() || includes.front().Line != 0
                                 ? std::string()
                                 : NormalPath(FolderPart(includes.front().Path));
  for (std::size_t k = 0; k < includes.size(); ++k) {
    const IncludeRecord& record = includes[k];
    Row row;
    // Only an include statement has a line above zero; the main file's record has 0, so its Line
    // cell stays empty.
    if (record.Line > 0) row.Cells[kLine] = PadLineNumber(record.Line);
    row.Cells[kCalls] = record.Statement;
    const std::string path = PathShownFrom(record.Path, folder);
    row.Cells[kFunction] =
        record.NotRead.empty() ? path : path + " (not read: " + record.NotRead + ")";
    row.Cells[kFile] = record.IncludedBy;
    // A not-compiled note replaces the path cell and takes precedence, so such a row is grey even
    // when its file is also missing or not read.
    if (notCompiled != nullptr && k < notCompiled->size() && !(*notCompiled)[k].empty()) {
      row.Cells[kFunction] = (*notCompiled)[k];
      row.Background = kSourceNotCompiledGrey;
    } else if (record.Missing) {
      row.Background = kSourceMissingPink;
    } else if (!record.NotRead.empty()) {
      row.Background = kSourceSkippedLavender;
    }
    list.AppendRow(row);
  }
}

std::string MissingIncludesNotice(std::size_t missing) {
  // With no missing includes the header gets nothing appended.
  if (missing == 0) return {};
  return " \xE2\x80\x94 " + std::to_string(missing) +
         (missing == 1 ? " include file" : " include files") +
         " could not be read (right-click > Source files)";
}

}  // namespace pbz
