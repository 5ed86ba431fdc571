#include "match/term_search.h"

#include <string_view>

#include "core/text.h"
#include "match/declaration.h"
#include "match/word_tests.h"
#include "scan/body_walker.h"

namespace pbz {

namespace {

// Declaration lines take a darker shade of their file's band.
Rgb TermBand(bool yellow, bool declaration) {
  if (yellow) return declaration ? kTermBandYellowDeclaration : kTermBandYellow;
  return declaration ? kTermBandCyanDeclaration : kTermBandCyan;
}

}  // namespace

void TermSearchListing(const std::string& term, const SourceSet& set, ResultSink& list,
                       ScanControl& control) {
  control.ScanStarted();
  const auto prepare = [](std::string_view raw) { return TrimLeadingBlanks(raw); };
  const auto test = [&](const WalkedLine& line, Row& row) {
    if (!line.Prepared.empty() && line.Prepared.front() == ';') return false;
    const TermWordResult hit = TermWordTest(line.Prepared, term);
    if (hit.Match == WordMatch::kNone) return false;
    row.Cells[kCount] = std::string(hit.UsageMark);
    // Inside a procedure every declaration keyword counts, outside only
    // "Global".
    row.Background = TermBand(line.YellowBand, DeclarationTest(line.Body->Inside(), line.Prepared));
    if (hit.Match == WordMatch::kOtherCase) row.TextColour[kCalls] = kCaseDiffersRed;
    return true;
  };
  // A line without the term cannot hold it as a word, unless the term holds a
  // space: blanking a literal could then make one.
  const std::optional<std::string_view> onlyLinesWith =
      term.find(' ') == std::string::npos ? std::optional<std::string_view>(term) : std::nullopt;
  // Stop leaves the rows so far and the Stop button enabled.
  if (WalkProcedureBodies(set, list, control, onlyLinesWith, prepare, prepare, test)) {
    control.ScanEnded();
  }
}

}  // namespace pbz
