// Every listing against its plain reading (tests/reference): the same rows,
// colours, selection, pages, procedure index, Declare list and clipboard text,
// on generated programs, on hand-written awkward ones and on every golden
// case, and the same output when the user stops at any line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calls/all_calls.h"
#include "calls/calls.h"
#include "match/normalise.h"
#include "match/term_search.h"
#include "pages/memory_pages.h"
#include "pages/page_actions.h"
#include "reference/reference_listings.h"
#include "reference/reference_source_set.h"
#include "scan/procedures.h"
#include "scan/source_set.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// --- Comparing ---------------------------------------------------------------

std::string Describe(const Row& row) {
  // Builds a one-line text of a row for failure messages. The cells are joined by " | ", then come
  // the row background, each column's text colour and each cell background. Each colour is printed
  // as r,g,b, or "-" when unset, so a row with no background shows "bg -".
  std::ostringstream out;
  out << "[";
  for (std::size_t c = 0; c < kColumnCount; ++c) out << (c ? " | " : "") << row.Cells[c];
  out << "]";
  // The int() casts make each channel print as a number even when the channel type is char-sized.
  const auto rgb = [&](const std::optional<Rgb>& colour) {
    if (colour)
      out << int(colour->r) << "," << int(colour->g) << "," << int(colour->b);
    else
      out << "-";
  };
  out << " bg ";
  rgb(row.Background);
  out << " text ";
  for (const auto& colour : row.TextColour) {
    rgb(colour);
    out << " ";
  }
  out << "cellbg ";
  for (const auto& colour : row.CellBackground) {
    rgb(colour);
    out << " ";
  }
  return out.str();
}

