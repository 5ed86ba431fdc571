#include "calls/calls.h"

#include <string_view>

#include "core/text.h"
#include "match/normalise.h"
#include "match/normalise_view.h"
#include "match/word_tests.h"
#include "scan/body_walker.h"
#include "scan/source_file.h"

namespace pbz {

std::optional<std::string> ProcedureTextInRow(const std::string& text) {
  const std::size_t keyword = text.find("Procedure");
  if (keyword == std::string::npos) return std::nullopt;
  const std::string_view kept = std::string_view(text).substr(keyword);
  if (!IsProcedureStart(kept)) return std::nullopt;
  // A TAB-separated name would otherwise lose everything up to the first
  // space inside its parameters.
  std::string_view rest;
  const std::size_t blank = kept.find_first_of(" \t");
  if (blank != std::string_view::npos) rest = TrimLeadingBlanks(kept.substr(blank + 1));
  // A definition line without a name has no calls to list.
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::optional<std::string> ProcedureTextOfWord(const std::string& word) {
  return ProcedureTextInRow("Procedure " + word);
}

std::int64_t ListProcedureCalls(const std::string& procedureText, const SourceSet& set,
                                ResultSink& list, ScanControl& control) {
  control.ScanStarted();
  const std::string callTerm = CallTermOf(procedureText);
  // A call term without a name ("(") would take every parenthesis after a
  // separator for a call; no procedure has an empty name, so nothing is read.
  if (callTerm.size() <= 1) {
    control.ScanEnded();
    return 0;
  }
  const std::string_view name = std::string_view(callTerm).substr(0, callTerm.size() - 1);
  std::string scratch;
  std::string startScratch;
  bool hasName = false;
  const auto prepare = [&](std::string_view raw) {
    const std::string_view trimmed = TrimLeadingBlanks(raw);
    hasName = FindIgnoreCase(trimmed, name, 0) != std::string_view::npos;
    // Without the name the line holds no call, and normalising it would only
    // cut its comment, which never reaches into the keywords the body tests
    // look at: most lines end here.
    if (!hasName) return trimmed;
    return NormaliseCallLineInto(raw, callTerm, scratch);
  };
  // Start lines are normalised for the "(in) Function" cell, when a row
  // shows it.
  const auto startText = [&](std::string_view raw) {
    return NormaliseCallLineInto(raw, callTerm, startScratch);
  };
  const auto test = [&](const WalkedLine& line, Row& row) {
    // Start lines are never listed: that leaves out the definition and calls
    // in parameter defaults.
    if (!hasName || line.IsStart) return false;
    const WordMatch match = CallWordTest(line.Prepared, callTerm);
    if (match == WordMatch::kNone) return false;
    row.Background = line.YellowBand ? kFileBandYellow : kFileBandCyan;
    if (match == WordMatch::kOtherCase) row.TextColour[kCalls] = kCaseDiffersRed;
    return true;
  };
  const std::size_t before = list.RowCount();
  if (!WalkProcedureBodies(set, list, control, name, prepare, startText, test)) return 0;
  control.ScanEnded();
  return static_cast<std::int64_t>(list.RowCount() - before);
}

}  // namespace pbz
