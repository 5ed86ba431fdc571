// Finding the include statements of one source line and working out the
// file name or folder that each one names. Pure text functions, no file
// access, so they can be tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text.h"

namespace pbz {

enum class IncludeKind { kIncludePath, kIncludeFile, kXIncludeFile };

struct IncludeStatement {
  IncludeKind Kind = IncludeKind::kIncludeFile;
  std::string_view Argument;  // the rest of the statement after the keyword
  std::string_view Text;      // the whole statement, trailing blanks removed
};

// Position of the first `c` outside double-quoted literals, or npos.
std::size_t FindOutsideLiteral(std::string_view text, char c, std::size_t from = 0);

// The line cut before its first ";" that is not inside a double-quoted
// literal.
std::string_view CutCommentOutsideLiterals(std::string_view line);

// Calls f with each statement of a line: the line cut before its comment and
// split at each ":" outside a literal, each statement's indentation removed.
template <typename F>
void ForEachStatement(std::string_view line, F&& f) {
  line = CutCommentOutsideLiterals(line);
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = FindOutsideLiteral(line, ':', start);
    f(TrimLeadingBlanks(
        line.substr(start, colon == std::string_view::npos ? line.size() - start : colon - start)));
    if (colon == std::string_view::npos) return;
    start = colon + 1;
  }
}

// The include statements of a line whose indentation is already removed, left
// to right: the line is cut before its comment and split into statements at
// each ":" outside a literal; a statement counts when its first word is
// exactly IncludePath, IncludeFile or XIncludeFile followed by a space, a TAB,
// a double quote or "#". The arguments point into line.
void FindIncludeStatements(std::string_view line, std::vector<IncludeStatement>& out);

// A constant definition of a line: `#Name = expression` or
// `#Name$ = expression`, one per statement, split as include statements are.
struct ConstantDefinition {
  std::string_view Name;  // with the "#" and any "$"
  std::string_view Expression;
};
void FindConstantDefinitions(std::string_view line, std::vector<ConstantDefinition>& out);

struct IncludeTarget {
  std::string Text;
  // True when the text needs no further joining: it is absolute, or it was
  // built from #PB_Compiler_Home or #PB_Compiler_FilePath, which already name
  // a place on their own.
  bool Anchored = false;
  friend bool operator==(const IncludeTarget& a, const IncludeTarget& b) {
    return a.Text == b.Text && a.Anchored == b.Anchored;
  }
};

// The values of the program's own string constants, keyed by the name as
// ConstantKey gives it, each list in order of first appearance.
using UserConstants = std::unordered_map<std::string, std::vector<IncludeTarget>>;
// "#Name" or "#Name$" with A-Z folded.
std::string ConstantKey(std::string_view name);

// The constants an include argument may use.
struct IncludeConstants {
  std::string_view PureBasicHome;     // #PB_Compiler_Home
  std::string_view CompilerFilePath;  // #PB_Compiler_FilePath: folder of the including file
  const UserConstants* User = nullptr;
};

// Bound on the names that one argument built from constants may stand for.
inline constexpr std::size_t kMaxIncludeCombinations = 16;

// Every name an IncludeFile argument stands for: one per combination of the
// values of the user constants in it, the first term varying slowest, at
// most kMaxIncludeCombinations. An argument without user constants (or with
// one that is not known) gives exactly IncludeFileName.
std::vector<IncludeTarget> IncludeFileNames(std::string_view argument,
                                            const IncludeConstants& constants);

// The value of a constant definition's expression: "+"-joined literals, the
// two compiler constants and user constants (their first value). Nothing
// when the expression is anything else.
std::optional<IncludeTarget> ConstantValue(std::string_view expression,
                                           const IncludeConstants& constants);

// The folder named by an IncludePath argument (the first combination when it
// uses user constants). A sequence of "+"-joined
// terms (literals and the two constants) is concatenated; anything else
// falls back to the plain rule: quotes removed, #PB_Compiler_Home replaced,
// every "+" and every space removed.
IncludeTarget IncludePathFolder(std::string_view argument, const IncludeConstants& constants);

// The file name named by an IncludeFile or XIncludeFile argument. Terms as
// above; otherwise quotes removed and leading and trailing spaces and TABs
// trimmed.
IncludeTarget IncludeFileName(std::string_view argument, const IncludeConstants& constants);

}  // namespace pbz
