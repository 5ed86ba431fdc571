#include "batch/batch.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/tool_arguments.h"
#include "batch/check.h"
#include "batch/format.h"
#include "batch/graph_output.h"
#include "batch/symbol_listing.h"
#include "calls/all_calls.h"
#include "calls/calls.h"
#include "core/not_source.h"
#include "core/paths.h"
#include "core/printed_text.h"
#include "core/row.h"
#include "core/scan_control.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/graph_export.h"
#include "graph/reachability.h"
#include "lsp/server.h"
#include "match/normalise.h"
#include "match/term_search.h"
#include "model/declare_need.h"
#include "model/model_listings.h"
#include "model/program_model.h"
#include "model/target.h"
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
    "  pbzetrolin --list callees WORD [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list call-tree WORD [--direction callers|callees] [--depth N]\n"
    "                               [--format tree|dot|jsonl] MAINFILE\n"
    "  pbzetrolin --list call-graph [--clusters] [--format dot|jsonl] MAINFILE\n"
    "  pbzetrolin --list unreachable [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list why WORD   [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --check [--baseline FILE] [--write-baseline FILE] [--exclude GLOB]...\n"
    "                     [--format grep|codeclimate] MAINFILE\n"
    "  pbzetrolin --list references NAME [--format FORMAT] MAINFILE\n"
    "  pbzetrolin --list symbols    [--format tsv|jsonl|ctags] MAINFILE\n"
    "    listings from callees on, all-calls, declares, files and --check also take\n"
    "    --os windows|linux|macos, --cpu x86|x64|arm32|arm64, --compiler-version N\n"
    "  pbzetrolin --lsp [--stdio]\n"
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
    "  callees WORD every call made inside procedure WORD\n"
    "  call-tree WORD  who calls WORD, and who calls them (--direction callers,\n"
    "               the default), or what WORD calls (--direction callees),\n"
    "               --depth N levels deep (3)\n"
    "  call-graph   every procedure and the main code, every caller/callee\n"
    "               pair with its number of calls; --clusters groups by file\n"
    "  unreachable  procedures that no call from the main code, an exported\n"
    "               procedure, an address taken or a Runtime name reaches\n"
    "  why WORD     the shortest call chain that keeps WORD in use\n"
    "  references NAME  every line that calls NAME or takes its address, resolved\n"
    "               through modules and macros (NAME: Module::Name or Name)\n"
    "  symbols      every procedure and macro with its module, scope and place\n"
    "\n"
    "Target (listings that resolve modules, all-calls, declares, --check):\n"
    "  --os windows|linux|macos   the OS CompilerIf conditions see (linux)\n"
    "  --cpu x86|x64|arm32|arm64  the processor (x64)\n"
    "  --compiler-version N       #PB_Compiler_Version, e.g. 620 (unknown)\n"
    "  A .pbp MAINFILE also sets the executable format, debugger, thread and\n"
    "  constants of its default target.\n"
    "\n"
    "Check (for scripts and CI): prints each finding (never called, called only\n"
    "from unreachable code, called before its definition without a Declare,\n"
    "include not read) as PATH:LINE: TEXT; exit status 1 when there is one\n"
    "outside the baseline.\n"
    "  --baseline FILE        accepted findings, one per line as printed; line\n"
    "                         numbers are not compared\n"
    "  --write-baseline FILE  write the findings to FILE\n"
    "  --exclude GLOB         no findings in files whose printed path matches\n"
    "                         (case-sensitive)\n"
    "\n"
    "Language server: --lsp speaks the Language Server Protocol on standard\n"
    "input and output for editors (--stdio is accepted and ignored); logs go\n"
    "to standard error.\n"
    "\n"
    "Formats:\n"
    "  tsv    the five cells (Line, Calls, Count, (in) Function, in File)\n"
    "         joined by TAB; TAB in a cell is written \\t, backslash \\\\\n"
    "  jsonl  one JSON object per row: cells, background, text and\n"
    "         cell_background colours as \"#rrggbb\"\n"
    "  grep   PATH:LINE:TEXT for rows with a line and a file, for quickfix lists\n"
    "  tree   call-tree: indented text, two spaces per level\n"
    "  dot    call-tree, call-graph: Graphviz\n"
    "  codeclimate  --check: a Code Climate JSON array\n"
    "\n"
    "Environment:\n"
    "  PUREBASIC_HOME  PureBasic folder, replaces #PB_Compiler_Home in IncludePath\n"
    "  PB_TOOL_IDE     the IDE program that Jump to Line starts (window only)\n"
    "\n"
    "Exit status: 0 the listing ran, 1 MAINFILE cannot be read, 2 wrong command line;\n"
    "--check: 0 no new finding, 1 new findings (or MAINFILE cannot be read),\n"
    "2 wrong command line or unreadable baseline.\n";

