/*
 * Translates between file URIs and filesystem paths and turns paths into canonical absolute ones.
 * PathOfUri and UriOfPath are near inverses: one decodes percent escapes after checking the scheme
 * and host, the other escapes every byte outside name characters and "/-.~". CanonicalPath asks
 * the system to resolve a path and falls back to a purely textual cleanup when the path does not
 * exist. CanonicalPaths gives the same answers for existing files but keeps a cache of resolved
 * folders, so it holds state between calls.
 */
#include "lsp/uri.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/text.h"

namespace pbz::lsp {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits on "/", dropping empty and "." parts; ".." removes the previous part and is ignored at
// the top, so "/a/../../b" gives "/b". The result always starts with "/", never ends with one, and
// is "/" when no part is left.
std::string CleanLexically(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  // "<=" lets the part after the last slash be handled; when the path ends in "/", that part is
  // empty and is skipped.
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(from, slash - from);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = slash + 1;
  }
  std::string clean;
  for (const std::string& part : parts) clean += "/" + part;
  return clean.empty() ? "/" : clean;
}

}  // namespace

std::optional<std::string> PathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() ||
      !EqualsIgnoreAsciiCase(uri.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  uri.remove_prefix(kScheme.size());
  // "file:///p" has an empty host; "file://localhost/p" names this machine.
  if (StartsWith(uri, "localhost/")) uri.remove_prefix(9);
  if (uri.empty() || uri[0] != '/') return std::nullopt;
  const std::size_t query = uri.find_first_of("?#");
  if (query != std::string_view::npos) uri = uri.substr(0, query);
  std::string path;
  for (std::size_t k = 0; k < uri.size(); ++k) {
    // A "%" needs two following characters that are both hex digits; otherwise it is copied as is,
    // so "%41" gives "A" but "%4G" and a trailing "%4" stay literal.
    if (uri[k] == '%' && k + 2 < uri.size()) {
      const int hi = HexValue(uri[k + 1]);
      const int lo = HexValue(uri[k + 2]);
      if (hi >= 0 && lo >= 0) {
        const char c = static_cast<char>(hi * 16 + lo);
        // A path holding NUL cannot be passed whole to system calls, so such a URI names no file.
        if (c == '\0') return std::nullopt;
        path.push_back(c);
        k += 2;
        continue;
      }
    }
    path.push_back(uri[k]);
  }
  return path;
}

std::string UriOfPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    // Each byte outside the kept set becomes "%" and two upper-case hex digits of its unsigned
    // value, for example a space gives "%20".
    if (IsNameChar(c) || c == '/' || c == '-' || c == '.' || c == '~') {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[u >> 4]);
      uri.push_back(kHex[u & 0xF]);
    }
  }
  return uri;
}

std::string CanonicalPath(const std::string& path) {
  if (path.empty()) return path;
  // realpath with a null buffer allocates its result, which free releases; it fails for a path
  // that does not exist.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (resolved) return resolved.get();
  if (path[0] == '/') return CleanLexically(path);
  char folder[PATH_MAX];
  // Without a current folder, a relative path is read as if it began at "/".
  if (getcwd(folder, sizeof folder) == nullptr) return CleanLexically("/" + path);
  return CleanLexically(std::string(folder) + "/" + path);
}

std::string CanonicalPaths::Of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A file at the root, a bare name or a path ending in "." or ".." has no plain folder/name split
  // to cache.
  if (slash == std::string::npos || slash == 0) return CanonicalPath(path);
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return CanonicalPath(path);
  // A file that is missing or a link itself is resolved the long way.
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return CanonicalPath(path);
  const std::string folder = path.substr(0, slash);
  // The cache key is the folder text as given, so two spellings of one folder are resolved
  // separately.
  auto found = folders_.find(folder);
  if (found == folders_.end()) {
    const std::unique_ptr<char, decltype(&free)> resolved(realpath(folder.c_str(), nullptr),
                                                          &free);
    if (!resolved) return CanonicalPath(path);
    found = folders_.emplace(folder, resolved.get()).first;
  }
  const std::string& resolvedFolder = found->second;
  // A folder resolving to "/" would otherwise give "//name".
  return resolvedFolder == "/" ? "/" + name : resolvedFolder + "/" + name;
}

}  // namespace pbz::lsp
