// File names and lines an attacker chooses, through every text form of the
// batch command line: each line of output is one row or finding that reads
// back to the real file, no control byte reaches the terminal, and no line
// starts with "::" (a command to GitHub Actions).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "core/printed_text.h"
#include "lsp/json.h"
#include "scratch_folder.h"

namespace pbz {
namespace {

namespace fs = std::filesystem;

// Runs the tests in the program's folder, so that paths print relative and
// a name can start a line; the folder before is back after.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

struct Output {
  int Status = -1;
  std::string Out;
  std::string Err;
};

Output RunListing(std::vector<std::string> args, const std::string& mainFile) {
  args.push_back("--");
  args.push_back(mainFile);
  std::ostringstream out, err;
  Output run;
  run.Status = RunBatchCommandLine(args, out, err).value_or(-1);
  run.Out = out.str();
  run.Err = err.str();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A control byte other than the TAB between fields and the LF ending a line
// (and the CR before it where the format ends lines with CR LF).
std::string ControlByteIn(const std::string& text, bool crLf) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c == '\n' || c == '\t') continue;
    if (crLf && c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
    if (c < 0x20 || c == 0x7F) return "byte " + std::to_string(c) + " at " + std::to_string(k);
  }
  return {};
}

// The path a "PATH:LINE:..." line starts with, unquoted; empty when the line
// has none. rest receives what follows "LINE:".
std::string PathOfLine(const std::string& line, std::string& rest) {
  std::size_t from = 0;
  if (!line.empty() && line.front() == '"') {
    for (from = 1; from < line.size() && line[from] != '"'; ++from) {
      if (line[from] == '\\') ++from;
    }
    ++from;
  }
  for (std::size_t colon = line.find(':', from); colon != std::string::npos;
       colon = line.find(':', colon + 1)) {
    std::size_t k = colon + 1;
    while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) ++k;
    if (k == colon + 1 || k == line.size() || line[k] != ':') continue;
    rest = line.substr(k + 1);
    const std::string printed = line.substr(0, colon);
    if (from == 0) return printed;
    return CUnquoted(printed).value_or(std::string());
  }
  return {};
}

// A quoted text must read back; an unquoted one is what it is.
bool ReadsBack(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text.empty() || text.front() != '"' || CUnquoted(text).has_value();
}

// The program: a call before its definition in the main file and in an
// include, a procedure never called, definition lines holding escapes, a
// bell, DEL, a backslash and a TAB.
const char kMain[] =
    "XIncludeFile \"lib.pbi\"\n"
    "Early()\n"
    "Procedure Early()\n"
    "  Later()\n"
    "EndProcedure\n"
    "Procedure.s Unused(t.s = \"\x1B[2J\x07 bell \x7F del\") ; p\\x\n"
    "EndProcedure\n"
    "Procedure Later()\n"
    "EndProcedure\n"
    "Procedure Tabbed(a,\tb, c.s = \"\x1B]0;title\x07\")\n"
    "  Later() : p\\x = \"\x1B]0;title\x07\"\n"
    "EndProcedure\n";
const char kLib[] =
    "Procedure LibLater(c.s = \"\x1B[31m\")\n"
    "  Early() : t$ = \"\x1B[31m\"\n"
    "EndProcedure\n";

enum class Form { kRows, kGrep, kJson, kSymbolsTsv, kTags, kDeclares, kLines };

struct Listing {
  std::vector<std::string> Args;
  Form Kind;
};