enum class Listing {
  kProcedures,
  kCalls,
  kTerms,
  kAllCalls,
  kDeclares,
  kFiles,
  kCallees,
  kCallTree,
  kCallGraph,
  kUnreachable,
  kWhy,
  kReferences,
  kSymbols,
  kCheck,  // not a listing: --check
};

struct ListingName {
  std::string_view Name;
  Listing Kind;
  std::string_view Argument;  // "WORD" or "TERM" when it takes one
};

constexpr ListingName kListings[] = {
    {"procedures", Listing::kProcedures, ""}, {"calls", Listing::kCalls, "WORD"},
    {"terms", Listing::kTerms, "TERM"},       {"all-calls", Listing::kAllCalls, ""},
    {"declares", Listing::kDeclares, ""},     {"files", Listing::kFiles, ""},
    {"callees", Listing::kCallees, "WORD"},   {"call-tree", Listing::kCallTree, "WORD"},
    {"call-graph", Listing::kCallGraph, ""},  {"unreachable", Listing::kUnreachable, ""},
    {"why", Listing::kWhy, "WORD"},           {"references", Listing::kReferences, "NAME"},
    {"symbols", Listing::kSymbols, ""},
};

constexpr std::string_view kListingChoice =
    "procedures, calls, terms, all-calls, declares, files, callees, call-tree, call-graph, "
    "unreachable, why, references or symbols";

struct Request {
  Listing listing = Listing::kProcedures;
  std::string word;  // WORD of calls, callees, call-tree and why; TERM of terms
  std::optional<std::string> format;
  TreeDirection direction = TreeDirection::kCallers;
  int depth = 3;
  bool clusters = false;
  CheckOptions check;
  Target target;
  bool targetGiven = false;  // --os, --cpu or --compiler-version
  std::string mainFile;
};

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
  err << "pbzetrolin: " << PrintedText(message) << '\n' << kUsage;
  return Parsed{std::nullopt, 2};
}

std::optional<std::string> ReadListing(const std::vector<std::string>& args, std::size_t& k,
                                       Request& request) {
  if (k + 1 >= args.size()) return "--list needs a listing: " + std::string(kListingChoice);
  const std::string& name = args[++k];
  const ListingName* found = nullptr;
  for (const ListingName& listing : kListings) {
    if (listing.Name == name) found = &listing;
  }
  if (found == nullptr)
    return "unknown listing '" + name + "' (" + std::string(kListingChoice) + ")";
  request.listing = found->Kind;
  if (!found->Argument.empty()) {
    if (k + 1 >= args.size()) {
      return "--list " + name + " needs a " + std::string(found->Argument);
    }
    request.word = args[++k];
  }
  return std::nullopt;
}

// The value of an option written "--name VALUE" or "--name=VALUE", or the
// message that it is missing.
std::optional<std::string> ReadValue(const std::vector<std::string>& args, std::size_t& k,
                                     std::string_view name, std::string_view what,
                                     std::string& value) {
  const std::string& arg = args[k];
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return std::nullopt;
  }
  if (k + 1 >= args.size()) return std::string(name) + " needs " + std::string(what);
  value = args[++k];
  return std::nullopt;
}

