#include "batch/check.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "batch/format.h"
#include "calls/all_calls.h"
#include "calls/all_calls_order.h"
#include "core/json_text.h"
#include "core/not_source.h"
#include "core/paths.h"
#include "core/printed_text.h"
#include "core/text.h"
#include "graph/call_graph.h"
#include "graph/reachability.h"
#include "model/declare_need.h"
#include "scan/procedures.h"
#include "scan/project_file.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

constexpr std::string_view kBaselineHeader = "# pbzetrolin baseline 2";
constexpr std::string_view kVersionLineStart = "# pbzetrolin baseline ";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A finding keeps the paths it names as the collection opened them, so that
// it can be written with paths relative to any folder: the current one when
// printed, the baseline's own in a baseline.
struct Finding {
  std::size_t Entry = 0;  // where it stands in compile order
  std::int64_t Line = 0;
  std::string File;      // as opened
  std::string Head;      // the text after "PATH:LINE: ", up to the first call's place
  std::string CallFile;  // missing declares: the file of the first call, as opened
  std::int64_t CallLine = 0;
  std::string Tail;  // the text after the first call's place
  std::string_view CheckName;
  std::string_view Severity;
  std::string Path;  // as printed
  std::string Text;  // as printed, after "PATH:LINE: "
  std::string Printed() const { return Path + ":" + std::to_string(Line) + ": " + Text; }
};

// How a path that the collection opened is written.
using PathShown = std::function<std::string(const std::string&)>;

// The finding's path and text as printed: paths as their bytes (so that an
// editor opens them), the words converted for display. Either is quoted when
// it holds a control character, so that a finding stays one line that runs
// nothing, and a path that would start the line with "::" gets "./".
void Render(const Finding& finding, const PathShown& shown, std::string& path, std::string& text) {
  path = GuardedPath(PrintedPath(shown(finding.File)));
  text = ToDisplay(finding.Head);
  bool quoted = HasControl(text, false);
  if (!finding.CallFile.empty()) {
    const std::string call = shown(finding.CallFile);
    quoted = quoted || HasControl(call, true);
    text += call + ":" + std::to_string(finding.CallLine);
  }
  const std::string tail = ToDisplay(finding.Tail);
  quoted = quoted || HasControl(tail, false);
  text += tail;
  if (quoted) text = CQuoted(text);
}

// The same for JSON, which escapes what it must itself: the text of paths
// and words as the window shows it (paths that are not UTF-8 read as
// ISO-8859-15).
void RenderForJson(const Finding& finding, const PathShown& shown, std::string& path,
                   std::string& text) {
  path = ToDisplay(shown(finding.File));
  std::string raw = finding.Head;
  if (!finding.CallFile.empty()) {
    raw += shown(finding.CallFile) + ":" + std::to_string(finding.CallLine);
  }
  text = ToDisplay(raw + finding.Tail);
}

std::string RenderedLine(const Finding& finding, const PathShown& shown) {
  std::string path, text;
  Render(finding, shown, path, text);
  return path + ":" + std::to_string(finding.Line) + ": " + text;
}

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return {};
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

// The names along an absolute path (or a relative one when the current
// folder is unknown), "." and empty names left out and ".." taken back
// where it can be: lexically, as the user wrote it, so that one tree gives
// the same names wherever it is checked out.
std::vector<std::string_view> Components(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(from, slash - from);
    from = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name == ".." && !names.empty() && names.back() != "..") {
      names.pop_back();
    } else if (name != ".." || !absolute) {  // "/.." is "/"
      names.push_back(name);
    }
  }
  return names;
}

std::string Absolute(const std::string& path, const std::string& folder) {
  if (folder.empty() || (!path.empty() && path[0] == '/')) return path;
  return folder + "/" + path;
}

// The trailing blanks and CR that editors and hooks take away or add.
std::string_view TrimLineEnd(std::string_view line) {
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r')) --n;
  return line.substr(0, n);
}

