/*
 * Answers what a row means beyond its cells. ProgramFiles indexes the set's distinct paths by
 * case-folded file name, so a bare "in File" name maps back to one path, or is shown relative to
 * the main file's folder when names clash. ColourMeanings reads a row's colours against its page's
 * kind and title. For a red call it derives the called name from the page, to tell a case mismatch
 * from a name inside a string.
 */
#include "pages/row_tooltip.h"

#include <algorithm>

#include "calls/all_calls.h"
#include "core/paths.h"
#include "core/printed_text.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "match/term_search.h"
#include "model/model_listings.h"
#include "pages/page_actions.h"
#include "scan/source_files.h"

namespace pbz {

namespace {

// The key of pathsByName_: "Main.pb" and "MAIN.PB" fold to one key, so both paths share one list.
std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
  return folded;
}

// Bytes from 0x80 up count as word bytes, so a name touching a non-ASCII letter is not taken as a
// whole word.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The item of "Module::Name", or the name itself.
std::string_view ItemName(std::string_view name) {
  // rfind takes the last "::": "A::B" gives "B"; a name without "::" comes back whole.
  const std::size_t colons = name.rfind("::");
  return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

// On the "All Procedure-Calls..." page a procedure's header row is grey, or orange when nothing
// calls it.
bool IsAllCallsHeader(const Row& row) {
  return row.Background == kHeaderGrey || row.Background == kNeverCalledOrange;
}

// The name of the procedure a row's call calls, where the page tells.
std::string CalledName(const PageState& page, const std::vector<Row>& rows, std::size_t index) {
  const Row& row = rows[index];
  if (page.Kind == kKindProc) return ProcedureName(page.Title);
  if (page.Kind == kKindRefs) return std::string(ItemName(page.Title));
  if (page.Kind == kKindCallees) return std::string(ItemName(row.Symbol));
  if (page.Kind.empty()) {
    // "All Procedure-Calls...": the calls follow their procedure's header.
    for (std::size_t k = index + 1; k-- > 0;) {
      if (!IsAllCallsHeader(rows[k])) continue;
      return ProcedureName(std::string(ProcedureTextOfDefinitionLine(rows[k].Cells[kCalls])));
    }
  }
  // Other pages give an empty name, which NameOnlyInStrings never finds, so the plain red meaning
  // is used.
  return {};
}

// The term of a "Terms: " page: its header names it ("Terms: Foo..."); its
// title is that of the calls page it took over.
std::string_view TermOfPage(const PageState& page) {
  // Example: header "Terms: Foo..." with kind "Terms: " gives "Foo".
  std::string_view term = page.HeaderText;
  if (StartsWith(term, page.Kind)) term.remove_prefix(page.Kind.size());
  if (term.size() >= 3 && term.substr(term.size() - 3) == "...") term.remove_suffix(3);
  return term;
}

bool OnPage(const PageState& page, const char* title) {
  return page.Kind.empty() && page.Title == title;
}

}  // namespace

ProgramFiles::ProgramFiles(const SourceSet& set) {
  // Relative paths are measured from the first entry's folder; an empty set leaves it empty.
  if (!set.empty()) mainFolder_ = std::string(FolderPart(set.front().Path));
  for (const SourceFileEntry& entry : set) {
    std::vector<std::string>& paths = pathsByName_[Folded(FileNamePart(entry.Path))];
    // A file included twice is one file.
    if (std::find(paths.begin(), paths.end(), entry.Path) == paths.end()) {
      paths.push_back(entry.Path);
    }
  }
}

std::string ProgramFiles::Relative(std::string_view path) const {
  return RelativePath(path, mainFolder_);
}

bool ProgramFiles::NameShared(std::string_view name) const {
  const auto found = pathsByName_.find(Folded(name));
  return found != pathsByName_.end() && found->second.size() > 1;
}

std::string ProgramFiles::Label(std::string_view path) const {
  const std::string_view name = FileNamePart(path);
  return NameShared(name) ? Relative(path) : std::string(name);
}

std::optional<std::string> ProgramFiles::PathOfRow(const SourceSet& set, const Row& row) const {
  // An Entry inside the set names the file outright; any other value falls back to the cell's
  // name.
  if (row.Entry < set.size()) return set[row.Entry].Path;
  const std::string_view name = FileNamePart(row.Cells[kFile]);
  if (name.empty()) return std::nullopt;
  const auto found = pathsByName_.find(Folded(name));
  // A name shared by several files cannot say which one is meant, so nothing is returned.
  if (found == pathsByName_.end() || found->second.size() != 1) return std::nullopt;
  return found->second.front();
}

std::string FileAndLine(std::string_view path, const Row& row) {
  std::string text(path);
  const std::int64_t line = TextToInteger(row.Cells[kLine]);
  // A Line cell that TextToInteger reads as 0 or less adds no ":LINE".
  if (line > 0) text += ":" + std::to_string(line);
  return text;
}

bool NameOnlyInStrings(std::string_view line, std::string_view name) {
  if (name.empty()) return false;
  bool inString = false;
  bool inside = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (c == '"') {
      inString = !inString;
      continue;
    }
    // Example: in `Debug "foo" ; Foo` with name "Foo", the match inside the string is seen, then
    // ';' ends the scan, so the result is true.
    if (!inString && c == ';') break;  // the comment
    // Skips k unless name starts here as a whole word, in any A-Z case.
    if (k + name.size() > line.size() || (k > 0 && IsWordByte(line[k - 1])) ||
        !EqualsIgnoreAsciiCase(line.substr(k, name.size()), name) ||
        (k + name.size() < line.size() && IsWordByte(line[k + name.size()]))) {
      continue;
    }
    // One occurrence outside a string settles it: false, even if others stand inside strings.
    if (!inString) return false;
    inside = true;
  }
  return inside;
}

