// file:// URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pbz::lsp {

// The path of a file URI, percent escapes decoded; nothing for another
// scheme, a remote host or an escape that decodes to NUL.
std::optional<std::string> PathOfUri(std::string_view uri);
// The file URI of an absolute path: bytes outside the unreserved set and "/"
// written as %XX.
std::string UriOfPath(std::string_view path);
// The path with symbolic links, "." and ".." resolved when it exists;
// otherwise made absolute and cleaned lexically.
std::string CanonicalPath(const std::string& path);

// CanonicalPath for the many files of a program, most of them in a few
// folders: each folder is resolved once, and a file is only checked for
// being a symbolic link itself (one system call instead of one for each
// part of its path).
class CanonicalPaths {
 public:
  std::string Of(const std::string& path);

 private:
  std::unordered_map<std::string, std::string> folders_;
};

}  // namespace pbz::lsp