// Whether arg is the option name, alone or as "name=value".
bool IsOption(const std::string& arg, std::string_view name) {
  return StartsWith(arg, name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// The formats each listing takes; the first is its default.
std::vector<std::string_view> FormatsOf(Listing listing) {
  switch (listing) {
    case Listing::kCallTree:
      return {"tree", "dot", "jsonl"};
    case Listing::kCallGraph:
      return {"dot", "jsonl"};
    case Listing::kCheck:
      return {"grep", "codeclimate"};
    case Listing::kDeclares:
      return {};
    case Listing::kSymbols:
      return {"tsv", "jsonl", "ctags"};
    default:
      return {"tsv", "jsonl", "grep"};
  }
}

std::string ListingTitle(const Request& request) {
  if (request.listing == Listing::kCheck) return "--check";
  for (const ListingName& listing : kListings) {
    if (listing.Kind == request.listing) return "--list " + std::string(listing.Name);
  }
  return "--list";
}

std::string JoinChoices(const std::vector<std::string_view>& choices) {
  std::string text;
  for (std::size_t k = 0; k < choices.size(); ++k) {
    if (k > 0) text += k + 1 == choices.size() ? " or " : ", ";
    text += choices[k];
  }
  return text;
}

// Which options were given, for the checks once every argument is read.
struct Given {
  bool mode = false;  // --list or --check
  bool mainFile = false;
  std::vector<std::string> options;  // the option names given, once each
  bool Has(std::string_view name) const {
    return std::find(options.begin(), options.end(), name) != options.end();
  }
};

// The listings that read the program model, and so take a target.
// The listings that show the lines calls stand on: the others' models keep
// no line texts.
bool ShowsCallLines(Listing listing) {
  return listing == Listing::kReferences || listing == Listing::kCallees ||
         listing == Listing::kWhy;
}

// All Proc-Calls and the Declares read every file again after the model,
// on the workers whose heaps held the files' events.
bool ReadsFilesAfterModel(Listing listing) {
  return listing == Listing::kAllCalls || listing == Listing::kDeclares;
}

bool UsesModel(Listing listing) {
  switch (listing) {
    case Listing::kProcedures:
    case Listing::kCalls:
    case Listing::kTerms:
    case Listing::kFiles:
      return false;
    default:
      return true;
  }
}

// The files listing takes a target too: given one, it says which include
// statements are not compiled for it (without, it stays the quick listing
// of the collection).
bool TakesTarget(Listing listing) {
  return UsesModel(listing) || listing == Listing::kFiles;
}

// What the whole command line asks for, once every argument is read.
std::optional<std::string> CheckComplete(const Request& request, const Given& given) {
  if (!given.mode) return "--list is missing";
  const std::vector<std::string_view> formats = FormatsOf(request.listing);
  if (request.format) {
    if (formats.empty()) return "--format does not apply to " + ListingTitle(request);
    if (std::find(formats.begin(), formats.end(), *request.format) == formats.end()) {
      return "unknown format '" + *request.format + "' (" + JoinChoices(formats) + ")";
    }
  }
  const struct {
    std::string_view Option;
    bool Applies;
  } kOnly[] = {
      {"--direction", request.listing == Listing::kCallTree},
      {"--depth", request.listing == Listing::kCallTree},
      {"--clusters", request.listing == Listing::kCallGraph},
      {"--baseline", request.listing == Listing::kCheck},
      {"--write-baseline", request.listing == Listing::kCheck},
      {"--exclude", request.listing == Listing::kCheck},
      {"--os", TakesTarget(request.listing)},
      {"--cpu", TakesTarget(request.listing)},
      {"--compiler-version", TakesTarget(request.listing)},
  };
  for (const auto& only : kOnly) {
    if (given.Has(only.Option) && !only.Applies) {
      return std::string(only.Option) + " does not apply to " + ListingTitle(request);
    }
  }
  if (request.clusters && request.format == std::string("jsonl")) {
    return "--clusters needs --format dot";
  }
  if (!given.mainFile) return "MAINFILE is missing";
  return std::nullopt;
}

// One option that takes a value or stands alone, read into request.
std::optional<std::string> ReadOption(const std::vector<std::string>& args, std::size_t& k,
                                      Request& request, Given& given) {
  const std::string& arg = args[k];
  struct Option {
    std::string_view Name;
    std::string_view What;  // what its value is; empty for an option without one
    bool Repeatable;
  };
  static constexpr Option kOptions[] = {
      {"--format", "a format", false},
      {"--direction", "callers or callees", false},
      {"--depth", "a number of levels", false},
      {"--clusters", "", false},
      {"--baseline", "a FILE", false},
      {"--write-baseline", "a FILE", false},
      {"--exclude", "a GLOB", true},
      {"--os", "windows, linux or macos", false},
      {"--cpu", "x86, x64, arm32 or arm64", false},
      {"--compiler-version", "a version number such as 620", false},
  };
  const Option* option = nullptr;
  for (const Option& o : kOptions) {
    if (IsOption(arg, o.Name)) option = &o;
  }
  if (option == nullptr) return "unknown option '" + arg + "'";
  const std::string name(option->Name);
  if (!option->Repeatable && given.Has(name)) return name + " given twice";
  given.options.push_back(name);
  std::string value;
  if (option->What.empty()) {
    if (arg.size() != name.size()) return name + " takes no value";
  } else {
    std::string what(option->What);
    if (name == "--format" && given.mode) what += ": " + JoinChoices(FormatsOf(request.listing));
    if (name == "--format" && !given.mode) what += ": tsv, jsonl or grep";
    if (auto fault = ReadValue(args, k, option->Name, what, value)) return fault;
  }
  if (name == "--format") {
    request.format = value;
  } else if (name == "--direction") {
    if (value != "callers" && value != "callees") {
      return "unknown direction '" + value + "' (callers or callees)";
    }
    request.direction = value == "callers" ? TreeDirection::kCallers : TreeDirection::kCallees;
  } else if (name == "--depth") {
    const bool digits =
        !value.empty() && value.size() <= 4 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "--depth needs a number of levels from 0 to 9999, not '" + value + "'";
    request.depth = std::stoi(value);
  } else if (name == "--clusters") {
    request.clusters = true;
  } else if (name == "--baseline") {
    request.check.Baseline = value;
  } else if (name == "--write-baseline") {
    request.check.WriteBaseline = value;
  } else if (name == "--exclude") {
    request.check.Excludes.push_back(value);
  }
  if (name == "--os" || name == "--cpu" || name == "--compiler-version") request.targetGiven = true;
  if (name == "--os") {
    const std::optional<TargetOs> os = ParseOs(value);
    if (!os) return "unknown OS '" + value + "' (windows, linux or macos)";
    request.target.Os = *os;
  } else if (name == "--cpu") {
    const std::optional<TargetCpu> cpu = ParseCpu(value);
    if (!cpu) return "unknown processor '" + value + "' (x86, x64, arm32 or arm64)";
    request.target.Cpu = *cpu;
  } else if (name == "--compiler-version") {
    const bool digits =
        !value.empty() && value.size() <= 6 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return "--compiler-version needs a number such as 620, not '" + value + "'";
    request.target.CompilerVersion = std::stoll(value);
  }
  return std::nullopt;
}

Parsed ParseArguments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Request request;
  Given given;
  bool optionsEnded = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    std::optional<std::string> fault;
    if (optionsEnded || !StartsWithDashes(arg)) {
      if (given.mainFile) return UsageError(err, "unexpected argument '" + arg + "'");
      request.mainFile = arg;
      given.mainFile = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "--version") {
      out << "PB Zetrolin " << kVersionText << "\n";
      if (arg == "--help") out << '\n' << kHelpIntro << kUsage << kHelpDetails;
      return Parsed{std::nullopt, 0};
    } else if (arg == "--list" || arg == "--check") {
      if (given.mode) {
        fault = (arg == "--check") == (request.listing == Listing::kCheck)
                    ? arg + " given twice"
                    : std::string("--list and --check do not go together");
      } else if (arg == "--check") {
        request.listing = Listing::kCheck;
      } else {
        fault = ReadListing(args, k, request);
      }
      given.mode = true;
    } else {
      fault = ReadOption(args, k, request, given);
    }
    if (fault) return UsageError(err, *fault);
  }
  if (const auto fault = CheckComplete(request, given)) return UsageError(err, *fault);
  if (!request.format && !FormatsOf(request.listing).empty()) {
    request.format = std::string(FormatsOf(request.listing).front());
  }
  return Parsed{std::move(request), 0};
}