std::string KeyOf(const std::string& line) {
  return std::string(TrimLineEnd(BaselineKey(line)));
}

// The findings of reachability: every unreachable procedure.
void AddUnreachable(const CallGraph& graph, std::vector<Finding>& findings) {
  const Reachability reach(graph);
  for (NodeId n = 1; n < graph.Nodes().size(); ++n) {
    if (reach.Reachable(n)) continue;
    const GraphNode& node = graph.Nodes()[n];
    Finding finding;
    finding.Entry = node.Entry;
    finding.Line = node.Line;
    finding.File = node.Path;
    finding.Severity = "minor";
    if (reach.NeverCalled(n)) {
      finding.Head = "never called: " + node.DefinitionLine;
      finding.CheckName = "never-called";
    } else {
      finding.Head = "called only from unreachable code (" +
                     CallerNames(graph, reach.CallersOf(n)) + "): " + node.DefinitionLine;
      finding.CheckName = "unreachable";
    }
    findings.push_back(std::move(finding));
  }
}

// The procedures that the "All Proc-Calls" page marks red: called above
// their definition with no Declare before the call.
void AddMissingDeclares(const SourceSet& set, const DeclareDecision& decide,
                        std::vector<Finding>& findings) {
  RunToEnd control;
  ProcedureIndex index;
  DiscardRows rows;
  ListProcedures(SourceSet(set), rows, control, index);
  DeclareList declares;
  if (decide) {
    // The model decides: the page's rows (every procedure with each of its
    // calls, which grow with their product) are not needed for it.
    for (const ProcedureEntry& procedure : index) {
      if (std::optional<DeclareEntry> entry = decide(procedure))
        declares.push_back(std::move(*entry));
    }
  } else {
    ListAllProcedureCalls(index, set, rows, control, declares, decide);
  }
  for (const DeclareEntry& declare : declares) {
    Finding finding;
    finding.Entry = declare.Entry;
    finding.Line = declare.Line;
    finding.File = set[declare.Entry].Path;
    finding.Head = "called before its definition without a Declare (first call at ";
    finding.CallFile = set[declare.FirstCallEntry].Path;
    finding.CallLine = declare.FirstCallLine;
    finding.Tail = "): add \"" + DeclarationOf(declare.DefinitionLine) + "\"";
    finding.CheckName = "missing-declare";
    finding.Severity = "major";
    findings.push_back(std::move(finding));
  }
}

// Calls the program model could not pin down: a module or item that does
// not exist, or a name that several imports (or an import and an own item)
// offer.
void AddSites(const CallGraph& graph, std::vector<Finding>& findings) {
  for (const GraphSite& site : graph.Sites()) {
    Finding finding;
    finding.Entry = site.Entry;
    finding.Line = site.Line;
    finding.File = site.Path;
    if (site.Ambiguous) {
      std::string candidates;
      for (const NodeId n : site.Candidates) {
        const std::string name = graph.Nodes()[n].DisplayName();
        if (candidates.find(name) != std::string::npos) continue;
        candidates += (candidates.empty() ? "" : ", ") + name;
      }
      finding.Head = "ambiguous: " + site.Text + " (" + candidates + ")";
      finding.CheckName = "ambiguous";
      finding.Severity = "minor";
    } else {
      finding.Head = "unresolved: " + site.Text;
      finding.CheckName = "unresolved";
      finding.Severity = "major";
    }
    findings.push_back(std::move(finding));
  }
}

// A module declared by a second DeclareModule block (two files of one
// name but for letter case, which Windows would read as one).
void AddDuplicateModules(const ProgramModel& model, std::vector<Finding>& findings) {
  const SourceSet& set = model.Set();
  for (const DuplicateModule& twice : model.DuplicateModules()) {
    Finding finding;
    finding.Entry = twice.Entry;
    finding.Line = twice.Line;
    finding.File = set[twice.Entry].Path;
    finding.Head = "module " + twice.Name + " is declared twice (first at ";
    finding.CallFile = set[twice.FirstEntry].Path;
    finding.CallLine = twice.FirstLine;
    finding.Tail = ")";
    finding.CheckName = "duplicate-module";
    finding.Severity = "major";
    findings.push_back(std::move(finding));
  }
}

