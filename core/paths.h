// One form of every path the tool shows: no doubled "/", no "." component, no
// "dir/.." where that changes nothing on disk; and a path relative to a
// folder, climbing out of it with "../" where needed.
#pragma once

#include <string>
#include <string_view>

namespace pbz {

// path with empty and "." components dropped and every "dir/.." dropped
// unless dir is a symbolic link ("link/.." is the link target's parent, not
// the folder that holds the link, so it is kept as written). A trailing "/"
// goes; "/.." at the root is "/"; ".." that cannot be taken back (at the
// start of a relative path, after a kept link) stays. A relative path stays
// relative (links looked up from the working folder); one that comes to
// nothing is ".". The empty path stays empty. Only a path holding "..", "/."
// or "//" (or a trailing "/") is looked at further, and only its ".."
// components cost a look at the disk.
std::string NormalPath(std::string_view path);

// path as seen from folder (both taken through NormalPath): the part below
// folder when path lies below it, else as many "../" as it takes to climb
// to the folders' common part, then the rest; "." for the folder itself.
// path itself (normalised) when no such form means the same file: one is
// absolute and the other not, folder climbs out of the working folder with
// "..", or a folder that would be climbed out of is a symbolic link (its
// ".." leads elsewhere).
std::string RelativePath(std::string_view path, std::string_view folder);

// path as a listing shows it beside folder: RelativePath when the two have
// more than "/" in common or are both relative, else NormalPath(path), so
// that a file far off (the PureBasic library beside a program in the home
// folder) keeps its absolute path instead of a long climb to the root.
std::string PathShownFrom(std::string_view path, std::string_view folder);

}  // namespace pbz
