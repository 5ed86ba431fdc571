// Which program a document belongs to: the main file named by the client,
// the only project in the workspace root, the workspace file that reaches
// the document through include statements, or the document alone.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pbz::lsp {

// At most this many folder entries are looked at in a workspace.
inline constexpr std::size_t kMaxWorkspaceEntries = 10000;

// The PureBasic sources below root (.pb, .pbi, .pbf; hidden folders
// skipped, links to folders not followed), canonical paths in byte order.
struct WorkspaceFiles {
  std::vector<std::string> Sources;
  std::vector<std::string> RootProjects;  // .pbp files directly in root
  bool Truncated = false;                 // the bound was reached
};
WorkspaceFiles ListWorkspace(const std::string& root);

// The files a source includes directly, as canonical paths of existing files
// (IncludePath followed within the file; constants not known beyond the
// compiler's own).
std::vector<std::string> DirectIncludes(const std::string& path, const std::string& text,
                                        const std::string& pureBasicHome);

// The include graph of a workspace, built once, asked per document.
class IncludeGraph {
 public:
  IncludeGraph(const std::vector<std::string>& sources, const std::string& pureBasicHome);
  // The file that reaches document through include statements and that no
  // other file includes, reaching the most files (then the first in byte
  // order; the document itself when nothing includes it); nothing when the
  // document is not a workspace file or no such file reaches it.
  std::optional<std::string> MainFileOf(const std::string& document) const;
  // The files no other file includes, in byte order.
  std::vector<std::string> Roots() const;

 private:
  std::vector<std::string> files_;  // byte order
  std::map<std::string, std::size_t> index_;
  std::vector<std::vector<std::size_t>> edges_;
  std::vector<bool> included_;
};

}  // namespace pbz::lsp