// A macro use the model did not expand (too large an expansion): what its
// expansion would call is missing from the other findings.
void AddExpansionCuts(const ProgramModel& model, std::vector<Finding>& findings) {
  const SourceSet& set = model.Set();
  for (const ExpansionCut& cut : model.ExpansionCuts()) {
    Finding finding;
    finding.Entry = cut.Entry;
    finding.Line = cut.Line;
    finding.File = set[cut.Entry].Path;
    finding.Head = "macro expansion cut: " + cut.Words;
    finding.CheckName = "macro-expansion-cut";
    finding.Severity = "info";
    findings.push_back(std::move(finding));
  }
}

Finding UnreadInclude(const SourceFileEntry& including, std::size_t includingEntry,
                      const IncludeRecord& record, const std::string& reason) {
  Finding finding;
  finding.Entry = includingEntry;
  finding.Line = record.Line;
  finding.File = including.Path;
  finding.Head = "include not read: " + record.Statement + ": " + reason;
  finding.CheckName = "include-not-read";
  finding.Severity = "major";
  return finding;
}

void AddUnreadIncludes(const SourceCollection& collection, std::vector<Finding>& findings) {
  const SourceSet& set = collection.Set;
  for (const IncludeRecord& record : collection.Includes) {
    if (!record.Missing || record.Line <= 0 || record.Entry >= set.size()) continue;
    const std::size_t including = set[record.Entry].Parent;
    if (including >= set.size()) continue;
    findings.push_back(UnreadInclude(set[including], including, record, record.NotRead));
  }
}

// The program as the check reads it: a file that is no PureBasic source
// (binary data, UTF-16 text) is left out with everything it includes, as
// its lines would only give garbage names; each include statement that
// reached one is an unread include with the reason.
struct CheckedProgram {
  SourceCollection Collection;
  std::vector<Finding> NotSource;
};

CheckedProgram WithoutNonSources(const SourceCollection& collection) {
  const SourceSet& set = collection.Set;
  CheckedProgram program;
  std::vector<std::size_t> newIndex(set.size(), kNoParent);
  std::vector<std::optional<std::string>> reasons(set.size());
  // A collection that kept no texts: each file is read once more (into one
  // buffer) to look for what makes it no source.
  std::unordered_map<std::string_view, std::optional<std::string>> reasonOfPath;
  std::string buffer;
  const auto reasonOf = [&](const SourceFileEntry& entry) -> std::optional<std::string> {
    if (entry.Text) return NotSourceReason(entry.Text->View());
    const auto known = reasonOfPath.find(entry.Path);
    if (known != reasonOfPath.end()) return known->second;
    std::string_view text;
    std::optional<std::string> reason;
    if (ReadFileInto(entry.Path, buffer, text)) reason = NotSourceReason(text);
    reasonOfPath.emplace(entry.Path, reason);
    return reason;
  };
  for (std::size_t k = 0; k < set.size(); ++k) {
    const SourceFileEntry& entry = set[k];
    const bool included = entry.Parent < set.size();
    // Parents come before their children in the set.
    if (included && newIndex[entry.Parent] == kNoParent) continue;
    reasons[k] = reasonOf(entry);
    if (reasons[k]) continue;
    newIndex[k] = program.Collection.Set.size();
    program.Collection.Set.push_back(entry);
    if (included) program.Collection.Set.back().Parent = newIndex[entry.Parent];
  }
  for (const IncludeRecord& record : collection.Includes) {
    if (record.Entry >= set.size()) {  // a repeated XIncludeFile: no entry
      program.Collection.Includes.push_back(record);
      continue;
    }
    const std::size_t parent = set[record.Entry].Parent;
    if (reasons[record.Entry] && parent < set.size()) {
      program.NotSource.push_back(
          UnreadInclude(set[parent], newIndex[parent], record, *reasons[record.Entry]));
    }
    if (newIndex[record.Entry] == kNoParent) continue;
    program.Collection.Includes.push_back(record);
    program.Collection.Includes.back().Entry = newIndex[record.Entry];
  }
  return program;
}

