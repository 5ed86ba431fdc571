// The source set as the compiler reads the program: include names written on
// Windows, string constants in include statements, XIncludeFile once, and a
// record of what became of every include statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "scan/include_statement.h"
#include "scan/path_lookup.h"
#include "scan/source_set.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

using Texts = std::vector<std::string>;

// Fixture for CollectSources, which returns the source set together with one record per include
// statement, the problems and a count of missing includes.
class WholeProgramTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    return scratch_.Write(name, content);
  }
  std::string Relative(std::string path) const {
    // Paths under the fixture print with "$", so the expected lists do not depend on where the
    // scratch folder lives.
    if (path.compare(0, dir_.size() + 1, dir_ + "/") == 0)
      path = "$/" + path.substr(dir_.size() + 1);
    return path;
  }
  // Each entry as "path by:line @parent".
  Texts Entries(const SourceCollection& collection) const {
    Texts out;
    for (const SourceFileEntry& e : collection.Set) {
      std::string text = Relative(e.Path);
      if (e.Parent != kNoParent) {
        text += " " + e.IncludedBy + ":" + std::to_string(e.IncludeLine) + " @" +
                std::to_string(e.Parent);
      }
      out.push_back(text);
    }
    return out;
  }
  // Each record as "line|statement|by|path or not read".
  Texts Records(const SourceCollection& collection) const {
    Texts out;
    for (const IncludeRecord& r : collection.Includes) {
      out.push_back(std::to_string(r.Line) + "|" + r.Statement + "|" + r.IncludedBy + "|" +
                    (r.NotRead.empty() ? Relative(r.Path) : "not read: " + r.NotRead) +
                    (r.Missing ? "|missing" : ""));
    }
    return out;
  }
  SourceCollection Collect(const std::string& main) { return CollectSources(main, "/opt/pb/"); }

  ScratchFolder scratch_;
  const std::string dir_ = scratch_.Root();
};

TEST_F(WholeProgramTest, WindowsSeparatorsAndCaseBlindNamesAreFound) {
  const std::string main = Write("main.pb",
                                 "XIncludeFile \"Modules\\Bit.pb\"\n"
                                 "IncludeFile \"INCLUDE/Storage.PBI\"\n"
                                 "IncludeFile \"LiB\\x.pbi\"\n"
                                 "IncludeFile #PB_Compiler_FilePath + \"Modules\\SUB\\deep.pbi\"\n"
                                 "IncludeFile \"exact.pbi\"\n"
                                 "IncludeFile \"Exact.pbi\"\n"
                                 "IncludePath \"Modules\\\"\n"
                                 "XIncludeFile \"sub\\Other.pbi\"\n"
                                 "IncludeFile \"nowhere\\x.pbi\"\n");
  Write("Modules/Bit.pb", "");
  Write("Modules/sub/deep.pbi", "");
  Write("Modules/sub/Other.pbi", "");
  Write("include/storage.pbi", "");
  // Two folders that fold alike: the lowest in byte order is taken.
  Write("LIB/x.pbi", "");
  Write("lib/X.pbi", "");
  Write("Lib/x.pbi", "");
  // A name that exists as written is not looked up.
  Write("exact.pbi", "");
  Write("Exact.pbi", "");
  // A name is tried as written first. Otherwise backslashes become separators and each component
  // is matched ignoring case. Of LIB, lib and Lib, "LIB" wins because 'I' and 'L' sort below their
  // lower-case forms. IncludePath "Modules\" applies to "sub\Other.pbi", which is found under
  // Modules/sub. "nowhere\x.pbi" is not found and keeps its raw text, joined to the folder with
  // '/'.
  const SourceCollection collection = Collect(main);
  EXPECT_EQ(
      Entries(collection),
      (Texts{"$/main.pb", "$/Modules/Bit.pb main.pb:1 @0", "$/include/storage.pbi main.pb:2 @0",
             "$/LIB/x.pbi main.pb:3 @0", "$/Modules/sub/deep.pbi main.pb:4 @0",
             "$/exact.pbi main.pb:5 @0", "$/Exact.pbi main.pb:6 @0",
             "$/Modules/sub/Other.pbi main.pb:8 @0", "$/Modules\\/nowhere\\x.pbi main.pb:9 @0"}));
  ASSERT_EQ(collection.Problems.size(), 1u);
  EXPECT_EQ(Relative(collection.Problems[0].Path), "$/Modules\\/nowhere\\x.pbi");
  EXPECT_EQ(collection.MissingIncludes, 1u);
}

