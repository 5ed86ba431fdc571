// What the window tells about a row beyond its cells: the file it stands
// for (the "in File" cell holds a name only, and two files of a program may
// share one) and what its colours mean. No GTK: the window asks when the
// pointer rests on a row, the tests ask directly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/row.h"
#include "pages/page_host.h"
#include "scan/source_set.h"

namespace pbz {

// The files of a program as the window names them. Built from the source
// set once it is collected; the set is passed again to each question, so
// that nothing here outlives it.
class ProgramFiles {
 public:
  ProgramFiles() = default;
  explicit ProgramFiles(const SourceSet& set);

  // path as seen from the main file's folder, climbing out with "../".
  std::string Relative(std::string_view path) const;
  // The file-name part of path; Relative(path) when another file of the
  // program has that name too (letters A-Z in either case count as one, as
  // Jump to Line looks names up).
  std::string Label(std::string_view path) const;
  // Whether two or more files of the program have this name.
  bool NameShared(std::string_view name) const;
  // The path of the file a row stands for: its entry's when the listing
  // named one, else that of the one file whose name the "in File" cell
  // holds; nothing when no file or several files have that name.
  std::optional<std::string> PathOfRow(const SourceSet& set, const Row& row) const;

 private:
  std::string mainFolder_;
  // Distinct paths by file name, letters A-Z folded.
  std::unordered_map<std::string, std::vector<std::string>> pathsByName_;
};

// "PATH:LINE" for a row with a line number, PATH alone for one without.
std::string FileAndLine(std::string_view path, const Row& row);

// One line (UTF-8) for each colour of row index of a page that says
// something: a call written in another letter case or standing in a string,
// a procedure never called or called above its definition, a declaration,
// a call through a macro or an import, an include file not read. The
// colours that only tell files apart say nothing.
std::vector<std::string> ColourMeanings(const PageState& page, const std::vector<Row>& rows,
                                        std::size_t index);

// Whether name (letters A-Z in either case) occurs as a word in line only
// inside string literals, at least once.
bool NameOnlyInStrings(std::string_view line, std::string_view name);

// The lines of a row's tooltip, UTF-8, joined by line feeds: the whole
// text of the cell under the pointer when the list cuts it, the page's
// own note on the row, the file and line, what the colours mean. Empty
// lines are left out; empty when there is nothing to say.
std::string JoinTooltipLines(const std::vector<std::string>& lines);

}  // namespace pbz
