// A listing that reads each file once gets only the lines it looks at, found
// by the collection while it read the file: no text is kept, the lines are
// those one pass over the whole text finds, and every listing's rows and
// stop points stay those it gives on the whole texts. The collection's own
// pass and the buffer it reads into.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calls/calls.h"
#include "core/row.h"
#include "listing_fixture.h"
#include "match/term_search.h"
#include "scan/entry_texts.h"
#include "scan/line_finder.h"
#include "scan/procedures.h"
#include "scan/source_file.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

using namespace std::string_literals;

class FoundLinesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A byte-order mark, CR LF, lone CR, a NUL, a last line without its end,
    // the name in other letter case and inside longer words, a file included
    // twice and one that is missing.
    main_ = scratch_.Write("main.pb",
                           "\xEF\xBB\xBFIncludeFile \"a.pbi\" : XIncludeFile \"gone.pbi\"\r\n"
                           "Procedure Main()\r\n  fooBar(1)\r\n  x = FOOBAR(2) ; fooBar\r\n"
                           "EndProcedure\r\nIncludeFile \"a.pbi\"\r\nMain()");
    scratch_.Write("a.pbi",
                   "; a\nProcedure.i FooBar(n)\n  Protected total\n  total + n\r"
                   "  ProcedureReturn FooBarEx(total)\nEndProcedure\n"
                   "ProcedureC FooBarEx(n)\n\0  fooBar(n - 1)\nEndProcedure\n"
                   "Global total = FooBar(3)"s);
  }

  ScratchFolder scratch_;
  std::string main_;
};

TEST_F(FoundLinesTest, OnlyTheLinesThatHoldANeedleAreKept) {
  const Needles needles = Needles::ProcedureLinesAnd("foobar");
  const SourceCollection collection = CollectSources(main_, "/opt/pb/", needles);
  ASSERT_EQ(collection.Set.size(), 4u);  // main, a, the missing file, a again
  for (const SourceFileEntry& entry : collection.Set) {
    EXPECT_FALSE(entry.Text) << entry.Path;
    const std::optional<std::string> file = ReadSourceFile(entry.Path);
    if (!file) {
      // Not tried again by the listing.
      ASSERT_TRUE(entry.Found) << entry.Path;
      EXPECT_FALSE(entry.Found->Text) << entry.Path;
      continue;
    }
    ASSERT_TRUE(entry.Found) << entry.Path;
    EXPECT_EQ(entry.Found->NeedlesKey, needles.Key());
    // The same numbers and lines as a pass over the whole text.
    const CandidateLines expected = FindCandidateLines(*file, needles);
    EXPECT_EQ(entry.Found->Lines.LineCount, expected.LineCount) << entry.Path;
    LineFinder kept(entry.Found->Text->View(), entry.Found->Lines);
    LineFinder whole(*file, expected);
    std::int64_t keptNumber = 0, wholeNumber = 0, keptSkipped = 0, wholeSkipped = 0;
    std::string_view keptLine, wholeLine;
    for (;;) {
      const bool more = kept.Next(keptNumber, keptLine, keptSkipped);
      ASSERT_EQ(more, whole.Next(wholeNumber, wholeLine, wholeSkipped)) << entry.Path;
      EXPECT_EQ(keptSkipped, wholeSkipped) << entry.Path;
      if (!more) break;
      EXPECT_EQ(keptNumber, wholeNumber) << entry.Path;
      EXPECT_EQ(keptLine, wholeLine) << entry.Path;
    }
  }
  // The entries of one file share what was kept of it.
  EXPECT_EQ(collection.Set[1].Found, collection.Set[3].Found);
}

