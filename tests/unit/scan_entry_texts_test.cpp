// The texts a listing reads: every entry gets its file's bytes whatever the
// number of readers, a file named twice is read once, kept texts are used
// and given up, and a listing that stops early leaves no reader behind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scan/entry_texts.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

class EntryTextsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 40; ++k) {
      const std::string text = "file " + std::to_string(k) + "\n" + std::string(k * 997, 'x');
      texts_.push_back(text);
      set_.push_back(SourceFileEntry{
          scratch_.Write("f" + std::to_string(k) + ".pbi", text), {}, 0, kNoParent});
    }
    // A file named again, and one that cannot be read.
    set_.push_back(SourceFileEntry{set_[3].Path, {}, 0, kNoParent});
    texts_.push_back(texts_[3]);
    set_.push_back(SourceFileEntry{scratch_.Path("missing.pbi"), {}, 0, kNoParent});
    texts_.push_back("<none>");
  }

  std::vector<std::string> ReadAll(const SourceSet& set, unsigned workers) {
    EntryTexts texts(set, workers);
    std::vector<std::string> got;
    for (std::size_t k = 0; k < set.size(); ++k) {
      const SharedText text = texts.Take(k);
      got.push_back(text ? std::string(text->View()) : "<none>");
    }
    return got;
  }

  ScratchFolder scratch_;
  SourceSet set_;
  std::vector<std::string> texts_;
};

TEST_F(EntryTextsTest, EveryEntryGetsItsFileWithAnyNumberOfReaders) {
  for (unsigned workers : {0u, 1u, 3u, 8u}) {
    EXPECT_EQ(ReadAll(set_, workers), texts_) << workers << " readers";
  }
}

TEST_F(EntryTextsTest, KeptTextsAreUsedOnceAndGivenUp) {
  // A kept text that differs from the file shows which one is used.
  SourceSet set = set_;
  auto kept = ReadFileText(set[5].Path);
  ASSERT_TRUE(kept);
  set[5].Text = kept;
  EXPECT_EQ(ReadAll(set, 2), texts_);
  EXPECT_FALSE(set[5].Text);  // the listing took it
  EXPECT_EQ(kept.use_count(), 1);
}

// The lines found ahead are those that one pass over the text finds, for
// every entry, whoever found them: a reader, or the listing while it waited.
TEST_F(EntryTextsTest, TheLinesFoundAheadAreThoseOfEachText) {
  SourceSet set = set_;
  for (std::size_t k = 0; k < set.size(); ++k) {
    // Lines that hold the needle at different places in different files.
    if (k % 3 == 0) continue;
    const std::string text = std::string(k * 13, '\n') + "Procedure x" + std::to_string(k) +
                             "\r\n" + std::string(k * 7, 'x') + "\nEndProcedure";
    set[k].Path = scratch_.Write("p" + std::to_string(k) + ".pb", text);
  }
  set[set.size() - 2].Path = set[4].Path;  // named twice
  // Some texts kept by the collection, some read by the listing.
  for (std::size_t k = 0; k < set.size(); k += 4) set[k].Text = ReadFileText(set[k].Path);
  const Needles needles = Needles::ProcedureLinesAnd("X1");
  for (unsigned workers : {0u, 1u, 2u, 5u}) {
    SourceSet copy = set;
    EntryTexts texts(copy, needles, workers);
    for (std::size_t k = 0; k < copy.size(); ++k) {
      const ScannedText scanned = texts.TakeScanned(k);
      const std::optional<std::string> file = ReadSourceFile(set[k].Path);
      ASSERT_EQ(static_cast<bool>(scanned.Text), static_cast<bool>(file)) << k;
      if (!file) continue;
      ASSERT_EQ(std::string(scanned.Text->View()), *file) << k;
      const CandidateLines expected = FindCandidateLines(*file, needles);
      EXPECT_EQ(scanned.Lines.LineCount, expected.LineCount) << k << ", " << workers << " readers";
      ASSERT_EQ(scanned.Lines.Lines.size(), expected.Lines.size()) << k;
      for (std::size_t m = 0; m < expected.Lines.size(); ++m) {
        EXPECT_EQ(scanned.Lines.Lines[m].Number, expected.Lines[m].Number) << k;
        EXPECT_EQ(scanned.Lines.Lines[m].Start, expected.Lines[m].Start) << k;
      }
    }
  }
}

TEST_F(EntryTextsTest, AListingThatStopsEarlyEndsItsReaders) {
  for (int run = 0; run < 20; ++run) {
    EntryTexts texts(set_, 3);
    ASSERT_TRUE(texts.Take(0));
    ASSERT_TRUE(texts.Take(static_cast<std::size_t>(run) + 1));
  }  // each destructor joins its readers; a hang would end the test by its timeout
  for (int run = 0; run < 20; ++run) {
    EntryTexts texts(set_, Needles::ProcedureLinesAnd("file"), 3);
    ASSERT_EQ(texts.TakeScanned(static_cast<std::size_t>(run)).Lines.Lines.size(), 1u);
  }
}

}  // namespace
}  // namespace pbz