::testing::AssertionResult SameList(const MemoryList& fast, const MemoryList& plain) {
  // Compares rows pairwise up to the shorter length first, so the first differing row is reported
  // with both descriptions. Only then are the lengths compared, and then the selection.
  const std::vector<Row>& a = fast.Rows();
  const std::vector<Row>& b = plain.Rows();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!(a[i] == b[i])) {
      return ::testing::AssertionFailure()
             << "row " << i << " differs:\n  fast:  " << Describe(a[i])
             << "\n  plain: " << Describe(b[i]);
    }
  }
  // Names the first row that only one side has: with 5 fast rows and 3 plain ones, fast's row 3 is
  // described.
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure()
           << "fast has " << a.size() << " rows, plain " << b.size()
           << "; first extra: " << Describe(a.size() > b.size() ? a[b.size()] : b[a.size()]);
  }
  if (fast.Selected() != plain.Selected()) {
    return ::testing::AssertionFailure() << "selected rows differ";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePages(const MemoryPages& fast, const MemoryPages& plain) {
  // Counts are checked first so the pairwise indexing below stays inside both page lists.
  if (fast.Pages().size() != plain.Pages().size()) {
    return ::testing::AssertionFailure()
           << "page counts differ: " << fast.Pages().size() << " vs " << plain.Pages().size();
  }
  for (std::size_t p = 0; p < fast.Pages().size(); ++p) {
    const MemoryPage& a = *fast.Pages()[p];
    const MemoryPage& b = *plain.Pages()[p];
    // Kind, title, header text and visibility must all match, though the message shows only the
    // two header texts.
    if (a.Kind != b.Kind || a.Title != b.Title || a.HeaderText != b.HeaderText ||
        a.Visible != b.Visible) {
      return ::testing::AssertionFailure()
             << "page " << p << " differs: '" << a.HeaderText << "' vs '" << b.HeaderText << "'";
    }
    ::testing::AssertionResult rows = SameList(a.List, b.List);
    // The row failure keeps its own text and gains the page index.
    if (!rows) return rows << " (page " << p << ")";
  }
  // Only after every page matches are the current page and the page selector's entries and state
  // compared.
  if (fast.Current() != plain.Current() || fast.SelectorEntries() != plain.SelectorEntries() ||
      fast.SelectorActive() != plain.SelectorActive()) {
    return ::testing::AssertionFailure() << "current page or selector differs";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameControl(const StopAfterLines& fast, const StopAfterLines& plain) {
  // Only the two outputs of the stop control are compared: how many lines were checked and whether
  // Stop stayed enabled.
  if (fast.LinesChecked != plain.LinesChecked || fast.StopEnabled != plain.StopEnabled) {
    return ::testing::AssertionFailure()
           << "lines checked " << fast.LinesChecked << " vs " << plain.LinesChecked
           << ", Stop enabled " << fast.StopEnabled << " vs " << plain.StopEnabled;
  }
  return ::testing::AssertionSuccess();
}

// Flattens a Declare list to one "definition @file" line per entry, so two lists compare as
// strings in order and a mismatch prints readably.
std::string DeclareText(const DeclareList& list) {
  std::string text;
  for (const DeclareEntry& entry : list)
    text += entry.DefinitionLine + " @" + entry.FileName + "\n";
  return text;
}

// --- Running both ------------------------------------------------------------

struct Program {
  // Name labels failures through SCOPED_TRACE; MainFile is the file the source set is collected
  // from.
  std::string Name;
  std::string MainFile;
  SourceSetOptions Options;
  std::vector<std::string> Words;  // looked up as calls and as terms, besides the procedures
};

// Stop points: every line when `everyLine`, else a spread over the run.
std::vector<std::int64_t> StopPoints(std::int64_t total, bool everyLine) {
  // A point of n stops the run after n checked lines; 0 is kept out, as the full runs use it.
  std::vector<std::int64_t> points;
  if (everyLine) {
    // Runs to total + 1, so the last point lies one past the lines a full run checks.
    for (std::int64_t n = 1; n <= total + 1; ++n) points.push_back(n);
    return points;
  }
  // Fixed points at both ends of the run; the n >= 1 filter drops those that turn zero or negative
  // when total is 0 or 1.
  for (std::int64_t n :
       {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, total - 1, total, total + 1}) {
    if (n >= 1) points.push_back(n);
  }
  // About 22 spread points, each shifted by k % 5 so they do not all sit on multiples of the step.
  // With total 230, step is 10 and the points are 11, 22, 33, 44, 50, … 222. With a small total
  // the shift can pass the end: total 5 gives 2, 4, 6, 8.
  const std::int64_t step = std::max<std::int64_t>(1, total / 23);
  for (std::int64_t k = 1; k * step < total; ++k) points.push_back(k * step + k % 5);
  return points;
}

// Holds one program's collected source set and runs each listing through both the fast code and
// the reference, each time on fresh outputs. The procedure listing runs first because its index
// feeds the words, the terms and the all-calls run.
class Differential {
 public:
  // The source set is collected once and shared by both sides, so any difference comes from the
  // listings. program_ is a reference, so the Program must outlive this object.
  Differential(const Program& program, bool everyLine)
      : program_(program),
        everyLine_(everyLine),
        set_(CollectSourceSet(program.MainFile, program.Options)) {}

  // Every later comparison uses the plain index returned here, so both sides of those comparisons
  // search the same procedures.
  void Run() {
    SCOPED_TRACE(program_.Name);
    ProcedureIndex index = CompareProcedures();
    for (const std::string& word : Words(index)) CompareCalls(word);
    for (const std::string& term : Terms(index)) CompareTerms(term);
    CompareAllCalls(index);
  }

 private:
  // First a full run whose plain LinesChecked gives the stop points, then the two indexes entry by
  // entry. Then comes a run at each stop point, which checks only list, control and index size.
  ProcedureIndex CompareProcedures() {
    ProcedureIndex fastIndex;
    ProcedureIndex plainIndex;
    std::int64_t total = 0;
    {
      MemoryList fast;
      MemoryList plain;
      StopAfterLines fastControl(0);
      StopAfterLines plainControl(0);
      ListProcedures(set_, fast, fastControl, fastIndex);
      reference::ListProcedures(set_, plain, plainControl, plainIndex);
      EXPECT_TRUE(SameList(fast, plain)) << "procedures";
      EXPECT_TRUE(SameControl(fastControl, plainControl)) << "procedures";
      total = plainControl.LinesChecked;
    }
    // The loop runs over the shorter index, so a size mismatch still reports differing entries.
    EXPECT_EQ(fastIndex.size(), plainIndex.size());
    for (std::size_t i = 0; i < std::min(fastIndex.size(), plainIndex.size()); ++i) {
      EXPECT_EQ(fastIndex[i].DefinitionLine, plainIndex[i].DefinitionLine) << i;
      EXPECT_EQ(fastIndex[i].FileName, plainIndex[i].FileName) << i;
      EXPECT_EQ(fastIndex[i].LineNumber, plainIndex[i].LineNumber) << i;
      EXPECT_EQ(fastIndex[i].Source, plainIndex[i].Source) << i;
    }
    for (std::int64_t n : StopPoints(total, false)) {
      MemoryList fast;
      MemoryList plain;
      ProcedureIndex a;
      ProcedureIndex b;
      StopAfterLines fastControl(n);
      StopAfterLines plainControl(n);
      ListProcedures(set_, fast, fastControl, a);
      reference::ListProcedures(set_, plain, plainControl, b);
      EXPECT_TRUE(SameList(fast, plain)) << "procedures stopped at " << n;
      EXPECT_TRUE(SameControl(fastControl, plainControl)) << "procedures stopped at " << n;
      EXPECT_EQ(a.size(), b.size()) << "procedures stopped at " << n;
    }
    return plainIndex;
  }

  // The procedures' names, spread over the index, some written otherwise.
  std::vector<std::string> Words(const ProcedureIndex& index) const {
    // Starts from the program's own words and adds picks from the index.
    std::vector<std::string> words = program_.Words;
    // Takes about six procedures spread over the index: with 20 entries the step is 3, giving
    // entries 0, 3, … 18.
    const std::size_t step = std::max<std::size_t>(1, index.size() / 6);
    for (std::size_t i = 0; i < index.size(); i += step) {
      const std::string& line = index[i].DefinitionLine;
      // The text after the first blank or TAB is taken as the procedure text. "Procedure.i Foo(a)"
      // gives "Foo(a)" and the name "Foo". A nameless "Procedure (x)" gives an empty name.
      const std::size_t blank = line.find_first_of(" \t");
      if (blank == std::string::npos) continue;
      const std::string text = line.substr(blank + 1);
      std::string name = text.substr(0, text.find('('));
      words.push_back(name);
      words.push_back(text);
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The lower-case name followed by " (" tries case folding and a blank before the bracket,
      // e.g. "foo (".
      words.push_back(lower + " (");
    }
    return words;
  }

  // Terms are the program's words, every call word cut before its bracket, and then four extras: a
  // one-letter term, two keywords and an empty term.
  std::vector<std::string> Terms(const ProcedureIndex& index) const {
    std::vector<std::string> terms = program_.Words;
    for (const std::string& word : Words(index)) terms.push_back(word.substr(0, word.find('(')));
    for (const char* extra : {"x", "Global", "EndProcedure", ""}) terms.push_back(extra);
    return terms;
  }

  void CompareCalls(const std::string& word) {
    // A call term without a name is left alone by the program (no procedure
    // has an empty name); the plain reading would list every "(".
    if (CallTermOf(word) == "(") return;
    // Both sides start from the same page state, a "Procedures" result page and a refreshed
    // selector. The listing's return value is compared along with the pages.
    const auto run = [&](StopAfterLines& control, bool fast, MemoryPages& pages) {
      pages.OpenResultPage("", "Procedures");
      pages.RefreshPageSelector();
      return fast ? ShowProcedureCalls(word, set_, pages, control)
                  : reference::ShowProcedureCalls(word, set_, pages, control);
    };
    std::int64_t total = 0;
    {
      MemoryPages fast;
      MemoryPages plain;
      StopAfterLines fastControl(0);
      StopAfterLines plainControl(0);
      EXPECT_EQ(run(fastControl, true, fast), run(plainControl, false, plain)) << "calls " << word;
      EXPECT_TRUE(SamePages(fast, plain)) << "calls " << word;
      EXPECT_TRUE(SameControl(fastControl, plainControl)) << "calls " << word;
      total = plainControl.LinesChecked;
    }
    // Only the program's first word is also run at every stop point, since each stop point costs
    // two more runs.
    if (program_.Words.empty() || word != program_.Words.front()) return;
    for (std::int64_t n : StopPoints(total, false)) {
      MemoryPages fast;
      MemoryPages plain;
      StopAfterLines fastControl(n);
      StopAfterLines plainControl(n);
      EXPECT_EQ(run(fastControl, true, fast), run(plainControl, false, plain))
          << "calls " << word << " stopped at " << n;
      EXPECT_TRUE(SamePages(fast, plain)) << "calls " << word << " stopped at " << n;
      EXPECT_TRUE(SameControl(fastControl, plainControl)) << "calls " << word << " at " << n;
    }
  }

  void CompareTerms(const std::string& term) {
    // Both sides start with a "Procedures" page and a procedure-kind page titled term + "(", then
    // run the term search.
    const auto run = [&](StopAfterLines& control, bool fast, MemoryPages& pages) {
      pages.OpenResultPage("", "Procedures");
      pages.OpenResultPage(kKindProc, term + "(");
      pages.RefreshPageSelector();
      if (fast) {
        ShowTermSearch(term, set_, pages, control);
      } else {
        reference::TermSearchListing(term, set_, pages, control);
      }
    };
    MemoryPages fast;
    MemoryPages plain;
    StopAfterLines fastControl(0);
    StopAfterLines plainControl(0);
    run(fastControl, true, fast);
    run(plainControl, false, plain);
    EXPECT_TRUE(SamePages(fast, plain)) << "terms " << term;
    EXPECT_TRUE(SameControl(fastControl, plainControl)) << "terms " << term;
    // As with calls, stop points are tried only for the first word, taken from the plain run's
    // line count.
    if (program_.Words.empty() || term != program_.Words.front()) return;
    for (std::int64_t n : StopPoints(plainControl.LinesChecked, false)) {
      MemoryPages a;
      MemoryPages b;
      StopAfterLines aControl(n);
      StopAfterLines bControl(n);
      run(aControl, true, a);
      run(bControl, false, b);
      EXPECT_TRUE(SamePages(a, b)) << "terms " << term << " stopped at " << n;
      EXPECT_TRUE(SameControl(aControl, bControl)) << "terms " << term << " stopped at " << n;
    }
  }

  // Collects every output of one all-calls run: the pages, the Declare list, the last clipboard
  // text and how many times the clipboard was set.
  struct AllCallsRun {
    MemoryPages Pages;
    DeclareList Declares;
    std::string Clipboard;
    int ClipboardSets = 0;
  };

  // The Declare list starts with one stale entry on both sides, so each run must deal with a
  // non-empty list. The setter records each clipboard write.
  void RunAllCalls(const ProcedureIndex& index, StopAfterLines& control, bool fast,
                   AllCallsRun& run) {
    // A stale entry that the run must drop.
    run.Declares.push_back(DeclareEntry{"Procedure Stale()", "old.pb"});
    const std::function<void(const std::string&)> setter = [&run](const std::string& text) {
      run.Clipboard = text;
      ++run.ClipboardSets;
    };
    if (fast) {
      ShowAllProcedureCalls(index, set_, run.Pages, control, run.Declares, setter);
    } else {
      reference::ShowAllProcedureCalls(index, set_, run.Pages, control, run.Declares, setter);
    }
  }

  // Runs both sides at stop point n and compares every output. When total is given it receives the
  // plain run's LinesChecked; stop-point calls pass nullptr.
  void CompareAllCallsAt(const ProcedureIndex& index, std::int64_t n, std::int64_t* total) {
    AllCallsRun fast;
    AllCallsRun plain;
    StopAfterLines fastControl(n);
    StopAfterLines plainControl(n);
    RunAllCalls(index, fastControl, true, fast);
    RunAllCalls(index, plainControl, false, plain);
    EXPECT_TRUE(SamePages(fast.Pages, plain.Pages)) << "all-calls stopped at " << n;
    EXPECT_TRUE(SameControl(fastControl, plainControl)) << "all-calls stopped at " << n;
    EXPECT_EQ(DeclareText(fast.Declares), DeclareText(plain.Declares))
        << "all-calls stopped at " << n;
    EXPECT_EQ(fast.Clipboard, plain.Clipboard) << "all-calls stopped at " << n;
    EXPECT_EQ(fast.ClipboardSets, plain.ClipboardSets) << "all-calls stopped at " << n;
    if (total) *total = plainControl.LinesChecked;
  }

  // The full run comes first and gives the line count. The Declare block is then copied from two
  // copies of one plain-run list, so both sides get identical input. The lists are compared again
  // after the calls.
  void CompareAllCalls(const ProcedureIndex& index) {
    std::int64_t total = 0;
    CompareAllCallsAt(index, 0, &total);
    // The block text on its own, from the same Declare list.
    AllCallsRun run;
    StopAfterLines control(0);
    RunAllCalls(index, control, false, run);
    DeclareList plainList = run.Declares;
    DeclareList fastList = run.Declares;
    EXPECT_EQ(CopyDeclareBlock(fastList), reference::CopyDeclareBlock(plainList));
    EXPECT_EQ(DeclareText(fastList), DeclareText(plainList));
    // Stops after a failing point. HasFailure covers the whole test so far, so an earlier failure
    // also ends this loop after one point.
    for (std::int64_t n : StopPoints(total, everyLine_)) {
      CompareAllCallsAt(index, n, nullptr);
      if (::testing::Test::HasFailure()) break;  // one stop point tells enough
    }
  }

  // All three are set once in the constructor; set_ is built from program_.MainFile and
  // program_.Options.
  const Program& program_;
  bool everyLine_;
  SourceSet set_;
};

// --- Programs ----------------------------------------------------------------

class TempFolder {
 public:
  // mkdtemp turns the XXXXXX into a unique name and creates that folder, writing the name into the
  // string's buffer. On failure path_ stays empty, which each test checks with ASSERT_FALSE.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pbz-diff-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The error_code overload keeps remove_all from throwing inside the destructor.
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  // Parent folders are created so names such as "modules/m0.pbi" work. Binary mode writes CR LF,
  // bare CR and NUL bytes unchanged.
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories(fs::path(path_ + "/" + name).parent_path());
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

// The same home folder path the source-set test passes to both collections.
SourceSetOptions DefaultOptions() {
  return SourceSetOptions{"/nonexistent-purebasic-home/"};
}

// Lines that try the corners of the call search: nameless procedures whose
// start lines change under some names, names ending "Procedure", TABs, "$",
// calls closed up across spaces, in comments, strings and defaults, Declare
// lines, two includes on one line, calls on an include's line, a file
// included twice, a missing file, CR LF, a byte order mark and a NUL.
void WriteAwkwardProgram(const TempFolder& folder) {
  folder.Write("main.pb",
               "\xEF\xBB\xBFXIncludeFile \"a.pbi\" : XIncludeFile \"b.pbi\"\n"
               "Declare Foo(a)\n"
               "x = Foo (1) ; call Foo(2)\n"
               "Procedure (x)\n"
               "  y = e(1) + Foo(2) + rocedure (3)\n"
               "EndProcedure\n"
               "Procedure  (z)\n"
               "  Procedure(3) : e (4)\n"
               "EndProcedure\n"
               "Procedure e(a)\n"
               "  ProcedureReturn e(a - 1)\n"
               "EndProcedure\n"
               "Procedure.i Procedure\n"
               "Procedure Foo (a = Bar(1))\n"
               "  foo(2) : Foo(3)\n"
               "  x\\Foo(4) : MyFoo(5)\n"
               "\t \tr = Foo\t(6) + Foo  (6)\n"
               "  s$ = \"Foo(7)\" ; Foo(8)\n"
               "EndProcedure : Foo(9)\n"
               "ProcedureC CFoo(a)\n"
               "  Foo(10) : a$ = \"(\" ; Foo(11)\n"
               "EndProcedure\n"
               "Procedure.s Name$(a)\n"
               "  Name$(1) + NAME$ (2)\n"
               "EndProcedure\n"
               "Procedure\tTabbed (a)\n"
               "  Tabbed (1) : tabbed(2) : Tabbed\t(3)\n"
               "EndProcedure\n"
               "Procedure Bar(a) ; comment\n"
               "  Foo (Bar (1))\n"
               "EndProcedure\n"
               "XIncludeFile \"a.pbi\"\n"
               "XIncludeFile \"missing.pbi\"\n"
               "Procedure Late()\n"
               "EndProcedure\n"
               "Procedure.l x=Foo(a)\n"
               "EndProcedure\n"
               "Declare DFun() : XIncludeFile \"d.pbi\"\n"
               "XIncludeFile \"e.pbi\" : EFun()\n"
               "Procedure EFun()\n"
               "EndProcedure\n");
  // Calls on the line of the include that leads to the definition.
  folder.Write("d.pbi", "DFun()\nProcedure DFun()\nEndProcedure\n");
  // e.pbi is included on the same line as a call to EFun, and it declares and calls EFun before
  // main defines it.
  folder.Write("e.pbi", "Declare EFun()\nEFun()\n");
  // a.pbi uses CR LF line ends. main.pb XIncludes it twice, on its first line and again later.
  folder.Write("a.pbi",
               "Procedure AFun()\r\n  Late()\r\n  Foo(1)\r\n  Bar(2)\r\nEndProcedure\r\n"
               "XIncludeFile \"c.pbi\"\r\n  DeclareDLL.i AFun()\r\n");
  // Built from std::string pieces because a plain literal would end at the embedded NUL; the part
  // after the NUL ends its lines with bare CR.
  folder.Write("b.pbi", std::string("Late() : AFun()\n"
                                    "x = CFoo(1) : e (2)\n"
                                    "Procedure.l Recur(n)\n"
                                    "  Recur(n - 1)\n"
                                    "EndProcedure\n"
                                    "Procedure rocedure(a)\n"
                                    "EndProcedure\n"
                                    "rocedure(1)\n"
                                    "x = Foo(1)") +
                            std::string(1, '\0') + " Late()\rProcedure (q)\r  Late()\r");
  // c.pbi, reached through a.pbi, declares and calls Late before main defines it, and calls AFun
  // from its own procedure.
  folder.Write("c.pbi",
               "Declare Late()\n"
               "Late()\n"
               "Procedure Deep()\n"
               "  Deep() : AFun()\n"
               "EndProcedure\n");
}

// Each file includes the next twice, so every file stands in the set many
// times, with calls in every copy.
void WriteDoublingChain(const TempFolder& folder) {
  // With depth 3, main.pb includes f1 twice, each f1 includes f2 twice and each f2 includes f3
  // twice, so f3 is read 8 times. IncludeFile, unlike XIncludeFile, is used so every repeat is
  // read.
  const int depth = 3;
  for (int i = 0; i < depth; ++i) {
    const std::string next = "f" + std::to_string(i + 1) + ".pbi";
    std::string text = "IncludeFile \"" + next + "\"\n";
    text += "P" + std::to_string(i + 1) + "() : Leaf()\n";
    text += "Procedure P" + std::to_string(i) + "()\n  Leaf() : P" + std::to_string(i) +
            "()\nEndProcedure\n";
    text += "IncludeFile \"" + next + "\"\n";
    folder.Write(i == 0 ? "main.pb" : "f" + std::to_string(i) + ".pbi", text);
  }
  // The last file includes nothing, which ends the chain; it defines Leaf and declares P0.
  folder.Write("f" + std::to_string(depth) + ".pbi",
               "Procedure Leaf()\nEndProcedure\nDeclare P0()\n");
}

// A framework of modules written as such frameworks are: every module
// XIncludes the modules it needs, so most are XIncluded many times and the
// compiler reads each where depth-first reading first reaches it. Calls run
// between modules, some before the definition in compile order.
void WriteModuleFramework(const TempFolder& folder, unsigned seed) {
  // A fixed seed gives the same framework on every run.
  std::mt19937 random(seed);
  const int modules = 9;
  const auto pick = [&](int below) { return static_cast<int>(random() % unsigned(below)); };
  // The include statements write a backslash and capitals, while the files are written as
  // "modules/m<m>.pbi".
  const auto name = [](int m) { return "Modules\\M" + std::to_string(m) + ".pbi"; };
  std::string main;
  // The main file XIncludes four random modules, each followed by a call to a random module's
  // first procedure.
  for (int k = 0; k < 4; ++k) {
    main += "XIncludeFile \"" + name(pick(modules)) + "\"\n";
    main += "P" + std::to_string(pick(modules)) + "_0()\n";
  }
  // common.pbi is read twice through IncludeFile; it XIncludes module 0 and declares and calls
  // P1_1.
  main += "IncludeFile \"common.pbi\"\nIncludeFile \"common.pbi\"\n";
  folder.Write("main.pb", main);
  folder.Write("common.pbi", "XIncludeFile \"" + name(0) + "\"\nDeclare P1_1()\nP1_1()\n");
  for (int m = 0; m < modules; ++m) {
    std::string text;
    // Each module has two procedures, each with a one-in-two chance of a preceding XIncludeFile,
    // and each body calls a random procedure.
    for (int p = 0; p < 2; ++p) {
      if (pick(2) == 0) text += "XIncludeFile \"" + name(pick(modules)) + "\"\n";
      text += "Procedure P" + std::to_string(m) + "_" + std::to_string(p) + "()\n";
      text += "  P" + std::to_string(pick(modules)) + "_" + std::to_string(pick(2)) + "()\n";
      text += "EndProcedure\n";
    }
    // About one module in three XIncludes the main file back.
    if (pick(3) == 0) text += "XIncludeFile \"../main.pb\"\n";
    folder.Write("modules/m" + std::to_string(m) + ".pbi", text);
  }
}

// Four seeded frameworks, with stop points spread over each run rather than at every line.
TEST(Differential, ModuleFrameworks) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    WriteModuleFramework(folder, seed);
    const Program program{"modules seed " + std::to_string(seed),
                          folder.Path() + "/main.pb",
                          DefaultOptions(),
                          {"P0_0", "P1_1"}};
    Differential(program, false).Run();
  }
}

// The collection against its plain reading: the same entries and the same
// record of every include statement.
TEST(Differential, SourceSetsAgainstThePlainCollection) {
  std::vector<std::string> mains;
  std::vector<std::unique_ptr<TempFolder>> folders;
  // The folders are held in unique_ptrs so each lives to the end of the test, because TempFolder
  // cannot be copied.
  const auto add = [&](const std::function<void(const TempFolder&)>& write) {
    folders.push_back(std::make_unique<TempFolder>());
    write(*folders.back());
    mains.push_back(folders.back()->Path() + "/main.pb");
  };
  add(WriteAwkwardProgram);
  add(WriteDoublingChain);
  for (unsigned seed = 1; seed <= 12; ++seed) {
    add([seed](const TempFolder& folder) { WriteModuleFramework(folder, seed); });
  }
  // In each golden folder without setup.sh, the main file is the last line of its args file. A
  // folder without args yields an empty last line and is skipped.
  for (const auto& item : fs::directory_iterator(fs::path(PBZ_TEST_DATA) / "golden")) {
    if (!item.is_directory() || fs::exists(item.path() / "setup.sh")) continue;
    std::ifstream argsFile(item.path() / "args");
    std::string last;
    for (std::string line; std::getline(argsFile, line);) last = line;
    if (!last.empty() && fs::is_regular_file(item.path() / last))
      mains.push_back((item.path() / last).string());
  }
  std::size_t dropped = 0;
  for (const std::string& main : mains) {
    SCOPED_TRACE(main);
    const std::string home = "/nonexistent-purebasic-home/";
    const SourceCollection fast = CollectSources(main, home);
    const SourceCollection plain = reference::CollectSources(main, home);
    // A size mismatch ends this test, since the entry-by-entry loop would index past the shorter
    // set.
    ASSERT_EQ(fast.Set.size(), plain.Set.size());
    for (std::size_t k = 0; k < fast.Set.size(); ++k) {
      EXPECT_EQ(fast.Set[k].Path, plain.Set[k].Path) << k;
      EXPECT_EQ(fast.Set[k].IncludedBy, plain.Set[k].IncludedBy) << k;
      EXPECT_EQ(fast.Set[k].IncludeLine, plain.Set[k].IncludeLine) << k;
      EXPECT_EQ(fast.Set[k].Parent, plain.Set[k].Parent) << k;
    }
    ASSERT_EQ(fast.Includes.size(), plain.Includes.size());
    for (std::size_t k = 0; k < fast.Includes.size(); ++k) {
      EXPECT_EQ(fast.Includes[k].Line, plain.Includes[k].Line) << k;
      EXPECT_EQ(fast.Includes[k].IncludedBy, plain.Includes[k].IncludedBy) << k;
      EXPECT_EQ(fast.Includes[k].Statement, plain.Includes[k].Statement) << k;
      EXPECT_EQ(fast.Includes[k].Path, plain.Includes[k].Path) << k;
      EXPECT_EQ(fast.Includes[k].NotRead, plain.Includes[k].NotRead) << k;
      EXPECT_EQ(fast.Includes[k].Missing, plain.Includes[k].Missing) << k;
    }
    EXPECT_EQ(fast.MissingIncludes, plain.MissingIncludes);
    EXPECT_EQ(fast.Problems.size(), plain.Problems.size());
    for (const IncludeRecord& record : fast.Includes) {
      // rfind with position 0 is a starts-with test: this counts includes skipped as already
      // included.
      dropped += record.NotRead.rfind("already included", 0) == 0;
    }
  }
  // The count runs over every program, so the frameworks' repeated XIncludes must add up to more
  // than 40.
  EXPECT_GT(dropped, 40u);  // the frameworks do repeat their XIncludeFile statements
}

// Every line is a stop point here, and the words include "rocedure" and "Procedure.i", names that
// sit inside or next to the keyword.
TEST(Differential, AwkwardProgramEveryStopLine) {
  TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  WriteAwkwardProgram(folder);
  const Program program{"awkward",
                        folder.Path() + "/main.pb",
                        DefaultOptions(),
                        {"Foo", "e", "Tabbed", "Name$", "Late", "rocedure", "Procedure.i"}};
  Differential(program, true).Run();
}

// Every stop line again, over a set where each file appears several times.
TEST(Differential, DoublingChainEveryStopLine) {
  TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  WriteDoublingChain(folder);
  const Program program{
      "doubling chain", folder.Path() + "/main.pb", DefaultOptions(), {"Leaf", "P2"}};
  Differential(program, true).Run();
}

// Generated by bench/gen_corpus.py, which needs python3.
TEST(Differential, GeneratedPrograms) {
  // The test is skipped, not failed, when no python3 can be run.
  if (std::system("python3 --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is needed to generate the programs";
  }
  const std::string generator = std::string(PBZ_TEST_DATA) + "/../bench/gen_corpus.py";
  for (int seed : {1, 2, 3}) {
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string out = folder.Path() + "/corpus";
    // A small scale and three seeds; the paths are single-quoted for the shell, and the
    // generator's output is discarded.
    const std::string command = "python3 '" + generator + "' --scale 0.03 --seed " +
                                std::to_string(seed) + " --out '" + out + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Program program{"generated seed " + std::to_string(seed),
                          out + "/main.pb",
                          DefaultOptions(),
                          {"gRecord", "Count"}};
    Differential(program, false).Run();
  }
}

// Each golden folder's program, with the listing's own word added. Folders
// that need a setup script (FIFOs, generated files) are left out.
TEST(Differential, GoldenPrograms) {
  const fs::path golden = fs::path(PBZ_TEST_DATA) / "golden";
  int compared = 0;
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(golden)) {
    if (item.is_directory()) folders.push_back(item.path());
  }
  // directory_iterator gives no set order, so the folders are sorted to keep the run order stable.
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    // Folders that need setup.sh, or have no args file, are left out.
    if (fs::exists(folder / "setup.sh") || !fs::exists(folder / "args")) continue;
    std::ifstream argsFile(folder / "args");
    std::vector<std::string> args;
    for (std::string line; std::getline(argsFile, line);) args.push_back(line);
    if (args.empty() || !fs::is_regular_file(folder / args.back())) continue;
    Program program{
        folder.filename().string(), (folder / args.back()).string(), DefaultOptions(), {"Foo"}};
    // The argument after each "calls" or "terms" becomes a word: args "calls", "Bar", "main.pb"
    // give the words "Foo" and "Bar".
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "calls" || args[i] == "terms") program.Words.push_back(args[i + 1]);
    }
    // Each PUREBASIC_HOME= line of env sets the home, with "$CASE", five characters long, replaced
    // by the folder's path; the last such line wins.
    std::ifstream envFile(folder / "env");
    for (std::string line; std::getline(envFile, line);) {
      const std::string key = "PUREBASIC_HOME=";
      if (line.rfind(key, 0) != 0) continue;
      std::string home = line.substr(key.size());
      const std::size_t at = home.find("$CASE");
      if (at != std::string::npos) home.replace(at, 5, folder.string());
      program.Options.PureBasicHome = home;
    }
    Differential(program, false).Run();
    ++compared;
  }
  // Requiring more than 30 programs makes a lost or misread golden set fail the test instead of
  // passing quietly.
  EXPECT_GT(compared, 30);
}

}  // namespace
}  // namespace pbz