TEST(PathLookup, KeepsDotsAndEmptyComponents) {
  ScratchFolder scratch;
  scratch.Write("Top/Mid/f.pbi", "");
  PathLookup lookup;
  // Each component is matched ignoring case, while ".", ".." and empty components stay where
  // written, so the result keeps the caller's spelling apart from letter case.
  EXPECT_EQ(lookup.Find(scratch.Root() + "/top/./MID/../mid//F.PBI"),
            scratch.Root() + "/Top/./Mid/../Mid//f.pbi");
  // Backslashes count as separators and come back as '/'.
  EXPECT_EQ(lookup.Find(scratch.Root() + "\\top\\mid\\f.pbi"), scratch.Root() + "/Top/Mid/f.pbi");
  // A folder is no match, and an empty name finds nothing.
  EXPECT_EQ(lookup.Find(scratch.Root() + "/top/mid"), std::nullopt);  // a folder
  EXPECT_EQ(lookup.Find(""), std::nullopt);
}

// A constant defined once per system in an include file read after the
// statement that uses it; only the second value names a file here.
TEST_F(WholeProgramTest, ConstantsFromLaterFilesReachFurtherFiles) {
  const std::string main =
      Write("prog/main.pb",
            "XIncludeFile \"defs/common.pbi\"\n"
            "XIncludeFile #Src + \"misc.pb\" : IncludeFile #GFX$ + \"draw.pbi\"\n"
            "IncludeFile #gfx + \"draw.pbi\"\n"
            "IncludeFile #Nowhere + \"x.pbi\"\n");
  Write("prog/defs/common.pbi",
        "CompilerIf #PB_Compiler_OS = #PB_OS_Windows\n"
        "  #Src = \"C:\\PB\\Debugger\\\"\n"
        "CompilerElse\n"
        "  #Src  =\t\"../Debugger/\" ; Linux\n"
        "CompilerEndIf\n"
        "#Base = #PB_Compiler_FilePath + \"lib/\" : #Gfx$ = #Base + \"gfx/\"\n"
        "#Count = 10\n");
  Write("Debugger/misc.pb", "");
  Write("prog/defs/lib/gfx/draw.pbi", "");
  // Round one cannot evaluate #Src or #GFX$; common.pbi defines them, and the next round resolves
  // them. #Src is defined in both CompilerIf branches, and only "../Debugger/", taken from
  // main.pb's folder, names an existing file. #GFX$ matches #Gfx$ ignoring case. #Base uses defs'
  // own #PB_Compiler_FilePath, giving prog/defs/lib/gfx/. #gfx lacks the '$', so no constant
  // matches; its expression text is kept as the name and is reported.
  const SourceCollection collection = Collect(main);
  EXPECT_EQ(Entries(collection),
            (Texts{"$/prog/main.pb", "$/prog/defs/common.pbi main.pb:1 @0",
                   "$/Debugger/misc.pb main.pb:2 @0", "$/prog/defs/lib/gfx/draw.pbi main.pb:2 @0",
                   "$/prog/#gfx + draw.pbi main.pb:3 @0", "$/prog/#Nowhere + x.pbi main.pb:4 @0"}));
  // Only the last round's problems are reported.
  ASSERT_EQ(collection.Problems.size(), 2u);
  EXPECT_EQ(Relative(collection.Problems[0].Path), "$/prog/#gfx + draw.pbi");
  EXPECT_EQ(Relative(collection.Problems[1].Path), "$/prog/#Nowhere + x.pbi");
}

// Combinations: the first term varies slowest; at most sixteen are tried and
// the first is kept when none names a file.
TEST_F(WholeProgramTest, CombinationsAreTriedInOrderUpToSixteen) {
  std::string defs;
  // Seventeen values of #D. x.pbi exists only under d17, past the sixteen tries, so the first
  // value d1 is kept. y.pbi under d16 is the sixteenth try and is found.
  for (int k = 1; k <= 17; ++k) defs += "#D = \"d" + std::to_string(k) + "/\"\n";
  defs += "#A = \"a1/\"\n#A = \"a2/\"\n#B = \"b1/\"\n#B = \"b2/\"\n#B = \"b3/\"\n";
  Write("defs.pbi", defs);
  const std::string main = Write("main.pb",
                                 "IncludeFile \"defs.pbi\"\n"
                                 "IncludeFile #D + \"x.pbi\"\n"
                                 "IncludeFile #D + \"y.pbi\"\n"
                                 "IncludeFile #A + #B + \"z.pbi\"\n");
  Write("d17/x.pbi", "");
  Write("d16/y.pbi", "");
  Write("a2/b1/z.pbi", "");
  // #A + #B gives six combinations with #A varying slowest: a1/b1, a1/b2, a1/b3, then a2/b1. So
  // a1/b3 is found before a2/b1.
  Write("a1/b3/z.pbi", "");
  EXPECT_EQ(Entries(Collect(main)),
            (Texts{"$/main.pb", "$/defs.pbi main.pb:1 @0", "$/d1/x.pbi main.pb:2 @0",
                   "$/d16/y.pbi main.pb:3 @0", "$/a1/b3/z.pbi main.pb:4 @0"}));
}

