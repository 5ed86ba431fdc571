/*
 * Finds the PureBasic sources of a workspace and the include links between them, so that a
 * document can be tied to the file that starts its program. ListWorkspace walks the folder tree
 * under a bound on the entries it looks at. DirectIncludes reads one file's include statements in
 * line order, following IncludePath as it goes. IncludeGraph calls DirectIncludes on each listed
 * source to record edges; MainFileOf then searches breadth-first from each file that nothing
 * includes.
 */
#include "lsp/workspace.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/text.h"
#include "lsp/text_position.h"
#include "lsp/uri.h"
#include "scan/include_statement.h"
#include "scan/path_lookup.h"
#include "scan/source_file.h"

namespace pbz::lsp {

namespace {

// The name must be longer than the extension, so a file named only ".pb" is no source; the
// comparison ignores case, so "MAIN.PB" counts.
bool HasExtension(const std::string& name, std::string_view extension) {
  return name.size() > extension.size() &&
         EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - extension.size()),
                               extension);
}

bool IsSourceName(const std::string& name) {
  return HasExtension(name, ".pb") || HasExtension(name, ".pbi") || HasExtension(name, ".pbf");
}

// The deleter closes the folder on every exit from the loop, including continue and break.
struct FolderCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

WorkspaceFiles ListWorkspace(const std::string& root) {
  WorkspaceFiles files;
  // Folders are taken from the back, so the walk is depth-first; the order does not matter because
  // the results are sorted at the end.
  std::vector<std::string> folders{root};
  std::size_t looked = 0;
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    const std::unique_ptr<DIR, FolderCloser> dir(opendir(folder.c_str()));
    if (!dir) continue;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Hidden entries count towards the bound too; clearing the stack ends the outer loop as well
      // as this one.
      if (++looked > kMaxWorkspaceEntries) {
        files.Truncated = true;
        folders.clear();
        break;
      }
      if (name[0] == '.') continue;
      const std::string path = folder + "/" + name;
      struct stat info {};
      // lstat does not follow links, so a link to a folder is neither descended into nor, unless
      // named like a source, kept.
      if (lstat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        folders.push_back(path);
      } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
        if (IsSourceName(name)) files.Sources.push_back(CanonicalPath(path));
        // Project files keep the path as joined, not a canonical one.
        if (folder == root && HasExtension(name, ".pbp")) files.RootProjects.push_back(path);
      }
    }
  }
  std::sort(files.Sources.begin(), files.Sources.end());
  // Links and different spellings can canonicalise to the same file; sorting first lets unique
  // remove every duplicate.
  files.Sources.erase(std::unique(files.Sources.begin(), files.Sources.end()), files.Sources.end());
  std::sort(files.RootProjects.begin(), files.RootProjects.end());
  return files;
}

std::vector<std::string> DirectIncludes(const std::string& path, const std::string& text,
                                        const std::string& pureBasicHome) {
  std::vector<std::string> found;
  const std::string folder(FolderPart(path));
  const IncludeConstants constants{pureBasicHome, folder, nullptr};
  std::string includeFolder;
  PathLookup lookup;
  LineSplitter lines(text);
  std::string_view line;
  std::vector<IncludeStatement> statements;
  // includeFolder lasts across lines, so an IncludePath applies to the statements after it in the
  // file.
  while (lines.Next(line)) {
    const std::string_view trimmed = TrimLeadingBlanks(line);
    // Cheap test first: every include keyword holds "Include".
    if (trimmed.find("Include") == std::string_view::npos) continue;
    statements.clear();
    FindIncludeStatements(trimmed, statements);
    for (const IncludeStatement& s : statements) {
      if (s.Kind == IncludeKind::kIncludePath) {
        const IncludeTarget target = IncludePathFolder(s.Argument, constants);
        includeFolder =
            (target.Text.empty() || target.Anchored) ? target.Text : folder + target.Text;
        continue;
      }
      const IncludeTarget name = IncludeFileName(s.Argument, constants);
      if (name.Text.empty()) continue;
      // An anchored name is used as it stands; otherwise it is joined to the latest IncludePath
      // folder, or to the file's own folder before any.
      std::string joined = name.Anchored           ? name.Text
                           : includeFolder.empty() ? folder + name.Text
                                                   : includeFolder + "/" + name.Text;
      // Names the lookup cannot find are skipped, so only existing files are returned.
      if (const auto file = lookup.Find(joined)) found.push_back(CanonicalPath(*file));
    }
  }
  return found;
}

IncludeGraph::IncludeGraph(const std::vector<std::string>& sources,
                           const std::string& pureBasicHome)
    : files_(sources) {
  std::sort(files_.begin(), files_.end());
  for (std::size_t k = 0; k < files_.size(); ++k) index_.emplace(files_[k], k);
  edges_.resize(files_.size());
  included_.assign(files_.size(), false);
  // An unreadable file keeps no edges; targets outside the workspace and a file including itself
  // are ignored. Including a file twice gives two edges, which the mark array in MainFileOf
  // absorbs.
  for (std::size_t k = 0; k < files_.size(); ++k) {
    const std::optional<std::string> text = ReadSourceFile(files_[k]);
    if (!text) continue;
    for (const std::string& target : DirectIncludes(files_[k], *text, pureBasicHome)) {
      const auto at = index_.find(target);
      if (at == index_.end() || at->second == k) continue;
      edges_[k].push_back(at->second);
      included_[at->second] = true;
    }
  }
}

std::vector<std::string> IncludeGraph::Roots() const {
  std::vector<std::string> roots;
  for (std::size_t k = 0; k < files_.size(); ++k) {
    // Files that only include each other in a cycle, such as a including b and b including a, are
    // never roots.
    if (!included_[k]) roots.push_back(files_[k]);
  }
  return roots;
}

std::optional<std::string> IncludeGraph::MainFileOf(const std::string& document) const {
  const auto target = index_.find(document);
  if (target == index_.end()) return std::nullopt;
  std::optional<std::size_t> best;
  std::size_t bestReach = 0;
  // The array is filled once and stamped with each root's index, which is distinct, so it need not
  // be cleared between searches.
  std::vector<std::size_t> mark(files_.size(), static_cast<std::size_t>(-1));
  for (std::size_t root = 0; root < files_.size(); ++root) {
    if (included_[root]) continue;
    // Breadth-first over the includes; mark[] holds the root that reached.
    std::vector<std::size_t> queue{root};
    mark[root] = root;
    bool reaches = false;
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const std::size_t at = queue[q];
      // A document that is itself a root reaches itself as the queue's first entry.
      if (at == target->second) reaches = true;
      for (const std::size_t next : edges_[at]) {
        if (mark[next] == root) continue;
        mark[next] = root;
        queue.push_back(next);
      }
    }
    if (!reaches) continue;
    // Files are in byte order, so the first with the most reach wins ties.
    if (!best || queue.size() > bestReach) {
      best = root;
      bestReach = queue.size();
    }
  }
  // Nothing when the document is reached only through cycles that no root leads into.
  if (!best) return std::nullopt;
  return files_[*best];
}

}  // namespace pbz::lsp