// Every finding once, in the order the compiler reads the lines they name,
// with the paths printed relative to folder.
std::vector<Finding> FindAll(const CheckedProgram& program, const CheckOptions& options,
                             const std::string& folder) {
  const SourceSet& set = program.Collection.Set;
  std::vector<Finding> findings = program.NotSource;
  AddUnreadIncludes(program.Collection, findings);
  DeclareDecision decide;
  {
    RunToEnd control;
    ModelOptions modelOptions = options.Model;
    modelOptions.Includes = &program.Collection.Includes;
    const std::optional<ProgramModel> model = BuildProgramModel(set, control, modelOptions);
    if (model) {
      // Nothing is found in code that is not compiled for the target.
      for (const SkippedInclude& skipped : model->SkippedIncludes()) {
        findings.erase(std::remove_if(findings.begin(), findings.end(),
                                      [&](const Finding& f) {
                                        return f.CheckName == "include-not-read" &&
                                               f.Entry == skipped.IncludingEntry &&
                                               f.Line == skipped.Line;
                                      }),
                       findings.end());
      }
      const CallGraph graph = CallGraphOf(*model);
      AddUnreachable(graph, findings);
      AddSites(graph, findings);
      AddDuplicateModules(*model, findings);
      AddExpansionCuts(*model, findings);
      decide = DeclareDecisionOf(*model);
    }
  }
  AddMissingDeclares(set, decide, findings);

  const CompileOrder order(set);
  std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
    return order.Before(order.At(a.Entry, a.Line), order.At(b.Entry, b.Line));
  });
  const PathShown printed = [&folder](const std::string& path) { return CheckPath(path, folder); };
  std::vector<Finding> kept;
  std::map<std::string, bool> seen;
  for (Finding& finding : findings) {
    Render(finding, printed, finding.Path, finding.Text);
    const bool excluded =
        std::any_of(options.Excludes.begin(), options.Excludes.end(), [&](const std::string& glob) {
          return fnmatch(glob.c_str(), finding.Path.c_str(), 0) == 0;
        });
    if (excluded || !seen.emplace(finding.Printed(), true).second) continue;
    kept.push_back(std::move(finding));
  }
  return kept;
}

struct Baseline {
  // Written with "# pbzetrolin baseline 2": paths relative to its folder.
  bool Relative = false;
  std::map<std::string, int> Accepted;  // by key, with their counts
};

// The first ":" at or after from that digits and then `then` follow: where
// a path ends before its line number, as BaselineKey reads it. npos when
// there is none.
std::size_t LineNumberColon(std::string_view line, std::size_t from, std::string_view then) {
  for (std::size_t colon = line.find(':', from); colon != std::string_view::npos;
       colon = line.find(':', colon + 1)) {
    std::size_t k = colon + 1;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
    if (k > colon + 1 && line.substr(k, then.size()) == then) return colon;
  }
  return std::string_view::npos;
}

// Where a line's path may end at the earliest: after the closing quote of a
// path printed quoted (which may hold ":12: " of its own), else at 0.
std::size_t PathEndFrom(std::string_view line) {
  if (line.empty() || line.front() != '"') return 0;
  for (std::size_t k = 1; k < line.size(); ++k) {
    if (line[k] == '\\') {
      ++k;
    } else if (line[k] == '"') {
      return k + 1;
    }
  }
  return 0;
}

// Where the path of a finding's second place begins: its first call's
// ("(first call at PATH:LINE)") or its first declaration's ("(first at
// PATH:LINE)"); npos when it has none.
std::size_t SecondPlaceAt(std::string_view line, std::size_t from) {
  for (const std::string_view opening :
       {std::string_view("(first call at "), std::string_view("(first at ")}) {
    const std::size_t at = line.find(opening, from);
    if (at != std::string_view::npos) return at + opening.size();
  }
  return std::string_view::npos;
}

