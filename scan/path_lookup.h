// Include names as their authors meant them. PureBasic code is mostly
// written on Windows, where "\" separates folders and file names are
// case-blind, so a name that does not exist as written is looked up the way
// that system would find it.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pbz {

// Whether path names a regular file (following links).
bool IsRegularFile(const std::string& path);

class PathLookup {
 public:
  // The first of these that is a regular file: the path as given; the path
  // with every "\" replaced by "/"; that path looked up one component at a
  // time from "/" or the current folder, each component missing from its
  // folder replaced by the folder's entry that equals it with A-Z folded
  // (the lowest in byte order when several do; ".", ".." and empty
  // components kept). Nothing when none is.
  std::optional<std::string> Find(const std::string& path);

 private:
  // The folder's entry names, sorted; listed once per lookup object. Empty
  // for a folder that cannot be listed.
  const std::vector<std::string>& Listing(const std::string& folder);
  std::string MatchComponents(const std::string& path);

  std::unordered_map<std::string, std::vector<std::string>> listings_;
};

}  // namespace pbz
