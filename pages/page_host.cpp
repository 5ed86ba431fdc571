/*
 * Builds the strings a page shows outside its list: the header, the outcome suffix after a stopped
 * or empty listing, and the page selector's entry.
 */
#include "pages/page_host.h"

#include "core/text.h"

namespace pbz {

std::string PageOutcomeText(const PageState& page, std::size_t rows) {
  if (page.Stopped) {
    return " \xE2\x80\x94 stopped after " + std::to_string(rows) + (rows == 1 ? " row" : " rows");
  }
  if (rows == 0 && !page.EmptyReason.empty()) return " \xE2\x80\x94 " + ToDisplay(page.EmptyReason);
  return {};
}

std::string PageHeaderText(const std::string& kind, const std::string& title) {
  return kind + title + "...";
}

std::string PageSelectorEntry(const std::string& kind, const std::string& title) {
  if (kind == kKindTerms) return title;
  // A display name ("Module::Name") has no parameters to cut.
  if (kind == kKindRefs) return kind + title;
  // Title "Foo(a, b)" with kind "Why: " gives "Why: Foo("; a title without "(" is kept whole, then
  // gains "(".
  if (kind == kKindCallees || kind == kKindWhy)
    return kind + title.substr(0, title.find('(')) + "(";
  return title.substr(0, title.find('(')) + "(";
}

}  // namespace pbz