TEST_F(WholeProgramTest, ThreeRoundsWhenANewFileDefinesAFurtherConstant) {
  const std::string main = Write("main.pb",
                                 "IncludeFile \"defs.pbi\"\n"
                                 "XIncludeFile #First + \"second.pbi\"\n"
                                 "XIncludeFile #Third + \"third.pbi\"\n");
  Write("defs.pbi", "#First = \"one/\"\n");
  Write("one/second.pbi", "#Third = \"two/\"\n");
  Write("two/third.pbi", "");
  // Round one reads defs.pbi. Round two uses #First to reach second.pbi, which defines #Third, so
  // round three reaches third.pbi and ends with no problems.
  const SourceCollection collection = Collect(main);
  EXPECT_EQ(Entries(collection),
            (Texts{"$/main.pb", "$/defs.pbi main.pb:1 @0", "$/one/second.pbi main.pb:2 @0",
                   "$/two/third.pbi main.pb:3 @0"}));
  EXPECT_TRUE(collection.Problems.empty());
}

TEST(ConstantDefinitions, StatementsOfTheFormNameEqualsExpression) {
  struct Case {
    const char* line;
    Texts want;
  } cases[] = {
      {"#A = \"x\"", {"#A=\"x\""}},
      {"#A$\t=\t\"x\" ; c", {"#A$=\"x\" "}},
      {"#A = \"x\" : #B=#A", {"#A=\"x\" ", "#B=#A"}},
      {"x = 1 : #C = \"a:b\"", {"#C=\"a:b\""}},
      {"; #A = \"x\"", {}},
      {"# = \"x\"", {}},
      {"#A == 1", {"#A== 1"}},  // no value: not a string expression
      {"If #A = 1", {}},
      {"#A", {}},
  };
  for (const Case& c : cases) {
    std::vector<ConstantDefinition> found;
    // Each statement on the line, split at ':' outside strings, yields a definition when it starts
    // with '#' and a name followed by '='. The name drops blanks before '='. The expression keeps
    // everything after it, including a blank before ';' or ':'. In "#A == 1" the second '=' stays
    // in the expression. Comment lines, keyword lines, a bare '#' and a name with no '=' yield
    // nothing.
    FindConstantDefinitions(c.line, found);
    Texts got;
    for (const ConstantDefinition& d : found) {
      got.push_back(std::string(d.Name) + "=" + std::string(TrimLeadingBlanks(d.Expression)));
    }
    EXPECT_EQ(got, c.want) << c.line;
  }
}

// The compiler reads an XIncludeFile'd file once, where depth-first reading
// reaches it first; everything below a dropped entry goes with it.
TEST_F(WholeProgramTest, XIncludeFileKeepsTheFirstPlaceInCompileOrder) {
  const std::string main = Write("main.pb",
                                 "XIncludeFile \"a.pbi\"\n"
                                 "XIncludeFile \"c.pbi\"\n"
                                 "IncludeFile \"a.pbi\"\n");
  Write("a.pbi", "XIncludeFile \"c.pbi\"\nXIncludeFile \"main.pb\"\nIncludeFile \"a.pbi\"\n");
  Write("c.pbi", "XIncludeFile \"d.pbi\"\n");
  Write("d.pbi", "");
  const SourceCollection collection = Collect(main);
  EXPECT_EQ(Entries(collection), (Texts{"$/main.pb", "$/a.pbi main.pb:1 @0", "$/a.pbi main.pb:3 @0",
                                        "$/c.pbi a.pbi:1 @1", "$/a.pbi a.pbi:3 @1",
                                        "$/a.pbi a.pbi:3 @2", "$/d.pbi c.pbi:1 @3"}));
  EXPECT_EQ(
      Records(collection),
      (Texts{"0||main.pb|$/main.pb", "1|XIncludeFile \"a.pbi\"|main.pb|$/a.pbi",
             "2|XIncludeFile \"c.pbi\"|main.pb|not read: already included: a.pbi line 1",
             "3|IncludeFile \"a.pbi\"|main.pb|$/a.pbi", "1|XIncludeFile \"c.pbi\"|a.pbi|$/c.pbi",
             "2|XIncludeFile \"main.pb\"|a.pbi|not read: already included: the main file",
             "3|IncludeFile \"a.pbi\"|a.pbi|not read: include cycle: not scanned again",
             "1|XIncludeFile \"c.pbi\"|a.pbi|not read: already included: a.pbi line 1",
             "2|XIncludeFile \"main.pb\"|a.pbi|not read: already included: the main file",
             "3|IncludeFile \"a.pbi\"|a.pbi|not read: include cycle: not scanned again",
             "1|XIncludeFile \"d.pbi\"|c.pbi|$/d.pbi"}));
  // Dropped and cyclic statements do not count as missing.
  EXPECT_EQ(collection.MissingIncludes, 0u);
}

