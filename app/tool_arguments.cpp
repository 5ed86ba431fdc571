/*
 * Turns the arguments the IDE passes to a tool into a ToolArguments: the main file is resolved
 * against the start folder, a readable fourth argument replaces it as the text the selection is
 * read from, and the parsed selection's characters are taken from that text. The word to look up
 * is then chosen between the word under the cursor and the selection. SettingsFromEnvironment
 * separately derives the PureBasic folder and IDE program from the environment or build defaults.
 */
#include "app/tool_arguments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "scan/source_file.h"

namespace pbz {

bool ParseSelectionRange(std::string_view text, SelectionRange& range) {
  if (std::count(text.begin(), text.end(), 'x') != 3) return false;
  std::int64_t fields[4];
  std::size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t x = text.find('x', start);
    // For the fourth field x is npos, so substr takes the rest of the text; the wrapped start is
    // never used again.
    fields[k] = TextToInteger(text.substr(start, x == std::string_view::npos ? x : x - start));
    start = x + 1;
  }
  range = SelectionRange{fields[0], fields[1], fields[2], fields[3]};
  return range.LineStart == range.LineEnd && range.CharStart < range.CharEnd;
}

std::string ReadSelectedText(const std::string& path, const SelectionRange& range) {
  // No line 0, and a backwards range selects nothing (its length would wrap).
  if (range.LineStart < 1 || range.CharEnd <= range.CharStart) return {};
  const auto content = ReadSourceFile(path);
  if (!content) return {};
  // The IDE writes its temporary file with a byte order mark.
  LineSplitter lines(std::string_view(*content).substr(FirstLineStart(*content)));
  std::string_view line;
  // Only line LineStart is looked at: the first line reaching it returns.
  for (std::int64_t number = 1; lines.Next(line); ++number) {
    if (number < range.LineStart) continue;
    // Count computed before clamping the start, as the IDE's numbers say;
    // unsigned arithmetic keeps extreme values from overflowing.
    const std::uint64_t count =
        static_cast<std::uint64_t>(range.CharEnd) - static_cast<std::uint64_t>(range.CharStart);
    // CharStart is 1-based: CharStart 5 and CharEnd 9 on "abcdefghij" give first 4 and count 4, so
    // "efgh".
    const std::uint64_t first =
        range.CharStart < 1 ? 0 : static_cast<std::uint64_t>(range.CharStart) - 1;
    // A selection starting past the line's end gives nothing.
    if (first >= line.size()) return {};
    return std::string(line.substr(first, std::min<std::uint64_t>(count, line.size() - first)));
  }
  return {};
}

std::string DecideCursorWord(const std::string& rawCursorWord, const std::string& selectedText) {
  // The raw word already carries "(", so a selection "#ABC" and a raw word "ABC(" have the same
  // length, and "#ABC(" is looked up instead.
  const bool constantSelected = selectedText.size() == rawCursorWord.size() &&
                                !selectedText.empty() && selectedText[0] == '#';
  if (!rawCursorWord.empty() && !constantSelected) return rawCursorWord;
  std::string word = selectedText;
  // An empty selection with no raw word gives "(" alone, which means there is no word.
  if (word.empty() || word.back() != '(') word += '(';
  return word;
}

namespace {

// An argument naming a file: trailing blanks dropped, a relative name taken
// relative to startFolder.
std::string PathArgument(std::string path, const std::string& startFolder) {
  // For an all-blank name npos + 1 wraps to 0, so the name becomes empty.
  path.erase(path.find_last_not_of(' ') + 1);
  if (!path.empty() && path[0] != '/' && !startFolder.empty()) {
    path = startFolder + (startFolder.back() == '/' ? "" : "/") + path;
  }
  return path;
}

bool IsReadableFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

ToolArguments ReadToolArguments(const std::vector<std::string>& args,
                                const std::string& startFolder) {
  ToolArguments result;
  std::string rawWord;
  if (!args.empty()) result.MainFile = PathArgument(args[0], startFolder);
  if (args.size() > 3 && !args[3].empty()) {
    const std::string unsaved = PathArgument(args[3], startFolder);
    // An unreadable temporary file is dropped, and the selection is then read from the main file.
    if (IsReadableFile(unsaved)) result.UnsavedTextFile = unsaved;
  }
  if (args.size() > 1 && ParseSelectionRange(args[1], result.Selection)) {
    result.SelectedText =
        ReadSelectedText(result.UnsavedTextFile.empty() ? result.MainFile : result.UnsavedTextFile,
                         result.Selection);
  }
  if (args.size() > 2 && !args[2].empty()) rawWord = args[2] + "(";
  struct stat info {};
  // A main file that cannot be found clears everything read from it; the raw word is kept, so
  // CursorWord can still come from the third argument.
  if (result.MainFile.empty() || ::stat(result.MainFile.c_str(), &info) != 0) {
    result.MainFile.clear();
    result.UnsavedTextFile.clear();
    result.SelectedText.clear();
  }
  result.CursorWord = DecideCursorWord(rawWord, result.SelectedText);
  return result;
}

Settings SettingsFromEnvironment() {
  Settings settings;
  const char* home = std::getenv("PUREBASIC_HOME");
  settings.PureBasicHome = (home && *home) ? home : PBZ_PUREBASIC_HOME;
  // The trailing "/" lets "compilers/purebasic" be appended directly below.
  if (settings.PureBasicHome.back() != '/') settings.PureBasicHome += '/';
  const char* ide = std::getenv("PB_TOOL_IDE");
  // Without PB_TOOL_IDE, the IDE of the PureBasic folder named, else the
  // one the build was told of.
  if (ide && *ide) {
    settings.IdeProgramPath = ide;
  } else if (home && *home) {
    settings.IdeProgramPath = settings.PureBasicHome + "compilers/purebasic";
  } else {
    settings.IdeProgramPath = PBZ_IDE_PROGRAM;
  }
  return settings;
}

}  // namespace pbz