// The procedure index that all-calls needs, then all-calls itself, each
// reading the files (the collection kept no texts).
void RunAllCalls(const SourceSet& set, const ModelOptions& model, ResultSink& list,
                 DeclareList& declares) {
  RunToEnd control;
  // Which procedures need a Declare is read from the program model, which
  // goes before the listings read the texts: the two never share the
  // memory.
  DeclareDecision decide;
  if (const std::optional<ProgramModel> built = BuildProgramModel(set, control, model)) {
    decide = DeclareDecisionOf(*built);
  }
  ProcedureIndex index;
  DiscardRows procedures;
  ListProcedures(set, procedures, control, index);
  ListAllProcedureCalls(index, set, list, control, declares, decide);
}

void Write(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The call graph listings: the graph is built from the whole set, then
// printed.
void PrintGraphListing(const Request& request, const SourceSet& set, const ModelOptions& options,
                       RowPrinter& printer, std::ostream& out, std::ostream& err) {
  RunToEnd control;
  const std::optional<ProgramModel> model = BuildProgramModel(set, control, options);
  if (!model) return;
  if (request.listing == Listing::kReferences) {
    ListReferences(*model, request.word, model->SymbolsNamed(request.word), printer);
    return;
  }
  if (request.listing == Listing::kSymbols) {
    const SymbolListingFormat format =
        request.format == std::string("jsonl")   ? SymbolListingFormat::kJsonl
        : request.format == std::string("ctags") ? SymbolListingFormat::kCtags
                                                 : SymbolListingFormat::kTsv;
    Write(out, SymbolListing(*model, format, err));
    return;
  }
  const std::optional<CallGraph> graph = CallGraphOf(*model);
  const TextSink toOut = [&out](std::string_view block) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  };
  switch (request.listing) {
    case Listing::kCallees:
      ListCallees(*graph, set, graph->NodesNamed(request.word), printer);
      break;
    case Listing::kCallTree: {
      const std::vector<TreeLine> lines =
          CallTree(*graph, graph->NodesNamed(request.word), request.direction, request.depth);
      if (lines.empty()) break;
      if (request.format == std::string("tree")) Write(out, CallTreeText(*graph, lines));
      if (request.format == std::string("dot"))
        Write(out, CallTreeDot(*graph, lines, request.direction));
      if (request.format == std::string("jsonl")) Write(out, CallTreeJsonl(*graph, lines));
      break;
    }
    case Listing::kUnreachable:
      ListUnreachable(*graph, printer);
      break;
    case Listing::kWhy:
      ListWhy(*graph, set, graph->NodesNamed(request.word), printer);
      break;
    case Listing::kCallGraph:
      if (request.format == std::string("jsonl")) {
        WriteCallGraphJsonl(*graph, toOut);
      } else {
        DotOptions dot;
        dot.Clusters = request.clusters;
        WriteCallGraphDot(*graph, dot, toOut);
      }
      break;
    default:
      break;
  }
}

