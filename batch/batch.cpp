#include "batch/batch.h"

#include <string_view>

#include "app/tool_arguments.h"
#include "batch/format.h"
#include "calls/all_calls.h"
#include "calls/calls.h"
#include "core/row.h"
#include "core/scan_control.h"
#include "core/text.h"
#include "match/term_search.h"
#include "pbz/version.h"
#include "scan/procedures.h"
#include "scan/project_file.h"
#include "scan/source_files.h"
#include "scan/source_set.h"

namespace pbz {

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  pbzetrolin [FILE [SELECTION [WORD]]]\n"
    "  pbzetrolin --list procedures [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list calls WORD [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list terms TERM [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list all-calls  [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list declares   MAINFILE\n"
    "  pbzetrolin --list files      [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --help\n"
    "  pbzetrolin --version\n"
    "FORMAT is tsv (the default), jsonl or grep.\n";

constexpr std::string_view kHelpIntro =
    "PB Zetrolin lists the procedures, the calls of a procedure, the whole-word\n"
    "occurrences of a term and all procedure calls of a PureBasic program: the\n"
    "main file and every file it includes.\n"
    "\n";

constexpr std::string_view kHelpDetails =
    "\n"
    "Without --list the window opens; the PureBasic IDE starts it with the\n"
    "source file, the selection (LxCxLxC) and the word under the cursor.\n"
    "MAINFILE may be a PureBasic project (.pbp): its main source is scanned.\n"
    "\n"
    "Listings:\n"
    "  procedures   every procedure definition line\n"
    "  calls WORD   every call of procedure WORD (Foo, Foo( or Foo(a, b))\n"
    "  terms TERM   every line holding TERM as a whole word\n"
    "  all-calls    every procedure with its calls and their count\n"
    "  declares     the Declare block for procedures called above their\n"
    "               definition, lines ended by CR LF\n"
    "  files        every include statement reached and what became of it\n"
    "\n"
    "Formats:\n"
    "  tsv    the five cells (Line, Calls, Count, (in) Function, in File)\n"
    "         joined by TAB; TAB in a cell is written \\t, backslash \\\\\n"
    "  jsonl  one JSON object per row: cells, background, text and\n"
    "         cell_background colours as \"#rrggbb\"\n"
    "  grep   PATH:LINE:TEXT for rows with a line and a file, for quickfix lists\n"
    "\n"
    "Environment:\n"
    "  PUREBASIC_HOME  PureBasic folder, replaces #PB_Compiler_Home in IncludePath\n"
    "  PB_TOOL_IDE     the IDE program that Jump to Line starts (window only)\n"
    "\n"
    "Exit status: 0 the listing ran, 1 MAINFILE cannot be read, 2 wrong command line.\n";

enum class Listing { kProcedures, kCalls, kTerms, kAllCalls, kDeclares, kFiles };

struct Request {
  Listing listing = Listing::kProcedures;
  std::string word;  // WORD of calls, TERM of terms
  Format format = Format::kTsv;
  std::string mainFile;
};

std::optional<Listing> ParseListing(std::string_view name) {
  if (name == "procedures") return Listing::kProcedures;
  if (name == "calls") return Listing::kCalls;
  if (name == "terms") return Listing::kTerms;
  if (name == "all-calls") return Listing::kAllCalls;
  if (name == "declares") return Listing::kDeclares;
  if (name == "files") return Listing::kFiles;
  return std::nullopt;
}

bool StartsWithDashes(const std::string& arg) {
  return arg.size() >= 2 && arg.compare(0, 2, "--") == 0;
}

// Outcome of reading the command line: a request to run, or an exit status
// already decided (help, version, usage error).
struct Parsed {
  std::optional<Request> request;
  int status = 0;
};

Parsed UsageError(std::ostream& err, const std::string& message) {
  err << "pbzetrolin: " << message << '\n' << kUsage;
  return Parsed{std::nullopt, 2};
}

// The option at args[k] that takes values, read into request (k moves past
// its values); the message for a wrong command line, or nothing.
std::optional<std::string> ReadListing(const std::vector<std::string>& args, std::size_t& k,
                                       Request& request) {
  if (k + 1 >= args.size()) {
    return "--list needs a listing: procedures, calls, terms, all-calls, declares or files";
  }
  const std::string& name = args[++k];
  const std::optional<Listing> listing = ParseListing(name);
  if (!listing) {
    return "unknown listing '" + name +
           "' (procedures, calls, terms, all-calls, declares or files)";
  }
  request.listing = *listing;
  if (*listing == Listing::kCalls || *listing == Listing::kTerms) {
    if (k + 1 >= args.size()) {
      return *listing == Listing::kCalls ? "--list calls needs a WORD"
                                         : "--list terms needs a TERM";
    }
    request.word = args[++k];
  }
  return std::nullopt;
}

std::optional<std::string> ReadFormat(const std::vector<std::string>& args, std::size_t& k,
                                      Request& request) {
  const std::string& arg = args[k];
  std::string name;
  if (arg == "--format") {
    if (k + 1 >= args.size()) return "--format needs a format: tsv, jsonl or grep";
    name = args[++k];
  } else {
    name = arg.substr(std::string_view("--format=").size());
  }
  const std::optional<Format> format = ParseFormat(name);
  if (!format) return "unknown format '" + name + "' (tsv, jsonl or grep)";
  request.format = *format;
  return std::nullopt;
}

// What the whole command line asks for, once every argument is read.
std::optional<std::string> CheckComplete(const Request& request, bool haveListing, bool haveFormat,
                                         bool haveMainFile) {
  if (!haveListing) return "--list is missing";
  if (haveFormat && request.listing == Listing::kDeclares) {
    return "--format does not apply to --list declares";
  }
  if (!haveMainFile) return "MAINFILE is missing";
  return std::nullopt;
}

Parsed ParseArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Request request;
  bool haveListing = false;
  bool haveFormat = false;
  bool haveMainFile = false;
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    std::optional<std::string> fault;
    if (optionsEnded || !StartsWithDashes(arg)) {
      if (haveMainFile) return UsageError(err, "unexpected argument '" + arg + "'");
      request.mainFile = arg;
      haveMainFile = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "--version") {
      out << "PB Zetrolin " << kVersionText << "\n";
      if (arg == "--help") out << '\n' << kHelpIntro << kUsage << kHelpDetails;
      return Parsed{std::nullopt, 0};
    } else if (arg == "--list") {
      fault = haveListing ? "--list given twice" : ReadListing(args, k, request);
      haveListing = true;
    } else if (arg == "--format" || StartsWith(arg, "--format=")) {
      fault = haveFormat ? "--format given twice" : ReadFormat(args, k, request);
      haveFormat = true;
    } else {
      fault = "unknown option '" + arg + "'";
    }
    if (fault) return UsageError(err, *fault);
  }
  if (const auto fault = CheckComplete(request, haveListing, haveFormat, haveMainFile)) {
    return UsageError(err, *fault);
  }
  return Parsed{std::move(request), 0};
}