// A path written by this program or an earlier one, in the form printed now:
// the finding's own and its first call's, in a baseline line.
using PathForm = std::function<std::string(std::string_view)>;

std::string WithPathsInForm(std::string_view line, const PathForm& form) {
  std::string out;
  std::size_t done = 0;
  // The path at the start of the line as printed there: "./" before "::".
  const auto reform = [&](std::size_t start, std::size_t end) {
    out.append(line, done, start - done);
    std::string path = form(line.substr(start, end - start));
    out += start == 0 ? GuardedPath(std::move(path)) : path;
    done = end;
  };
  const std::size_t from = PathEndFrom(line);
  const std::size_t pathEnd = LineNumberColon(line, from, ": ");
  if (pathEnd == std::string_view::npos) return std::string(line);
  // A quoted path or text is in the form printed now already.
  if (from == 0) reform(0, pathEnd);
  const std::size_t textStart = line.find(' ', pathEnd) + 1;
  const std::size_t start = SecondPlaceAt(line, pathEnd);
  if (start != std::string_view::npos && line[textStart] != '"') {
    const std::size_t end = LineNumberColon(line, start, ")");
    if (end != std::string_view::npos) reform(start, end);
  }
  out.append(line, done, std::string_view::npos);
  return out;
}

// A path of a baseline relative to its folder, in the form BaselinePath
// writes it ("." and empty names left out, ".." taken back where it can be).
std::string BaselineForm(std::string_view path) {
  if (path.empty()) return std::string(path);
  std::string joined = path.front() == '/' ? "/" : "";
  for (const std::string_view name : Components(path)) {
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
  }
  return joined.empty() ? "." : joined;
}

// The baseline's entries; nothing and a message when the file cannot be
// read. Keys leave out a UTF-8 byte order mark and the blanks and CR at
// line ends, which editors change without asking. Their paths are taken to
// the form printed now, so that a baseline written when paths were printed
// otherwise ("a/../b.pbi", an absolute path beside the current folder)
// still matches; currentFolder: what the paths of a baseline without a
// version line are relative to.
std::optional<Baseline> ReadBaseline(const std::string& path, const std::string& currentFolder,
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
  Baseline baseline;
  const PathForm form = [&](std::string_view p) {
    return baseline.Relative ? BaselineForm(p) : CheckPath(std::string(p), currentFolder);
  };
  bool first = true;
  bool entries = false;  // an entry was read: the version line can no longer come
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (first && StartsWith(text, kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    first = false;
    text = TrimLineEnd(text);
    // The version line is looked for among the comments on top, so that a
    // comment written above it does not turn the baseline into an old one.
    if (!entries && StartsWith(text, kVersionLineStart)) {
      if (text != kBaselineHeader) {
        fault = "unknown baseline version '" + PrintedText(ToDisplay(text)) + "'";
        return std::nullopt;
      }
      baseline.Relative = true;
      continue;
    }
    if (text.empty() || text[0] == '#') continue;  // room for comments
    entries = true;
    ++baseline.Accepted[KeyOf(WithPathsInForm(text, form))];
  }
  if (in.bad()) {
    fault = "read error";
    return std::nullopt;
  }
  return baseline;
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// An open file descriptor, closed with its owner.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // Closes now; false when closing reported an error (a late write error).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A file removed with its owner unless kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// The path whose folder a baseline's paths are relative to: the file a
// symbolic link leads to, so that the link and the file itself read alike.
std::string BaselineLocation(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  return real ? std::string(real.get()) : path;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Whether name is ".STEM.PID.tmp" or ".STEM.PID-N.tmp", the new file of a
// write to STEM; the PID when it is.
std::optional<pid_t> TemporaryOf(std::string_view name, std::string_view stem) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < stem.size() + 2 + kEnd.size() + 1 || name[0] != '.' ||
      name.substr(1, stem.size()) != stem || name[stem.size() + 1] != '.' ||
      name.substr(name.size() - kEnd.size()) != kEnd) {
    return std::nullopt;
  }
  const std::string_view middle =
      name.substr(stem.size() + 2, name.size() - stem.size() - 2 - kEnd.size());
  const std::size_t dash = middle.find('-');
  const std::string_view pid = middle.substr(0, dash);
  const std::string_view attempt =
      dash == std::string_view::npos ? std::string_view("0") : middle.substr(dash + 1);
  const auto digits = [](std::string_view t) {
    return !t.empty() && t.size() <= 9 &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(pid) || !digits(attempt)) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Removes the new files that earlier writes to target left when they were
// killed: their process is gone, so nobody will rename or remove them. Only
// the user's own regular files, and never those of a live process.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder(FolderPart(target));
  const std::string_view stem = FileNamePart(target);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::optional<pid_t> pid = TemporaryOf(entry->d_name, stem);
    if (!pid || *pid <= 0 || *pid == ::getpid()) continue;
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to know
    const std::string path = folder + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    (void)::unlink(path.c_str());
  }
}