// The name whose lines (and the procedure lines) are all that the listing
// looks at, when it looks at no others; as the listing itself works it out.
std::optional<std::string> OnlyLinesWith(const Request& request) {
  switch (request.listing) {
    case Listing::kProcedures:
      return std::string();
    case Listing::kCalls: {
      const auto procedureText = ProcedureTextOfWord(request.word);
      if (!procedureText) return std::string();
      const std::string callTerm = CallTermOf(*procedureText);
      return callTerm.empty() ? std::string() : callTerm.substr(0, callTerm.size() - 1);
    }
    case Listing::kTerms:
      if (request.word.find(' ') == std::string::npos) return request.word;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The source set, and what the listing reads of each file. A listing that
// reads each file once for a few of its lines gets those lines alone, found
// by the collection as it reads the file, so that no text is held longer
// than its scan; the list of files and the listings of the model need none;
// the others get every text kept.
SourceCollection Collect(const Request& request, const std::string& mainFile,
                         const std::string& home) {
  // The model reads each file as it models it, and lets it go: texts kept
  // now would be held through the model's build. All Proc-Calls reads them
  // again after the model.
  if (request.listing == Listing::kFiles || UsesModel(request.listing)) {
    return CollectSources(mainFile, home, false);
  }
  if (const std::optional<std::string> name = OnlyLinesWith(request)) {
    return CollectSources(mainFile, home, Needles::ProcedureLinesAnd(*name));
  }
  return CollectSources(mainFile, home, true);
}

// Runs the listing into a printer; the rows go out as they come.
void PrintListing(const Request& request, const SourceCollection& collection,
                  const ModelOptions& model, std::ostream& out, std::ostream& err) {
  const SourceSet& set = collection.Set;
  RunToEnd control;
  const Format rowFormat = ParseFormat(request.format.value_or("tsv")).value_or(Format::kTsv);
  RowPrinter printer(rowFormat, set, out);
  switch (request.listing) {
    case Listing::kProcedures:
      ListProcedures(set, printer, control);
      break;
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
      RunAllCalls(set, model, printer, declares);
      break;
    }
    case Listing::kFiles:
      if (request.targetGiven) {
        const std::optional<ProgramModel> built = BuildProgramModel(set, control, model);
        const std::vector<std::string> notes =
            built ? NotCompiledNotes(*built, collection.Includes) : std::vector<std::string>();
        ListSourceFiles(collection.Includes, printer, &notes);
      } else {
        ListSourceFiles(collection.Includes, printer);
      }
      break;
    case Listing::kDeclares: {
      DeclareList declares;
      DiscardRows rows;
      RunAllCalls(set, model, rows, declares);
      Write(out, ToDisplayByLine(CopyDeclareBlock(declares)));
      break;
    }
    case Listing::kCallees:
    case Listing::kCallTree:
    case Listing::kCallGraph:
    case Listing::kUnreachable:
    case Listing::kWhy:
    case Listing::kReferences:
    case Listing::kSymbols:
    case Listing::kCheck:
      PrintGraphListing(request, set, model, printer, out, err);
      break;
  }
  printer.Finish();
}

}  // namespace

