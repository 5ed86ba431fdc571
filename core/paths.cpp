#include "core/paths.h"

#include <sys/stat.h>

#include <cstddef>
#include <vector>

namespace pbz {

namespace {

// Whether path has no part that NormalPath would look at: no empty or "."
// component, no ".." after a name, no trailing "/". The common case, so a
// path in this form is passed on as it is.
bool LooksNormal(std::string_view path) {
  if (path == "/" || path == ".") return true;
  if (!path.empty() && path.back() == '/') return false;
  bool leading = true;  // only ".." so far (a relative path may start so)
  std::size_t start = path.empty() || path.front() != '/' ? 0 : 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == ".") return false;
    if (component == "..") {
      if (!leading || path.front() == '/') return false;
    } else {
      leading = false;
    }
    start = end + 1;
  }
  return true;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The components of a path in normal form ("/" and "." have none).
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path == "." || path == "/") return parts;
  std::size_t start = path.front() == '/' ? 1 : 0;
  for (;;) {
    const std::size_t end = path.find('/', start);
    parts.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string NormalPath(std::string_view path) {
  if (path.empty() || LooksNormal(path)) return std::string(path);
  const bool absolute = path.front() == '/';
  std::string out = absolute ? "/" : "";
  // Per component in out: where out ended before it (its "/" included), and
  // whether a following ".." may take it back.
  struct Kept {
    std::size_t Before;
    bool Name;
  };
  std::vector<Kept> kept;
  std::size_t start = absolute ? 1 : 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (kept.empty() && absolute) continue;  // the root is its own parent
      // out names the folder ".." would leave; through a link it leads to
      // the target's parent, which only the link knows.
      if (!kept.empty() && kept.back().Name && !IsSymbolicLink(out)) {
        out.resize(kept.back().Before);
        kept.pop_back();
        continue;
      }
    }
    const std::size_t before = out.size();
    if (!out.empty() && out.back() != '/') out += '/';
    out += component;
    kept.push_back(Kept{before, component != ".."});
  }
  if (out.empty()) return ".";
  return out;
}

std::string RelativePath(std::string_view path, std::string_view folder) {
  std::string target = NormalPath(path);
  const std::string base = folder.empty() ? std::string(".") : NormalPath(folder);
  if (target.empty() || (target.front() == '/') != (base.front() == '/')) return target;
  const std::vector<std::string_view> to = Components(target);
  const std::vector<std::string_view> from = Components(base);
  std::size_t common = 0;
  while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
  // Every folder climbed out of must be a plain folder: a ".." left in the
  // folder names one whose name is not known here, and a link's ".." leads
  // to its target's parent.
  for (std::size_t k = common; k < from.size(); ++k) {
    if (from[k] == "..") return target;
  }
  if (common < from.size()) {
    const std::size_t climbedFrom =
        static_cast<std::size_t>(from[common].data() - base.data()) + from[common].size();
    std::string prefix = base.substr(0, climbedFrom);
    for (std::size_t k = common;;) {
      if (IsSymbolicLink(prefix)) return target;
      if (++k == from.size()) break;
      prefix += '/';
      prefix += from[k];
    }
  }
  std::string relative;
  for (std::size_t k = common; k < from.size(); ++k) relative += k + 1 < from.size() ? "../" : "..";
  for (std::size_t k = common; k < to.size(); ++k) {
    if (!relative.empty()) relative += '/';
    relative += to[k];
  }
  return relative.empty() ? "." : relative;
}

std::string PathShownFrom(std::string_view path, std::string_view folder) {
  std::string target = NormalPath(path);
  const std::string base = folder.empty() ? std::string(".") : NormalPath(folder);
  if (target.empty() || (target.front() == '/') != (base.front() == '/')) return target;
  if (target.front() == '/') {
    const std::vector<std::string_view> to = Components(target);
    const std::vector<std::string_view> from = Components(base);
    if (to.empty() || from.empty() || to.front() != from.front()) return target;
  }
  return RelativePath(target, base);
}

}  // namespace pbz
