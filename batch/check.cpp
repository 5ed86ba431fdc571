#include "batch/check.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>

#include "batch/format.h"
#include "calls/all_calls.h"
#include "calls/all_calls_order.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "scan/procedures.h"

namespace pbz {

namespace {

struct Finding {
  std::size_t Entry = 0;  // where it stands in compile order
  std::int64_t Line = 0;
  std::string Path;  // as printed
  std::string Text;  // after "PATH:LINE: "
  std::string_view CheckName;
  std::string_view Severity;
  std::string Printed() const { return Path + ":" + std::to_string(Line) + ": " + Text; }
};

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return {};
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

// The findings of reachability: every unreachable procedure.
void AddUnreachable(const CallGraph& graph, const std::string& folder,
                    std::vector<Finding>& findings) {
  const Reachability reach(graph);
  for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
    if (reach.Reachable(n)) continue;
    const GraphNode& node = graph.Nodes()[n];
    Finding finding{node.Entry, node.Line, CheckPath(node.Path, folder), {}, {}, "minor"};
    if (reach.NeverCalled(n)) {
      finding.Text = "never called: " + node.DefinitionLine;
      finding.CheckName = "never-called";
    } else {
      finding.Text = "called only from unreachable code (" +
                     CallerNames(graph, reach.CallersOf(n)) + "): " + node.DefinitionLine;
      finding.CheckName = "unreachable";
    }
    findings.push_back(std::move(finding));
  }
}

// The procedures that the "All Proc-Calls" page marks red: called above
// their definition with no Declare before the call.
void AddMissingDeclares(const SourceSet& set, const std::string& folder,
                        std::vector<Finding>& findings) {
  RunToEnd control;
  ProcedureIndex index;
  DiscardRows rows;
  ListProcedures(SourceSet(set), rows, control, index);
  DeclareList declares;
  ListAllProcedureCalls(index, set, rows, control, declares);
  for (const DeclareEntry& declare : declares) {
    const std::string callPath = CheckPath(set[declare.FirstCallEntry].Path, folder);
    findings.push_back(Finding{
        declare.Entry, declare.Line, CheckPath(set[declare.Entry].Path, folder),
        "called before its definition without a Declare (first call at " + callPath + ":" +
            std::to_string(declare.FirstCallLine) + "): add \"" +
            DeclarationOf(declare.DefinitionLine) + "\"",
        "missing-declare", "major"});
  }
}

void AddUnreadIncludes(const SourceCollection& collection, const std::string& folder,
                       std::vector<Finding>& findings) {
  const SourceSet& set = collection.Set;
  for (const IncludeRecord& record : collection.Includes) {
    if (!record.Missing || record.Line <= 0 || record.Entry >= set.size()) continue;
    const std::size_t including = set[record.Entry].Parent;
    if (including >= set.size()) continue;
    findings.push_back(Finding{including, record.Line, CheckPath(set[including].Path, folder),
                               "include not read: " + record.Statement + ": " + record.NotRead,
                               "include-not-read", "major"});
  }
}

// Every finding once, in the order the compiler reads the lines they name.
std::vector<Finding> FindAll(const SourceCollection& collection, const CheckOptions& options) {
  const SourceSet& set = collection.Set;
  const std::string folder = CurrentFolder();
  std::vector<Finding> findings;
  AddUnreadIncludes(collection, folder, findings);
  {
    RunToEnd control;
    const std::optional<CallGraph> graph = BuildCallGraph(SourceSet(set), control);
    if (graph) AddUnreachable(*graph, folder, findings);
  }
  AddMissingDeclares(set, folder, findings);

  const CompileOrder order(set);
  std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
    return order.Before(order.At(a.Entry, a.Line), order.At(b.Entry, b.Line));
  });
  std::vector<Finding> kept;
  std::map<std::string, bool> seen;
  for (Finding& finding : findings) {
    finding.Text = ToDisplay(finding.Text);
    finding.Path = ToDisplay(finding.Path);
    const bool excluded =
        std::any_of(options.Excludes.begin(), options.Excludes.end(), [&](const std::string& glob) {
          return fnmatch(glob.c_str(), finding.Path.c_str(), 0) == 0;
        });
    if (excluded || !seen.emplace(finding.Printed(), true).second) continue;
    kept.push_back(std::move(finding));
  }
  return kept;
}

// The baseline's entries by key, with their counts; nothing and a message
// when the file cannot be read.
std::optional<std::map<std::string, int>> ReadBaseline(const std::string& path,
                                                       std::string& fault) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    fault = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    fault = "not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fault = std::strerror(errno);
    return std::nullopt;
  }
  std::map<std::string, int> accepted;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;  // room for comments
    ++accepted[BaselineKey(line)];
  }
  if (in.bad()) {
    fault = "read error";
    return std::nullopt;
  }
  return accepted;
}