bool BuildsLargeHeap(const std::vector<std::string>& args) {
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--") return false;
    if (args[k] == "--check" || args[k] == "--lsp") return true;
    if (args[k] == "--list" && k + 1 < args.size()) {
      for (const ListingName& listing : kListings) {
        if (listing.Name == args[k + 1]) return UsesModel(listing.Kind);
      }
      return false;
    }
  }
  return false;
}

std::optional<int> RunBatchCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                       std::ostream& err) {
  bool batch = false;
  for (const std::string& arg : args) batch = batch || StartsWithDashes(arg);
  if (!batch) return std::nullopt;
  // The language server talks on standard input and output itself.
  if (std::find(args.begin(), args.end(), "--lsp") != args.end()) {
    std::vector<std::string> rest;
    for (const std::string& arg : args) {
      if (arg != "--lsp") rest.push_back(arg);
    }
    out.flush();
    return lsp::RunLanguageServer(rest, 0, 1, err);
  }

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

  // A baseline that cannot be written is known before any work.
  if (request.listing == Listing::kCheck && !BaselineTargetUsable(request.check, err)) return 2;
  // A project file stands for its main source.
  const std::optional<std::string> projectSource = ProjectMainSource(request.mainFile);
  // In the form the collection gives every path (and its problems name).
  const std::string mainFile = NormalPath(projectSource ? *projectSource : request.mainFile);
  // Every file is read once: the listing takes what the collection read.
  const SourceCollection collection =
      Collect(request, mainFile, SettingsFromEnvironment().PureBasicHome);
  const std::vector<SourceProblem>& problems = collection.Problems;
  const auto mainFileFault = [&](const std::string& reason) {
    err << "pbzetrolin: cannot read main file " << PrintedPath(mainFile);
    if (projectSource) {
      err << " (the main source of project " << PrintedPath(request.mainFile) << ')';
    }
    err << ": " << PrintedText(reason) << '\n';
    return 1;
  };
  // The collection goes on past a file it cannot read, which for the main
  // file would look like an empty program; the main file is read first, so
  // its problem comes first.
  if (!problems.empty() && problems.front().IncludedBy.empty() &&
      problems.front().Path == mainFile) {
    return mainFileFault(problems.front().Reason);
  }
  // The check reads only PureBasic sources; the described listings read
  // any file as they always did.
  const bool readsModelOnly = UsesModel(request.listing) && !ReadsFilesAfterModel(request.listing);
  if (readsModelOnly && !collection.Set.empty()) {
    const SourceFileEntry& main = collection.Set.front();
    const SharedText text = main.Text ? main.Text : ReadFileText(main.Path);
    if (const auto reason = text ? NotSourceReason(text->View()) : std::nullopt) {
      return mainFileFault(*reason);
    }
  }
  // The target: the project's default target, then the options given.
  Target target = request.target;
  if (projectSource) ApplyProjectTarget(request.mainFile, target);
  std::vector<std::string> notes;
  ModelOptions model;
  model.TargetSettings = target;
  model.Notes = &notes;
  model.Includes = &collection.Includes;
  model.LineTexts = ShowsCallLines(request.listing);
  model.GiveBackEventMemory = !ReadsFilesAfterModel(request.listing);
  const auto printNotes = [&] {
    for (const std::string& note : notes) {
      err << "pbzetrolin: note: " << PrintedText(note) << '\n';
    }
  };
  if (request.listing == Listing::kCheck) {
    // Unread includes are findings of their own here.
    CheckOptions options = request.check;
    options.CodeClimate = request.format == std::string("codeclimate");
    options.Model = model;
    if (projectSource) options.ProjectFile = request.mainFile;
    const int status = RunCheck(collection, options, out, err);
    printNotes();
    out.flush();
    if (!out) {
      err << "pbzetrolin: writing the output failed\n";
      return 2;
    }
    return status;
  }
  // The listing still runs: a missing include costs only its own lines, but
  // the user must know which ones are missing. Written at once: standard
  // error is unbuffered, and a program that names many generated files
  // would otherwise pay a write for every piece of every line.
  std::string skipped;
  for (const SourceProblem& problem : problems) {
    skipped += "pbzetrolin: ";
    if (problem.Path.empty()) {
      skipped += PrintedText(problem.Reason);
    } else {
      skipped += "skipped " + PrintedPath(problem.Path) + ": " + PrintedText(problem.Reason);
    }
    if (!problem.IncludedBy.empty()) {
      skipped += " (included by " + PrintedPath(problem.IncludedBy) + " line " +
                 std::to_string(problem.IncludeLine) + ')';
    }
    skipped += '\n';
  }
  Write(err, skipped);
  PrintListing(request, collection, model, out, err);
  printNotes();

  out.flush();
  if (!out) {
    err << "pbzetrolin: writing the output failed\n";
    return 1;
  }
  return 0;
}

}  // namespace pbz