const Listing kListings[] = {
    {{"--list", "procedures"}, Form::kRows},
    {{"--list", "procedures", "--format", "grep"}, Form::kGrep},
    {{"--list", "procedures", "--format", "jsonl"}, Form::kJson},
    {{"--list", "calls", "Later"}, Form::kRows},
    {{"--list", "calls", "Later", "--format", "grep"}, Form::kGrep},
    {{"--list", "terms", "Later", "--format", "grep"}, Form::kGrep},
    {{"--list", "all-calls"}, Form::kRows},
    {{"--list", "all-calls", "--format", "grep"}, Form::kGrep},
    {{"--list", "declares"}, Form::kDeclares},
    {{"--list", "files"}, Form::kRows},
    {{"--list", "files", "--format", "grep"}, Form::kGrep},
    {{"--list", "callees", "Early", "--format", "grep"}, Form::kGrep},
    {{"--list", "call-tree", "Later"}, Form::kLines},
    {{"--list", "call-tree", "Early", "--format", "dot"}, Form::kLines},
    {{"--list", "call-graph", "--clusters"}, Form::kLines},
    {{"--list", "call-graph", "--format", "jsonl"}, Form::kJson},
    {{"--list", "unreachable", "--format", "grep"}, Form::kGrep},
    {{"--list", "why", "Later", "--format", "grep"}, Form::kGrep},
    {{"--list", "references", "Later", "--format", "grep"}, Form::kGrep},
    {{"--list", "symbols"}, Form::kSymbolsTsv},
    {{"--list", "symbols", "--format", "jsonl"}, Form::kJson},
    {{"--list", "symbols", "--format", "ctags"}, Form::kTags},
    {{"--check"}, Form::kGrep},
};

// Every line of one listing's output, checked in its form; the tame
// program's output says how many rows there are.
void CheckListing(const Listing& listing, const std::string& name, const Output& got,
                  const Output& tame) {
  std::string what;
  for (const std::string& arg : listing.Args) what += arg + " ";
  what += CQuoted(name);
  EXPECT_EQ(got.Status, tame.Status) << what;
  EXPECT_EQ(ControlByteIn(got.Out, listing.Kind == Form::kDeclares), "") << what;
  EXPECT_EQ(ControlByteIn(got.Err, false), "") << what;
  const std::vector<std::string> lines = Lines(got.Out);
  for (const std::string& line : lines) {
    EXPECT_NE(line.rfind("::", 0), 0u) << what << ": " << line;
  }
  if (listing.Kind == Form::kTags && HasControl(name, true)) {
    // Such a file's tags are left out, and a note says so.
    EXPECT_LT(lines.size(), Lines(tame.Out).size()) << what;
    EXPECT_NE(got.Err.find("left out"), std::string::npos) << what;
  } else {
    EXPECT_EQ(lines.size(), Lines(tame.Out).size()) << what << "\n" << got.Out;
  }
  for (const std::string& line : lines) {
    const std::size_t tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    std::string rest;
    switch (listing.Kind) {
      case Form::kRows:
        EXPECT_EQ(tabs, 4u) << what << ": " << line;
        break;
      case Form::kGrep: {
        const std::string path = PathOfLine(line, rest);
        EXPECT_TRUE(!path.empty() && fs::exists(path)) << what << ": " << line;
        EXPECT_TRUE(ReadsBack(rest)) << what << ": " << line;
        break;
      }
      case Form::kJson:
        EXPECT_TRUE(lsp::ParseJson(line).has_value()) << what << ": " << line;
        break;
      case Form::kSymbolsTsv: {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        ASSERT_GE(fields.size(), 5u) << what << ": " << line;
        const std::string path =
            fields[3].front() == '"' ? CUnquoted(fields[3]).value_or("") : fields[3];
        EXPECT_TRUE(fs::exists(path)) << what << ": " << line;
        break;
      }
      case Form::kTags:
        if (line.front() != '!') {
          const std::size_t tab = line.find('\t');
          const std::string path = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
          EXPECT_TRUE(fs::exists(path)) << what << ": " << line;
        }
        break;
      case Form::kDeclares:
        // Comments and Declares only: nothing a paste would run.
        EXPECT_TRUE(line.rfind(";", 0) == 0 || line.rfind("Declare", 0) == 0) << what << line;
        EXPECT_EQ(line.back(), '\r') << what;
        if (HasControl(name, true)) {
          EXPECT_EQ(line.find("Early"), std::string::npos) << line;
        }
        break;
      case Form::kLines:
        break;
    }
  }
}