bool WriteBaseline(const std::string& path, const std::vector<Finding>& findings,
                   std::string& fault) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    fault = std::strerror(errno);
    return false;
  }
  for (const Finding& finding : findings) file << finding.Printed() << '\n';
  file.close();
  if (!file) {
    fault = "write error";
    return false;
  }
  return true;
}

std::string Fingerprint(const std::string& key, int occurrence) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : key + "#" + std::to_string(occurrence)) {
    h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int k = 15; k >= 0; --k, h >>= 4) text[static_cast<std::size_t>(k)] = kHex[h & 0xF];
  return text;
}

std::string CodeClimate(const std::vector<Finding>& findings) {
  std::string s = "[";
  std::map<std::string, int> occurrences;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    const Finding& f = findings[k];
    const std::string key = BaselineKey(f.Printed());
    s += k == 0 ? "\n  {" : ",\n  {";
    s += "\"type\":\"issue\",\"check_name\":";
    AppendJsonString(s, f.CheckName);
    s += ",\"description\":";
    AppendJsonString(s, f.Text);
    s += ",\"categories\":[\"Clarity\"],\"severity\":";
    AppendJsonString(s, f.Severity);
    s += ",\"fingerprint\":";
    AppendJsonString(s, Fingerprint(key, occurrences[key]++));
    s += ",\"location\":{\"path\":";
    AppendJsonString(s, f.Path);
    s += ",\"lines\":{\"begin\":" + std::to_string(f.Line) + "}}}";
  }
  s += findings.empty() ? "]\n" : "\n]\n";
  return s;
}

}  // namespace

std::string BaselineKey(const std::string& findingLine) {
  static const std::regex kLine(R"(^(.*?):[0-9]+: )");
  static const std::regex kFirstCall(R"(\(first call at (.*?):[0-9]+\))");
  const std::string withoutLine =
      std::regex_replace(findingLine, kLine, "$1:: ", std::regex_constants::format_first_only);
  return std::regex_replace(withoutLine, kFirstCall, "(first call at $1:)",
                            std::regex_constants::format_first_only);
}

std::string CheckPath(const std::string& path, const std::string& folder) {
  std::string_view rest = path;
  if (!folder.empty() && folder != "/" && StartsWith(rest, folder) &&
      rest.size() > folder.size() && rest[folder.size()] == '/') {
    rest.remove_prefix(folder.size() + 1);
  }
  const bool absolute = !rest.empty() && rest[0] == '/';
  std::string normal = absolute ? "/" : "";
  std::size_t from = 0;
  while (from <= rest.size()) {
    std::size_t slash = rest.find('/', from);
    if (slash == std::string_view::npos) slash = rest.size();
    const std::string_view part = rest.substr(from, slash - from);
    if (!part.empty() && part != ".") {
      if (!normal.empty() && normal.back() != '/') normal += '/';
      normal += part;
    }
    from = slash + 1;
  }
  return normal.empty() ? "." : normal;
}

int RunCheck(const SourceCollection& collection, const CheckOptions& options, std::ostream& out,
             std::ostream& err) {
  std::map<std::string, int> accepted;
  if (options.Baseline) {
    std::string fault;
    const auto baseline = ReadBaseline(*options.Baseline, fault);
    if (!baseline) {
      err << "pbzetrolin: cannot read baseline " << *options.Baseline << ": " << fault << '\n';
      return 2;
    }
    accepted = *baseline;
  }
  const std::vector<Finding> findings = FindAll(collection, options);
  if (options.WriteBaseline) {
    std::string fault;
    if (!WriteBaseline(*options.WriteBaseline, findings, fault)) {
      err << "pbzetrolin: cannot write baseline " << *options.WriteBaseline << ": " << fault
          << '\n';
      return 2;
    }
  }
  std::vector<Finding> fresh;
  for (const Finding& finding : findings) {
    const auto found = accepted.find(BaselineKey(finding.Printed()));
    if (found != accepted.end() && found->second > 0) {
      --found->second;
      continue;
    }
    fresh.push_back(finding);
  }
  if (options.CodeClimate) {
    out << CodeClimate(fresh);
  } else {
    for (const Finding& finding : fresh) out << finding.Printed() << '\n';
  }
  if (options.WriteBaseline) return 0;
  return fresh.empty() ? 0 : 1;
}

}  // namespace pbz
