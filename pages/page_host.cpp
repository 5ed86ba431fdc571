#include "pages/page_host.h"

namespace pbz {

std::string PageHeaderText(const std::string& kind, const std::string& title) {
  return kind + title + "...";
}

std::string PageSelectorEntry(const std::string& kind, const std::string& title) {
  if (kind == kKindTerms) return title;
  // A display name ("Module::Name") has no parameters to cut.
  if (kind == kKindRefs) return kind + title;
  if (kind == kKindCallees || kind == kKindWhy)
    return kind + title.substr(0, title.find('(')) + "(";
  return title.substr(0, title.find('(')) + "(";
}

}  // namespace pbz