// Why a baseline must not be written at path: it is a file of the program,
// which it would destroy (the main file, the project file or a file the
// project lists, a file the collection read, compared as files so that any
// spelling, symbolic or hard link counts; or a file an include statement
// names that does not exist yet, which the next compile would read), or a
// read-only file, which its owner meant to keep (also for a user whom the
// system would let write it). Nothing when it may be written.
std::optional<std::string> OverwriteFault(const std::string& path,
                                          const SourceCollection& collection,
                                          const std::optional<std::string>& project,
                                          const std::string& currentFolder) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    // Not there yet: an include statement may still name it.
    const std::string wanted = NormalPath(Absolute(path, currentFolder));
    for (const IncludeRecord& record : collection.Includes) {
      if (record.Missing && record.Line > 0 &&
          NormalPath(Absolute(record.Path, currentFolder)) == wanted) {
        return "the program includes it (" + PrintedPath(record.IncludedBy) + " line " +
               std::to_string(record.Line) + ")";
      }
    }
    return std::nullopt;
  }
  const auto same = [&](const std::string& other) {
    struct stat info {};
    return ::stat(other.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
           info.st_ino == target.st_ino;
  };
  std::unordered_set<std::string_view> looked;
  for (const SourceFileEntry& entry : collection.Set) {
    if (!looked.insert(entry.Path).second || !same(entry.Path)) continue;
    if (entry.Parent == kNoParent) return std::string("it is the program's main file");
    return "it is a source file of the program (included by " + PrintedPath(entry.IncludedBy) +
           " line " + std::to_string(entry.IncludeLine) + ")";
  }
  if (project) {
    if (same(*project)) return std::string("it is the project file");
    for (const std::string& listed : ProjectListedFiles(*project)) {
      if (same(listed)) return std::string("it is a file of the project");
    }
  }
  if ((target.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
    return std::string("the file is read-only");
  }
  return std::nullopt;
}

// Replaces the content of path (the file a symbolic link leads to, for a
// link) with text: written to a new file in the same folder, then renamed
// over it, so that an interrupted run leaves the old content whole.
bool ReplaceFile(const std::string& path, std::string_view text, std::string& fault) {
  if (const auto why = BaselineTargetFault(path)) {
    fault = *why;
    return false;
  }
  const std::string target = BaselineLocation(path);
  RemoveStaleTemporaries(target);
  struct stat info {};
  const bool exists = ::lstat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {  // changed since the test above
    fault = "not a regular file";
    return false;
  }
  const mode_t mode = info.st_mode & 07777;
  const std::string stem = std::string(FolderPart(target)) + "." +
                           std::string(FileNamePart(target)) + "." + std::to_string(::getpid());
  std::optional<TemporaryFile> temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    const std::string name = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".tmp";
    // A new baseline gets the usual permissions (the umask applies); one
    // that is replaced keeps its own.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                exists ? 0600 : 0666);
    if (fd >= 0) temporary.emplace(name);
    if (fd < 0 && errno != EEXIST) break;
  }
  FileDescriptor file(fd);
  if (fd < 0) {
    fault = std::string("cannot create a new file in its folder: ") + std::strerror(errno);
    return false;
  }
  if (exists) (void)::fchmod(file.Get(), mode);
  if (!WriteAll(file.Get(), text) || ::fsync(file.Get()) != 0 || !file.Close()) {
    fault = std::string("write error: ") + std::strerror(errno);
    return false;
  }
  if (::rename(temporary->Path().c_str(), target.c_str()) != 0) {
    fault = std::string("cannot rename the new file over it: ") + std::strerror(errno);
    return false;
  }
  temporary->Keep();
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

std::string CodeClimate(const std::vector<Finding>& findings, const PathShown& shown) {
  std::string s = "[";
  std::map<std::string, int> occurrences;
  std::string path, text;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    const Finding& f = findings[k];
    RenderForJson(f, shown, path, text);
    const std::string key = BaselineKey(f.Printed());
    s += k == 0 ? "\n  {" : ",\n  {";
    s += "\"type\":\"issue\",\"check_name\":";
    AppendJsonString(s, f.CheckName);
    s += ",\"description\":";
    AppendJsonString(s, text);
    s += ",\"categories\":[\"Clarity\"],\"severity\":";
    AppendJsonString(s, f.Severity);
    s += ",\"fingerprint\":";
    AppendJsonString(s, Fingerprint(key, occurrences[key]++));
    s += ",\"location\":{\"path\":";
    AppendJsonString(s, path);
    s += ",\"lines\":{\"begin\":" + std::to_string(f.Line) + "}}}";
  }
  s += findings.empty() ? "]\n" : "\n]\n";
  return s;
}

}  // namespace

