/*
 * Builds four listings over a source set by reading every file again, line by line: the procedure
 * index, a term search, the calls of one procedure, and the calls of every indexed procedure
 * together with a Declare block. ShowAllProcedureCalls walks the ProcedureIndex that
 * ListProcedures fills. Every scan opens with ScanStarted and polls AbortCheck after each line.
 * The term search and the one-procedure search return on abort without calling ScanEnded. Rows are
 * usually added first and then repainted through UpdateRow at RowCount() - 1, the row just added.
 */
#include "reference/reference_listings.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "match/normalise.h"
#include "match/word_tests.h"
#include "scan/source_file.h"
#include "scan/source_set.h"

namespace pbz::reference {

namespace {

// Used as the text colour of a match whose case differs, and as the line-cell background of a
// header that is marked for a Declare.
const Rgb kRed{220, 0, 0};

bool StartsWith(std::string_view text, std::string_view prefix) {
  // The size test comes first, so a text shorter than the prefix never counts as a match.
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Every leading space and TAB, in any mix.
std::string_view RemoveIndentation(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // Returns a view into the same buffer; a line of blanks only gives an empty view.
  return line;
}

// Only '/' splits the path: "src/a.pb" gives "a.pb", and a path with no slash comes back whole.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Right-aligned in 6 characters; a longer number is shown whole.
std::string Padded(std::int64_t number) {
  std::string text = std::to_string(number);
  // For example, 42 becomes "    42", and 1234567 stays "1234567".
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

// "Procedure", "ProcedureC", "ProcedureDLL" or "ProcedureCDLL", then a space,
// a TAB, a "." or the end of the line.
bool IsProcedureLineText(std::string_view line) {
  // Every keyword is tried, so "ProcedureCDLL x" fails on "Procedure" (next char 'C') and then
  // matches its own keyword. "Procedure.i Foo()" matches through '.', while "ProcedureReturn x"
  // matches nothing.
  for (std::string_view keyword : {"Procedure", "ProcedureC", "ProcedureDLL", "ProcedureCDLL"}) {
    if (!StartsWith(line, keyword)) continue;
    // The bare keyword on its own counts as a procedure line.
    if (line.size() == keyword.size()) return true;
    const char next = line[keyword.size()];
    if (next == ' ' || next == '\t' || next == '.') return true;
  }
  return false;
}

// A start line opens a procedure body: a procedure line once its comment is cut.
bool IsStartLine(std::string_view line) {
  // Everything from the first ';' is dropped before the test, so "Procedure; note" still counts.
  // Callers pass text whose indentation is already removed.
  return IsProcedureLineText(line.substr(0, line.find(';')));
}

// With allKeywords false only "Global" counts. With it true, "Procedure " and "Procedure." are
// given with their follower, so "ProcedureReturn" is not taken as a declaration.
bool IsDeclarationKeywordLine(bool allKeywords, std::string_view line) {
  if (!allKeywords) return StartsWith(line, "Global");
  for (std::string_view keyword :
       {"Protected", "Static", "Shared", "Procedure ", "Procedure.", "Global"}) {
    if (StartsWith(line, keyword)) return true;
  }
  return false;
}

}  // namespace

// --- The procedure listing -------------------------------------------------

void ListProcedures(const SourceSet& set, ResultSink& list, ScanControl& control,
                    ProcedureIndex& index) {
  control.ScanStarted();
  // The index is cleared, so running the listing again replaces the earlier entries.
  index.clear();
  // Flipped before a file's first row, so files with procedures alternate shades; a file without
  // procedures leaves the shade as it is.
  bool yellow = false;  // starts at cyan
  for (std::size_t source = 0; source < set.size(); ++source) {
    const std::optional<std::string> file = ReadSourceFile(set[source].Path);
    // An unreadable file adds no rows and no index entries.
    if (!file) continue;
    std::int64_t lineNumber = 1;
    int rowCount = 0;
    LineSplitter lines(*file);
    std::string_view line;
    while (lines.Next(line)) {
      std::string_view prepared = RemoveIndentation(line);
      const std::size_t semicolon = prepared.find(';');
      // "  Procedure Foo() ; x" becomes "Procedure Foo() ", with the trailing space kept.
      if (semicolon != std::string_view::npos) prepared = prepared.substr(0, semicolon);
      if (IsProcedureLineText(prepared)) {
        // The source index is stored so that ShowAllProcedureCalls can later place the definition
        // with PositionOf.
        index.push_back(ProcedureEntry{std::string(prepared), FileNameOf(set[source].Path),
                                       lineNumber, source});
        if (rowCount == 0) yellow = !yellow;
        Row row = RowFromText(Padded(lineNumber) + "\n\n\n" + std::string(prepared) + "\n" +
                              FileNameOf(set[source].Path));
        list.AddRow(row);
        ++rowCount;
        Row coloured = row;
        coloured.Background = yellow ? Rgb{255, 255, 230} : Rgb{185, 255, 255};
        list.UpdateRow(list.RowCount() - 1, coloured);
      }
      // Counted for every line, matched or not, so numbers stay 1-based within each file.
      ++lineNumber;
      // On abort the index keeps what it holds so far.
      if (control.AbortCheck()) {
        control.ScanEnded();
        return;
      }
    }
  }
  control.ScanEnded();
}

// --- The term search -------------------------------------------------------

void TermSearchListing(const std::string& term, const SourceSet& set, PageHost& pages,
                       ScanControl& control) {
  control.ScanStarted();
  // Results go into the current page, which is relabelled rather than replaced.
  pages.RelabelCurrentPage("Terms: ", term);
  ResultSink& list = pages.CurrentList();
  // Flipped for each file and flipped back at the end when the file gave no rows, so only files
  // with matches alternate.
  bool flag = false;
  for (const SourceFileEntry& entry : set) {
    flag = !flag;
    bool inside = false;
    std::string enclosing;
    bool fileHasRows = false;
    int rowsInFile = 0;
    const std::optional<std::string> file = ReadSourceFile(entry.Path);
    if (file) {
      std::int64_t lineNumber = 1;
      LineSplitter lines(*file);
      std::string_view line;
      while (lines.Next(line)) {
        // Unlike the procedure listing, the trailing comment stays on the line; only IsStartLine
        // cuts it.
        const std::string prepared(RemoveIndentation(line));
        bool caseDiffers = false;
        // Whole-line comments are skipped, but they still count toward the line number.
        if (!StartsWith(prepared, ";")) {
          // The start line itself is also tested against the term.
          if (IsStartLine(prepared)) {
            inside = true;
            enclosing = Padded(lineNumber) + " " + prepared;
          } else if (IsProcedureEnd(prepared)) {
            inside = false;
          }
          const TermWordResult result = TermWordTest(prepared, term);
          const std::string mark(result.UsageMark);
          if (result.Match != WordMatch::kNone) {
            if (result.Match == WordMatch::kOtherCase) caseDiffers = true;
            // One blank row goes before each file's first match.
            if (!fileHasRows) {
              list.AddRow(Row{});
              fileHasRows = true;
            }
            // The plain row is added, then replaced at 162 by the same row with its extra cells
            // and colour.
            list.AddRow(RowFromText(std::to_string(lineNumber) + "\n" + prepared));
            ++rowsInFile;
            Row row = RowFromText(std::to_string(lineNumber) + "\n" + prepared);
            // Shade 50 darkens declaration lines: a yellow Global row gets Rgb{255, 255, 190}, and
            // a cyan one gets Rgb{145, 255, 255}.
            int shade = 0;
            // Inside a procedure, any declaration keyword shades the row; outside one, only Global
            // does.
            if (inside) {
              row.Cells[kFunction] = enclosing;
              if (IsDeclarationKeywordLine(true, prepared)) shade = 50;
            } else if (IsDeclarationKeywordLine(false, prepared)) {
              shade = 50;
            }
            row.Cells[kFile] = FileNameOf(entry.Path);
            // The usage mark fills the count cell only when it has text.
            if (!mark.empty()) row.Cells[kCount] = mark;
            row.Background = flag ? Rgb{255, 255, static_cast<std::uint8_t>(240 - shade)}
                                  : Rgb{static_cast<std::uint8_t>(195 - shade), 255, 255};
            if (caseDiffers) row.TextColour[kCalls] = kRed;
            list.UpdateRow(list.RowCount() - 1, row);
          }
        }
        ++lineNumber;
        if (control.AbortCheck()) return;  // Stop stays enabled
      }
    }
    if (rowsInFile == 0) flag = !flag;
  }
  control.ScanEnded();
}

// --- Calls of one procedure ------------------------------------------------

namespace {

// Keeps the text up to the first '(', appends '(' and removes spaces: "Foo (a, b)" gives "Foo(",
// and "Foo" gives "Foo(" too. TABs are kept.
std::string CallTermFromText(std::string_view procedureText) {
  std::string term(procedureText.substr(0, procedureText.find('(')));
  term += "(";
  term.erase(std::remove(term.begin(), term.end(), ' '), term.end());
  return term;
}

// Opens a new page for the listing, and returns its row count, or 0 on abort.
std::int64_t ListProcedureCalls(const std::string& procedureText, const SourceSet& set,
                                PageHost& pages, ScanControl& control) {
  control.ScanStarted();
  pages.OpenResultPage("Proc: ", procedureText);
  pages.RefreshPageSelector();
  ResultSink& list = pages.CurrentList();
  const std::string callTerm = CallTermFromText(procedureText);
  bool flag = false;
  for (const SourceFileEntry& entry : set) {
    flag = !flag;
    bool inside = false;
    std::string enclosing;
    bool fileHasRows = false;
    int rowsInFile = 0;
    const std::optional<std::string> file = ReadSourceFile(entry.Path);
    if (file) {
      std::int64_t lineNumber = 1;
      LineSplitter lines(*file);
      std::string_view line;
      while (lines.Next(line)) {
        // The normalised line is used for the start and end tests, the call test and the row text
        // alike.
        const std::string prepared = NormaliseCallLine(RemoveIndentation(line), callTerm);
        bool caseDiffers = false;
        // Start lines are never tested for calls, so the procedure's own definition is not listed.
        if (IsStartLine(prepared)) {
          inside = true;
          enclosing = Padded(lineNumber) + " " + prepared;
        } else {
          if (IsProcedureEnd(prepared)) inside = false;
          const WordMatch result = CallWordTest(prepared, callTerm);
          if (result != WordMatch::kNone) {
            if (result == WordMatch::kOtherCase) caseDiffers = true;
            if (!fileHasRows) {
              list.AddRow(Row{});
              fileHasRows = true;
            }
            // Unlike the term search, the row is finished before it is added once.
            Row row = RowFromText(std::to_string(lineNumber) + "\n" + prepared);
            ++rowsInFile;
            if (inside) row.Cells[kFunction] = enclosing;
            row.Cells[kFile] = FileNameOf(entry.Path);
            row.Background = flag ? Rgb{255, 255, 230} : Rgb{185, 255, 255};
            if (caseDiffers) row.TextColour[kCalls] = kRed;
            list.AddRow(row);
          }
        }
        ++lineNumber;
        if (control.AbortCheck()) return 0;  // Stop stays enabled
      }
    }
    if (rowsInFile == 0) flag = !flag;
  }
  control.ScanEnded();
  // The count includes the blank separator rows: three calls spread over two files give 5 on a
  // page that started empty.
  return static_cast<std::int64_t>(list.RowCount());
}

}  // namespace

std::int64_t ShowProcedureCalls(const std::string& word, const SourceSet& set, PageHost& pages,
                                ScanControl& control) {
  // With no word, the selected row is used; otherwise a definition line is made up, so "Foo"
  // becomes "Procedure Foo".
  const std::string text = word.empty() ? pages.SelectedRowText() : "Procedure " + word;
  const std::size_t keyword = text.find("Procedure");
  if (keyword == std::string::npos) return 0;
  // The text is kept from the keyword onward, so a row that starts with a line number still passes
  // the start test.
  const std::string kept = text.substr(keyword);
  if (!IsStartLine(kept)) return 0;
  const std::size_t blank = kept.find_first_of(" \t");
  // "Procedure.i  Foo(a)" gives "Foo(a)": the text after the first blank, with the remaining
  // leading blanks removed below.
  std::string procedureText = blank == std::string::npos ? "" : kept.substr(blank + 1);
  procedureText.erase(0, procedureText.find_first_not_of(" \t"));
  // The page stays hidden while ListProcedureCalls fills it.
  pages.HideCurrentPage();
  const std::int64_t result = ListProcedureCalls(procedureText, set, pages, control);
  pages.ShowCurrentPage();
  return result;
}

// --- All procedure calls ---------------------------------------------------

namespace {

// The entry's IncludeChain with the line number appended; these vectors are compared
// lexicographically with < below.
std::vector<std::int64_t> PositionOf(const SourceSet& set, std::size_t entry, std::int64_t line) {
  std::vector<std::int64_t> position = IncludeChain(set, entry);
  position.push_back(line);
  return position;
}

bool IsDeclareRow(std::string_view prepared) {
  // Unlike IsProcedureLineText, a follower character is required: "Declare.i Foo(x)" counts, but
  // "DeclareModule X" and a bare "Declare" do not.
  for (std::string_view keyword : {"Declare", "DeclareC", "DeclareDLL", "DeclareCDLL"}) {
    if (StartsWith(prepared, keyword) && prepared.size() > keyword.size() &&
        (prepared[keyword.size()] == ' ' || prepared[keyword.size()] == '\t' ||
         prepared[keyword.size()] == '.')) {
      return true;
    }
  }
  return false;
}

// The text after the keyword and its blank; a TAB after the keyword counts
// like a space, as the procedure listing lets it stand there.
std::string ProcedureTextOfDefinition(const std::string& definitionLine) {
  const std::size_t blank = definitionLine.find_first_of(" \t");
  // A line with no blank is returned whole.
  if (blank == std::string::npos) return definitionLine;
  return std::string(RemoveIndentation(std::string_view(definitionLine).substr(blank + 1)));
}

// One matched line of a procedure call scan: where it stands, and whether it is a Declare line.
struct CallRecord {
  std::vector<std::int64_t> Position;
  bool Declaration = false;
};

}  // namespace

// For each indexed procedure, adds a grey header, then its call rows and a blank row, and then
// repaints the header with the call count. When no calls are found the header turns orange. When
// the procedure is used before its definition with no Declare earlier, its line cell turns red and
// it is queued for the Declare block.
void ShowAllProcedureCalls(const ProcedureIndex& index, const SourceSet& set, PageHost& pages,
                           ScanControl& control, DeclareList& declares,
                           const std::function<void(const std::string&)>& setClipboard) {
  pages.OpenResultPage("", "All Procedure-Calls...");
  pages.RefreshPageSelector();
  // Set on abort; it ends both the file loop and the procedure loop, leaving the current header
  // without a count.
  bool stop = false;
  std::size_t headerRow = 0;
  control.ScanStarted();
  declares.clear();
  for (const ProcedureEntry& procedure : index) {
    std::int64_t callCount = 0;
    ResultSink& list = pages.CurrentList();
    Row header =
        RowFromText(std::to_string(procedure.LineNumber) + "\n" + procedure.DefinitionLine);
    header.Cells[kFile] = procedure.FileName;
    list.AddRow(header);
    // The header's index is remembered because call rows follow it; it is repainted at 371.
    headerRow = list.RowCount() - 1;
    header.Background = Rgb{220, 220, 220};
    list.UpdateRow(headerRow, header);
    const std::string callTerm =
        CallTermFromText(ProcedureTextOfDefinition(procedure.DefinitionLine));
    std::vector<CallRecord> calls;

    for (std::size_t e = 0; e < set.size() && !stop; ++e) {
      bool inside = false;
      std::string enclosing;
      const std::optional<std::string> file = ReadSourceFile(set[e].Path);
      if (!file) continue;
      std::int64_t lineNumber = 1;
      LineSplitter lines(*file);
      std::string_view line;
      while (lines.Next(line)) {
        const std::string prepared = NormaliseCallLine(RemoveIndentation(line), callTerm);
        bool caseDiffers = false;
        if (IsStartLine(prepared)) {
          inside = true;
          // Unlike the other listings, the line number here is not padded: "12 Procedure Foo()".
          enclosing = std::to_string(lineNumber) + " " + prepared;
        } else {
          if (IsProcedureEnd(prepared)) inside = false;
          const WordMatch result = CallWordTest(prepared, callTerm);
          if (result != WordMatch::kNone) {
            if (result == WordMatch::kOtherCase) caseDiffers = true;
            Row row = RowFromText(std::to_string(lineNumber) + "\n" + prepared);
            ++callCount;
            // Declare lines are counted as calls too; the flag only matters for the mark.
            calls.push_back(CallRecord{PositionOf(set, e, lineNumber), IsDeclareRow(prepared)});
            if (inside) row.Cells[kFunction] = enclosing;
            row.Cells[kFile] = FileNameOf(set[e].Path);
            if (caseDiffers) row.TextColour[kCalls] = kRed;
            list.AddRow(row);
          }
        }
        ++lineNumber;
        if (control.AbortCheck()) {
          stop = true;
          break;
        }
      }
    }
    if (stop) break;

    // A blank row separates each procedure's block.
    list.AppendRow(Row{});
    header.Cells[kCount] = std::to_string(callCount);
    if (callCount == 0) header.Background = Rgb{255, 185, 0};
    // Marked when the earliest call that is no Declare line stands before
    // the definition and no Declare line stands before that call.
    const std::vector<std::int64_t> definition =
        PositionOf(set, procedure.Source, procedure.LineNumber);
    const CallRecord* earliest = nullptr;
    for (const CallRecord& call : calls) {
      // Example: definition at {0, 50}, a call at {0, 10} and a Declare at {0, 5}. The earliest
      // call is {0, 10}, which marks the procedure; then the Declare at {0, 5} clears the mark.
      // Without that Declare the procedure stays marked.
      if (!call.Declaration && (!earliest || call.Position < earliest->Position)) earliest = &call;
    }
    bool marked = earliest && earliest->Position < definition;
    for (const CallRecord& call : calls) {
      if (marked && call.Declaration && call.Position < earliest->Position) marked = false;
    }
    if (marked) {
      header.CellBackground[kLine] = kRed;
      declares.push_back(DeclareEntry{procedure.DefinitionLine, procedure.FileName});
    }
    list.UpdateRow(headerRow, header);
  }
  control.ScanEnded();
  // CopyDeclareBlock sorts declares and inserts header entries into it in place.
  const std::string block = reference::CopyDeclareBlock(declares);
  if (!block.empty() && setClipboard) setClipboard(block);
}

// --- The declaration block -------------------------------------------------

std::string CopyDeclareBlock(DeclareList& declares) {
  // An empty list gives an empty block, so no clipboard call is made.
  if (declares.empty()) return {};
  // Compares as unsigned bytes, so bytes of 0x80 and above sort after ASCII whatever the
  // signedness of char.
  const auto byteLess = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  const auto byLine = [&](const DeclareEntry& a, const DeclareEntry& b) {
    return byteLess(a.DefinitionLine, b.DefinitionLine);
  };
  // Sorted by file first; each file's group is then sorted by definition line below, and the
  // stable sort keeps equal lines in order.
  std::stable_sort(declares.begin(), declares.end(),
                   [&](const DeclareEntry& a, const DeclareEntry& b) {
                     return byteLess(a.FileName, b.FileName);
                   });
  // The leading header uses the first file after sorting, with only ";" in front. Header entries
  // have an empty file name; index 0 is never compared because i starts at 1.
  declares.insert(declares.begin(), DeclareEntry{";" + declares.front().FileName, ""});
  std::string group = declares[1].FileName;
  std::size_t groupStart = 1;
  // Example: after sorting, entries A2, A1, B1 with the header makes [";A", A2, A1, B1]. At i=3
  // the file changes, so [1,3) sorts to A1, A2 and "; Declares from: B" goes in before B1. A final
  // group of one needs no sort.
  for (std::size_t i = 1; i < declares.size(); ++i) {
    if (declares[i].FileName == group) {
      if (i + 1 == declares.size()) {
        std::stable_sort(declares.begin() + static_cast<std::ptrdiff_t>(groupStart), declares.end(),
                         byLine);
      }
      continue;
    }
    std::stable_sort(declares.begin() + static_cast<std::ptrdiff_t>(groupStart),
                     declares.begin() + static_cast<std::ptrdiff_t>(i), byLine);
    declares.insert(declares.begin() + static_cast<std::ptrdiff_t>(i),
                    DeclareEntry{"; Declares from: " + declares[i].FileName, ""});
    ++i;  // now at the entry that opened the new group
    group = declares[i].FileName;
    groupStart = i;
  }
  std::string text;
  for (const DeclareEntry& entry : declares) {
    std::string line = entry.DefinitionLine;
    // Only the leading keyword of a definition line changes.
    if (StartsWith(line, "Procedure")) {
      // Only the first nine characters are replaced: "ProcedureC Foo()" becomes "DeclareC Foo()".
      // Header lines start with ';' and stay as they are.
      line.replace(0, 9, "Declare");
    }
    // Every line ends in CRLF, the last one too.
    text += line + "\r\n";
  }
  return text;
}

}  // namespace pbz::reference
