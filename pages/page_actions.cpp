#include "pages/page_actions.h"

#include <optional>

#include "calls/calls.h"
#include "match/term_search.h"
#include "scan/source_files.h"

namespace pbz {

std::int64_t ShowProcedureCalls(const std::string& word, const SourceSet& set, PageHost& pages,
                                ScanControl& control) {
  const std::optional<std::string> procedureText =
      word.empty() ? ProcedureTextInRow(pages.SelectedRowText()) : ProcedureTextOfWord(word);
  if (!procedureText) return 0;
  pages.HideCurrentPage();
  pages.OpenResultPage(kKindProc, *procedureText);
  pages.RefreshPageSelector();
  const std::int64_t result = ListProcedureCalls(*procedureText, set, pages.CurrentList(), control);
  pages.ShowCurrentPage();
  return result;
}

void ShowTermSearch(const std::string& term, const SourceSet& set, PageHost& pages,
                    ScanControl& control) {
  pages.RelabelCurrentPage(kKindTerms, term);
  TermSearchListing(term, set, pages.CurrentList(), control);
}

void ShowAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, PageHost& pages,
                           ScanControl& control, DeclareList& declares,
                           const std::function<void(const std::string&)>& setClipboard) {
  pages.OpenResultPage("", "All Procedure-Calls...");
  pages.RefreshPageSelector();
  ListAllProcedureCalls(index, set, pages.CurrentList(), control, declares);
  const std::string block = CopyDeclareBlock(declares);
  if (!block.empty() && setClipboard) setClipboard(block);
}

void ShowSourceFiles(const std::vector<IncludeRecord>& includes, PageHost& pages) {
  pages.OpenResultPage("", kSourceFilesTitle);
  pages.RefreshPageSelector();
  ListSourceFiles(includes, pages.CurrentList());
}

}  // namespace pbz
