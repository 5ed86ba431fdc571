/*
 * Resolves a path the way a case-blind system with "\" separators would find it. It tries the path
 * as written, then with slashes, then one component at a time against sorted folder listings
 * cached per object.
 */
#include "scan/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/text.h"

namespace pbz {

// An empty path is refused before stat is called; stat follows links, so a link to a regular file
// counts.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The cache is keyed by folder text including its trailing slash. A folder that cannot be opened
// caches an empty list, so its components stay as written.
const std::vector<std::string>& PathLookup::Listing(const std::string& folder) {
  auto found = listings_.find(folder);
  if (found != listings_.end()) return found->second;
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                                ::closedir);
  if (dir) {
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    std::sort(names.begin(), names.end());
  }
  return listings_.emplace(folder, std::move(names)).first->second;
}

// Example: "Src/Main.pb", where the folder holds "src" and src holds "main.pb", gives
// "src/main.pb". A leading "/" is kept, and each component is looked up in the result built so
// far.
std::string PathLookup::MatchComponents(const std::string& path) {
  std::string result;
  std::size_t start = 0;
  if (!path.empty() && path.front() == '/') {
    result = "/";
    start = 1;
  }
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(start, end - start);
    if (!component.empty() && component != "." && component != "..") {
      const std::vector<std::string>& names = Listing(result);
      if (!std::binary_search(names.begin(), names.end(), component)) {
        // Sorted, so the first match is the lowest in byte order.
        const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
          return EqualsIgnoreAsciiCase(name, component);
        });
        if (match != names.end()) component = *match;
      }
    }
    result += component;
    if (slash == std::string::npos) break;
    result += '/';
    start = slash + 1;
  }
  return result;
}

std::optional<std::string> PathLookup::Find(const std::string& path) {
  if (IsRegularFile(path)) return path;
  std::string forward = path;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  if (forward != path && IsRegularFile(forward)) return forward;
  std::string matched = MatchComponents(forward);
  if (matched != forward && IsRegularFile(matched)) return matched;
  return std::nullopt;
}

}  // namespace pbz