TEST_F(FoundLinesTest, TheListingsGiveTheSameRowsAndStopAtTheSameLines) {
  const auto procedures = [](const SourceSet& set, ScanControl& control, MemoryList& list) {
    ProcedureIndex index;
    ListProcedures(set, list, control, index);
  };
  const auto calls = [](const SourceSet& set, ScanControl& control, MemoryList& list) {
    ListProcedureCalls("FooBar(n)", set, list, control);
  };
  const auto terms = [](const SourceSet& set, ScanControl& control, MemoryList& list) {
    TermSearchListing("total", set, list, control);
  };
  struct Case {
    const char* name;
    std::function<void(const SourceSet&, ScanControl&, MemoryList&)> run;
    std::string onlyLinesWith;  // as the batch command line asks the collection
  };
  const Case cases[] = {
      {"procedures", procedures, ""}, {"calls", calls, "FooBar"}, {"terms", terms, "total"}};
  for (const Case& c : cases) {
    // Never stopped, then stopped at every check in turn.
    for (std::int64_t stopAt = 0; stopAt < 40; ++stopAt) {
      RecordingControl wholeControl(stopAt);
      MemoryList whole;
      c.run(CollectSources(main_, "/opt/pb/", true).Set, wholeControl, whole);
      RecordingControl keptControl(stopAt);
      MemoryList kept;
      c.run(CollectSources(main_, "/opt/pb/", Needles::ProcedureLinesAnd(c.onlyLinesWith)).Set,
            keptControl, kept);
      std::vector<std::string> wholeRows, keptRows;
      for (const Row& row : whole.Rows()) wholeRows.push_back(Describe(row));
      for (const Row& row : kept.Rows()) keptRows.push_back(Describe(row));
      EXPECT_EQ(keptRows, wholeRows) << c.name << ", stop at " << stopAt;
      EXPECT_EQ(keptControl.checks, wholeControl.checks) << c.name << ", stop at " << stopAt;
      if (stopAt == 0) {
        EXPECT_FALSE(wholeRows.empty()) << c.name;
      }
    }
  }
}

// Lines found for other needles are not taken for the listing's: it reads
// the file again.
TEST_F(FoundLinesTest, LinesFoundForOtherNeedlesAreNotUsed) {
  const SourceCollection collection =
      CollectSources(main_, "/opt/pb/", Needles::ProcedureLinesAnd("total"));
  const Needles needles = Needles::ProcedureLinesAnd("foobar");
  EntryTexts texts(collection.Set, needles);
  const ScannedText scanned = texts.TakeScanned(1);
  ASSERT_TRUE(scanned.Text);
  EXPECT_EQ(scanned.Text->View(), *ReadSourceFile(collection.Set[1].Path));
  EXPECT_EQ(scanned.Lines.Lines.size(),
            FindCandidateLines(scanned.Text->View(), needles).Lines.size());
}

// The collection's own pass looks at sixteen or thirty-two positions at a
// time: an include statement, a constant definition that starts its line and
// one after a ":" (with ":" before it that start no definition) are found
// wherever they fall, the last at the very end.
TEST(CollectionScan, IncludesAndConstantsAreFoundAtEveryOffset) {
  ScratchFolder scratch;
  scratch.Write("b.pbi", "Procedure B()\nEndProcedure\n");
  for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
    for (std::size_t offset = 0; offset < 70; ++offset) {
      // A "#" and an "In" in the padding that start nothing.
      const std::string padding =
          std::string(offset, offset % 3 == 0 ? ' ' : 'x') + (offset % 2 ? " #In" : "");
      const std::string text = bom + padding +
                               "\n\t #Name$ = \"b\"\nx = m::y : z = 2 :\t#Ext = \".pbi\"\n" +
                               std::string(offset, ' ') + "IncludeFile #Name$ + #Ext";
      const std::string main = scratch.Write("main.pb", text);
      const SourceCollection collection = CollectSources(main, "/opt/pb/");
      ASSERT_EQ(collection.Set.size(), 2u) << offset << (bom.empty() ? "" : " with BOM");
      EXPECT_EQ(collection.Set[1].Path, scratch.Path("b.pbi")) << offset;
      EXPECT_EQ(collection.Set[1].IncludeLine, 4) << offset;
    }
  }
}

TEST(ReadFileInto, ABufferReusedForSmallerFilesHoldsEachWhole) {
  ScratchFolder scratch;
  std::string buffer;
  std::string_view text;
  const std::string big(100000, 'b');
  for (const std::string& content : {big, std::string("small"), std::string(), big + big}) {
    ASSERT_TRUE(ReadFileInto(scratch.Write("f.pb", content), buffer, text));
    EXPECT_EQ(text, content);
  }
  ReadError error;
  EXPECT_FALSE(ReadFileInto(scratch.Path("missing.pb"), buffer, text, nullptr, &error));
  EXPECT_EQ(error.Reason, "not found");
  EXPECT_FALSE(ReadFileInto(scratch.Root(), buffer, text, nullptr, &error));
  EXPECT_EQ(error.Reason, "is a folder");
  EXPECT_FALSE(ReadFileInto("", buffer, text, nullptr, &error));
  EXPECT_EQ(error.Reason, "empty file name");
}

}  // namespace
}  // namespace pbz