std::vector<std::string> ColourMeanings(const PageState& page, const std::vector<Row>& rows,
                                        std::size_t index) {
  std::vector<std::string> meanings;
  if (index >= rows.size()) return meanings;
  const Row& row = rows[index];
  if (row.TextColour[kCalls] == kCaseDiffersRed) {
    if (page.Kind == kKindTerms) {
      meanings.push_back("Red: \"" + VisibleText(TermOfPage(page)) +
                         "\" is written in another letter case here");
    } else {
      const std::string name = CalledName(page, rows, index);
      if (NameOnlyInStrings(row.Cells[kCalls], name)) {
        meanings.push_back("Red: \"" + VisibleText(name) +
                           "\" stands inside a string here, in another letter case: perhaps "
                           "no call at all");
      } else {
        meanings.push_back(
            "Red: the call is written in another letter case than the procedure's name");
      }
    }
  }
  if (row.CellBackground[kLine] == kCalledBeforeRed) {
    meanings.push_back(
        "Red line number: called above its definition with no Declare before the call (the "
        "Declare lines are on the clipboard)");
  }
  if (!row.Background) return meanings;
  const Rgb background = *row.Background;
  // The Source files page's backgrounds are read only on that page, and the other pages'
  // backgrounds only elsewhere.
  if (OnPage(page, kSourceFilesTitle)) {
    if (background == kSourceMissingPink) {
      meanings.push_back("Pink: this include file could not be read");
    } else if (background == kSourceSkippedLavender) {
      meanings.push_back(
          "Lavender: left out on purpose: an include cycle, or an XIncludeFile of a file "
          "already included");
    } else if (background == kSourceNotCompiledGrey) {
      meanings.push_back(
          "Grey: not compiled for the target: it stands in a CompilerIf branch "
          "that is left out");
    }
  } else if (background == kNeverCalledOrange) {
    meanings.push_back("Orange: no line calls this procedure");
  } else if (background == kUnreachableAmber) {
    meanings.push_back("Amber: only unreachable code calls this procedure");
  } else if (background == kHeaderGrey && page.Kind.empty()) {
    meanings.push_back("Grey: a procedure's definition; the lines that call it follow");
  } else if (page.Kind == kKindRefs && background == kIndirectReferenceShade) {
    meanings.push_back(
        "Yellow: the call comes through a macro or through a module imported with UseModule");
  } else if (page.Kind == kKindTerms &&
             (background == kTermBandYellowDeclaration || background == kTermBandCyanDeclaration)) {
    meanings.push_back(
        "Deeper shade: a declaration (Global; inside a procedure also Protected, Static, "
        "Shared or the Procedure line)");
  }
  return meanings;
}

std::string JoinTooltipLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // Empty lines are skipped, and a line feed goes only between kept lines, so no line feed
    // trails.
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace pbz
