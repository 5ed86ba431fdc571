#include "match/declaration.h"

#include "core/text.h"

namespace pbz {

bool DeclarationTest(bool allKeywords, std::string_view line) {
  // Outside a procedure only a global declares anything the search cares about.
  if (!allKeywords) return StartsWith(line, "Global");
  for (const std::string_view keyword : kDeclarationKeywords) {
    if (StartsWith(line, keyword)) return true;
  }
  return false;
}

}  // namespace pbz