const std::string kNames[] = {
    "lf\n::error file=ci.yml,line=1::injected\ny.pb",
    "d\nMessageRequester(\"x\",\"injected\")\n;.pb",
    "cr\r::warning::x.pb",
    "esc\x1B[2Jclear.pb",
    "bel\x07.pb",
    "del\x7F.pb",
    "::error::start.pb",
    "back\\slash.pb",
    "tab\tname.pb",
    "latin\xE9.pb",
};

TEST(HostileNames, EveryTextFormPrintsEachRowAsOneLineOfData) {
  ScratchFolder scratch;
  scratch.Write("tame.pb", kMain);
  scratch.Write("lib.pbi", kLib);
  for (const std::string& name : kNames) scratch.Write(name, kMain);
  const InFolder here(scratch.Root());
  for (const Listing& listing : kListings) {
    const Output tame = RunListing(listing.Args, "tame.pb");
    ASSERT_EQ(ControlByteIn(tame.Out, listing.Kind == Form::kDeclares), "");
    for (const std::string& name : kNames) {
      CheckListing(listing, name, RunListing(listing.Args, name), tame);
    }
  }
}

TEST(HostileNames, ABaselineMatchesTheFindingsInTheirPrintedForm) {
  ScratchFolder scratch;
  scratch.Write("lib.pbi", kLib);
  for (const std::string& name : kNames) scratch.Write(name, kMain);
  fs::create_directory(scratch.Path("ci"));
  const InFolder here(scratch.Root());
  for (const std::string& name : kNames) {
    for (const std::string baseline : {"base.txt", "ci/base.txt"}) {
      const Output written = RunListing({"--check", "--write-baseline", baseline}, name);
      ASSERT_EQ(written.Status, 0) << CQuoted(name) << written.Err;
      const Output accepted = RunListing({"--check", "--baseline", baseline}, name);
      EXPECT_EQ(accepted.Status, 0) << CQuoted(name) << " " << baseline;
      EXPECT_EQ(accepted.Out, "") << CQuoted(name) << " " << baseline;
    }
  }
}

TEST(HostileNames, MessagesOnStandardErrorAreData) {
  ScratchFolder scratch;
  scratch.Write("main.pb", "XIncludeFile \"gone\x1B[2J\x07.pbi\"\nXIncludeFile \"lib.pbi\"\n");
  scratch.Write("lib.pbi", kLib);
  scratch.Write("base.txt", "# pbzetrolin baseline 9\x1B]0;owned\x07\n");
  const InFolder here(scratch.Root());
  const struct {
    std::vector<std::string> Args;
    std::string MainFile;
    std::string Message;
  } cases[] = {
      {{"--list", "procedures"},
       "main.pb",
       "pbzetrolin: skipped \"gone\\033[2J\\007.pbi\": not found (included by main.pb line 1)\n"},
      {{"--check", "--baseline", "base.txt"},
       "main.pb",
       "pbzetrolin: cannot read baseline base.txt: unknown baseline version '\"# pbzetrolin "
       "baseline 9\\033]0;owned\\007\"'\n"},
      {{"--list", "procedures"},
       "no\nsuch.pb",
       "pbzetrolin: cannot read main file \"no\\nsuch.pb\": not found\n"},
      {{"--list", "funcs\x1B"}, "main.pb", "pbzetrolin: \"unknown listing 'funcs\\033'"},
  };
  for (const auto& c : cases) {
    const Output run = RunListing(c.Args, c.MainFile);
    EXPECT_EQ(run.Err.substr(0, c.Message.size()), c.Message) << run.Err;
    EXPECT_EQ(ControlByteIn(run.Err, false), "") << run.Err;
  }
}

}  // namespace
}  // namespace pbz