std::string BaselineKey(const std::string& findingLine) {
  // "PATH:LINE: " without LINE: the first ":" that digits and ": " follow
  // (after a quoted path's closing quote).
  std::string key = findingLine;
  const std::size_t pathEnd = LineNumberColon(key, PathEndFrom(key), ": ");
  if (pathEnd != std::string::npos) {
    const std::size_t digitsEnd = key.find(':', pathEnd + 1);
    key.erase(pathEnd + 1, digitsEnd - pathEnd - 1);
  }
  // The second place's "PATH:LINE)" the same way.
  const std::size_t second = SecondPlaceAt(key, 0);
  if (second != std::string::npos) {
    const std::size_t colon = LineNumberColon(key, second, ")");
    if (colon != std::string::npos) {
      key.erase(colon + 1, key.find(')', colon) - colon - 1);
    }
  }
  return key;
}

std::string CheckPath(const std::string& path, const std::string& folder) {
  return PathShownFrom(path, folder);
}

std::string BaselinePath(const std::string& path, const std::string& baselineFile,
                         const std::string& currentFolder) {
  const std::string file = Absolute(path, currentFolder);
  const std::string folder = Absolute(std::string(FolderPart(baselineFile)), currentFolder);
  const std::vector<std::string_view> to = Components(file);
  const std::vector<std::string_view> from = Components(folder);
  const bool fileAbsolute = !file.empty() && file[0] == '/';
  const bool folderAbsolute = !folder.empty() && folder[0] == '/';
  if (fileAbsolute != folderAbsolute) return CheckPath(path, currentFolder);
  std::size_t common = 0;
  while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
  std::string relative;
  for (std::size_t k = common; k < from.size(); ++k) relative += "../";
  for (std::size_t k = common; k < to.size(); ++k) {
    relative += to[k];
    if (k + 1 < to.size()) relative += '/';
  }
  if (relative.empty()) return ".";
  if (relative.back() == '/') relative.pop_back();
  return relative;
}