// Rows nobody sees: the procedure listing run only for its index.
class DiscardRows : public ResultSink {
 public:
  void AddRow(const Row&) override { ++count_; }
  void AppendRow(const Row&) override { ++count_; }
  void UpdateRow(std::size_t, const Row&) override {}
  std::size_t RowCount() const override { return count_; }

 private:
  std::size_t count_ = 0;
};

// The procedure index that all-calls needs, then all-calls itself. Both
// read the texts the collection kept: the procedure listing takes them from
// a copy of the set, so that they are still there for all-calls.
void RunAllCalls(const SourceSet& set, ResultSink& list, DeclareList& declares) {
  RunToEnd control;
  ProcedureIndex index;
  DiscardRows procedures;
  const SourceSet sharing = set;
  ListProcedures(sharing, procedures, control, index);
  ListAllProcedureCalls(index, set, list, control, declares);
}

// Runs the listing into a printer; the rows go out as they come.
void PrintListing(const Request& request, const SourceCollection& collection, std::ostream& out) {
  const SourceSet& set = collection.Set;
  RunToEnd control;
  RowPrinter printer(request.format, set, out);
  switch (request.listing) {
    case Listing::kProcedures: {
      ProcedureIndex index;
      ListProcedures(set, printer, control, index);
      break;
    }
    case Listing::kCalls:
      // Nothing when the word names no procedure.
      if (const auto procedureText = ProcedureTextOfWord(request.word)) {
        ListProcedureCalls(*procedureText, set, printer, control);
      }
      break;
    case Listing::kTerms:
      TermSearchListing(request.word, set, printer, control);
      break;
    case Listing::kAllCalls: {
      DeclareList declares;
      RunAllCalls(set, printer, declares);
      break;
    }
    case Listing::kFiles:
      ListSourceFiles(collection.Includes, printer);
      break;
    case Listing::kDeclares: {
      DeclareList declares;
      DiscardRows rows;
      RunAllCalls(set, rows, declares);
      const std::string text = ToDisplayByLine(CopyDeclareBlock(declares));
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      break;
    }
  }
  printer.Finish();
}

}  // namespace

std::optional<int> RunBatchCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                       std::ostream& err) {
  bool batch = false;
  for (const std::string& arg : args) batch = batch || StartsWithDashes(arg);
  if (!batch) return std::nullopt;

  Parsed parsed = ParseArguments(args, out, err);
  if (!parsed.request) {
    out.flush();
    if (parsed.status == 0 && !out) {
      err << "pbzetrolin: writing the output failed\n";
      return 1;
    }
    return parsed.status;
  }
  const Request& request = *parsed.request;

  // A project file stands for its main source.
  const std::optional<std::string> projectSource = ProjectMainSource(request.mainFile);
  const std::string& mainFile = projectSource ? *projectSource : request.mainFile;
  // Every file is read once: the listing takes the texts the collection read.
  const SourceCollection collection = CollectSources(
      mainFile, SettingsFromEnvironment().PureBasicHome, request.listing != Listing::kFiles);
  const std::vector<SourceProblem>& problems = collection.Problems;
  // The collection goes on past a file it cannot read, which for the main
  // file would look like an empty program; the main file is read first, so
  // its problem comes first.
  if (!problems.empty() && problems.front().IncludedBy.empty() &&
      problems.front().Path == mainFile) {
    err << "pbzetrolin: cannot read main file " << mainFile;
    if (projectSource) err << " (the main source of project " << request.mainFile << ')';
    err << ": " << problems.front().Reason << '\n';
    return 1;
  }
  // The listing still runs: a missing include costs only its own lines, but
  // the user must know which ones are missing.
  for (const SourceProblem& problem : problems) {
    err << "pbzetrolin: ";
    if (problem.Path.empty()) {
      err << problem.Reason;
    } else {
      err << "skipped " << problem.Path << ": " << problem.Reason;
    }
    if (!problem.IncludedBy.empty()) {
      err << " (included by " << problem.IncludedBy << " line " << problem.IncludeLine << ')';
    }
    err << '\n';
  }
  PrintListing(request, collection, out);

  out.flush();
  if (!out) {
    err << "pbzetrolin: writing the output failed\n";
    return 1;
  }
  return 0;
}

}  // namespace pbz
