// file:// URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace pbz::lsp