std::optional<std::string> BaselineTargetFault(const std::string& path) {
  if (path.empty()) return std::string(std::strerror(ENOENT));
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return std::string(std::strerror(errno));
    // A new file: its folder must be there.
    const std::string folder(FolderPart(path));
    if (!folder.empty() && ::stat(folder.c_str(), &info) != 0) {
      return std::string(std::strerror(errno));
    }
    if (!folder.empty() && !S_ISDIR(info.st_mode)) return std::string(std::strerror(ENOTDIR));
    return std::nullopt;
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (!S_ISLNK(info.st_mode)) return "not a regular file but " + KindOf(info.st_mode);
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? std::string("a symbolic link to a file that does not exist")
                           : "a symbolic link that cannot be followed (" +
                                 std::string(std::strerror(errno)) + ")";
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  return "not a regular file but a symbolic link to " + KindOf(info.st_mode);
}

bool BaselineTargetUsable(const CheckOptions& options, std::ostream& err) {
  if (!options.WriteBaseline) return true;
  const auto fault = BaselineTargetFault(*options.WriteBaseline);
  if (!fault) return true;
  err << "pbzetrolin: cannot write baseline " << PrintedPath(*options.WriteBaseline) << ": "
      << *fault << '\n';
  return false;
}

int RunCheck(const SourceCollection& collection, const CheckOptions& options, std::ostream& out,
             std::ostream& err) {
  // Something that cannot take the baseline (a FIFO would block the write
  // for ever) is refused before any work.
  if (!BaselineTargetUsable(options, err)) return 2;
  const std::string folder = CurrentFolder();
  if (options.WriteBaseline) {
    const std::string& path = *options.WriteBaseline;
    if (const auto fault = OverwriteFault(path, collection, options.ProjectFile, folder)) {
      err << "pbzetrolin: cannot write baseline " << PrintedPath(path) << ": " << *fault << '\n';
      return 2;
    }
  }
  Baseline baseline;
  std::string baselineLocation;
  if (options.Baseline) {
    baselineLocation = BaselineLocation(*options.Baseline);
    std::string fault;
    auto read = ReadBaseline(*options.Baseline, folder, fault);
    if (!read) {
      err << "pbzetrolin: cannot read baseline " << PrintedPath(*options.Baseline) << ": " << fault
          << '\n';
      return 2;
    }
    baseline = std::move(*read);
  }
  const std::vector<Finding> findings = FindAll(WithoutNonSources(collection), options, folder);
  if (options.WriteBaseline) {
    const std::string& path = *options.WriteBaseline;
    const std::string location = BaselineLocation(path);
    const PathShown shown = [&](const std::string& p) { return BaselinePath(p, location, folder); };
    std::string text = std::string(kBaselineHeader) + "\n";
    for (const Finding& finding : findings) {
      text += TrimLineEnd(RenderedLine(finding, shown));
      text += '\n';
    }
    std::string fault;
    if (!ReplaceFile(path, text, fault)) {
      err << "pbzetrolin: cannot write baseline " << PrintedPath(path) << ": " << fault << '\n';
      return 2;
    }
  }
  const PathShown inBaseline = [&](const std::string& p) {
    return BaselinePath(p, baselineLocation, folder);
  };
  std::vector<Finding> fresh;
  for (const Finding& finding : findings) {
    const std::string key =
        KeyOf(baseline.Relative ? RenderedLine(finding, inBaseline) : finding.Printed());
    const auto found = baseline.Accepted.find(key);
    if (found != baseline.Accepted.end() && found->second > 0) {
      --found->second;
      continue;
    }
    fresh.push_back(finding);
  }
  if (options.CodeClimate) {
    out << CodeClimate(fresh, [&folder](const std::string& p) { return CheckPath(p, folder); });
  } else {
    for (const Finding& finding : fresh) out << finding.Printed() << '\n';
  }
  if (options.WriteBaseline) return 0;
  return fresh.empty() ? 0 : 1;
}

}  // namespace pbz