// Each file XIncludes the next twice: the compiler reads each once, so the
// set holds each once, however deep the chain.
TEST_F(WholeProgramTest, XIncludeFileChainsDoNotMultiply) {
  for (int i = 0; i < 30; ++i) {
    const std::string next = "f" + std::to_string(i + 1) + ".pbi";
    Write("f" + std::to_string(i) + ".pbi",
          "XIncludeFile \"" + next + "\"\nXIncludeFile \"" + next + "\"\n");
  }
  Write("f30.pbi", "");
  const SourceCollection collection = Collect(dir_ + "/f0.pbi");
  ASSERT_EQ(collection.Set.size(), 31u);
  for (std::size_t k = 1; k < 31; ++k) EXPECT_EQ(collection.Set[k].Parent, k - 1);
  // One record for the main file plus thirty kept and thirty dropped statements: 1 + 30 + 30 = 61.
  EXPECT_EQ(collection.Includes.size(), 61u);  // every second statement dropped
  EXPECT_TRUE(collection.Problems.empty());
}

TEST_F(WholeProgramTest, RecordsNameWhyAFileWasNotRead) {
  const std::string main = Write("main.pb",
                                 "IncludeFile \"gone.pbi\" ; old\n"
                                 "XIncludeFile \"folder\"\n"
                                 "IncludeFile \"gone.pbi\"\n"
                                 "XIncludeFile \"gone.pbi\"\n");
  Write("folder/x", "");
  const SourceCollection collection = Collect(main);
  EXPECT_EQ(
      Records(collection),
      (Texts{"0||main.pb|$/main.pb",
             "1|IncludeFile \"gone.pbi\"|main.pb|not read: not found|missing",
             "2|XIncludeFile \"folder\"|main.pb|not read: is a folder|missing",
             "3|IncludeFile \"gone.pbi\"|main.pb|not read: not found|missing",
             "4|XIncludeFile \"gone.pbi\"|main.pb|not read: already included: main.pb line 1"}));
  // The count is two while three records carry the missing mark; the two gone.pbi failures share
  // one path.
  EXPECT_EQ(collection.MissingIncludes, 2u);
  EXPECT_EQ(collection.Problems.size(), 2u);
}

TEST_F(WholeProgramTest, AnUnreadableMainFileIsNoMissingInclude) {
  const SourceCollection collection = Collect(dir_ + "/none.pb");
  // The main file's own record is marked missing but left out of the count. Its problem has an
  // empty IncludedBy, since nothing included it.
  EXPECT_EQ(Records(collection), (Texts{"0||none.pb|not read: not found|missing"}));
  EXPECT_EQ(collection.MissingIncludes, 0u);
  ASSERT_EQ(collection.Problems.size(), 1u);
  EXPECT_TRUE(collection.Problems[0].IncludedBy.empty());
}

TEST_F(WholeProgramTest, TheBoundIsRecordedOnce) {
  for (int i = 0; i < 20; ++i) {
    const std::string next = "f" + std::to_string(i + 1) + ".pbi";
    Write("f" + std::to_string(i) + ".pbi",
          "IncludeFile \"" + next + "\"\nIncludeFile \"" + next + "\"\n");
  }
  Write("f20.pbi", "");
  const SourceCollection collection = Collect(dir_ + "/f0.pbi");
  EXPECT_EQ(collection.Set.size(), kMaxSourceSetEntries);
  // Includes holds one record beyond the set: the statement that hit the bound, marked missing and
  // counted once.
  ASSERT_EQ(collection.Includes.size(), kMaxSourceSetEntries + 1);
  EXPECT_EQ(collection.Includes.back().NotRead, "set bound reached");
  EXPECT_TRUE(collection.Includes.back().Missing);
  EXPECT_EQ(collection.MissingIncludes, 1u);
}

}  // namespace
}  // namespace pbz
