// The arguments the PureBasic IDE passes to a tool (file, selection, word
// under the cursor, and the unsaved text as a temporary file) and the
// settings taken from the environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pbz {

struct SelectionRange {
  std::int64_t LineStart = 0;
  std::int64_t CharStart = 0;
  std::int64_t LineEnd = 0;
  std::int64_t CharEnd = 0;  // just after the last selected character
};

struct ToolArguments {
  std::string MainFile;
  SelectionRange Selection;
  std::string SelectedText;
  // Always ends with "("; "(" alone means there is no word to look up.
  std::string CursorWord;
  // The fourth argument (%TEMPFILE) when it names a readable regular file:
  // the IDE's text of MainFile with its unsaved changes. Empty otherwise.
  std::string UnsavedTextFile;
};

// Fills range from "LxCxLxC" (exactly three lower-case "x") and tells whether
// the selection lies within one line and is not empty. Leaves range unchanged
// for any other text.
bool ParseSelectionRange(std::string_view text, SelectionRange& range);

// The selected characters of line LineStart of the file; empty when the file
// cannot be read or is shorter.
std::string ReadSelectedText(const std::string& path, const SelectionRange& range);

// The word to look up: the raw word (already ending in "(" when not empty),
// or the selected text when there is no word or the selection is a "#"
// constant of the same length; always ends with "(".
std::string DecideCursorWord(const std::string& rawCursorWord, const std::string& selectedText);

// The main file, the selection and the word to look up from the arguments
// the IDE passes. args are the program's arguments without the
// program name; a relative main file (or temporary file) is taken relative
// to startFolder. With a readable fourth argument the selection is read
// from it, as the IDE's selection lies in the unsaved text; arguments after
// the fourth are ignored.
ToolArguments ReadToolArguments(const std::vector<std::string>& args,
                                const std::string& startFolder);

// Settings as PureBasic itself passes them to its tools.
struct Settings {
  std::string PureBasicHome;  // PUREBASIC_HOME, with a trailing "/"
  // PB_TOOL_IDE; else PUREBASIC_HOME's compilers/purebasic when that is set
  std::string IdeProgramPath;
};
Settings SettingsFromEnvironment();

}  // namespace pbz
