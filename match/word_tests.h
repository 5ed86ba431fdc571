// The two whole-word tests: a name as a term, and a procedure call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pbz {

inline constexpr std::string_view kBeforeSeparators{"\\*@ :=+-/,<>!%&|(\t"};
inline constexpr std::string_view kAfterSeparators{"\\( :=+-*/,.<>!%&|)\t"};
inline constexpr std::string_view kCallSeparators{" :=+-*/,<>!%&|(@\t"};

// What a word test found: nothing, the word in the term's own letter case
// (by the sign rule: the term occurs in its case somewhere from the examined
// position on), or the word only without regard to case.
enum class WordMatch { kNone, kSameCase, kOtherCase };

struct TermWordResult {
  WordMatch Match = WordMatch::kNone;
  // The usage mark: "", "\\_", "*", "@", "_\\" or "_()". Names the separator
  // next to the examined occurrences; an earlier non-hit may leave its mark.
  std::string_view UsageMark;
};

// Whole-word occurrence of term in line, string literals blanked and the
// trailing comment cut first.
TermWordResult TermWordTest(std::string_view line, std::string_view term);

// Occurrence of a call term ("Name(") that starts a word.
WordMatch CallWordTest(std::string_view line, std::string_view term);

// Writes replacement over text from the 1-based position, one for one, up to
// the end of either; text keeps its length.
void OverwriteInPlace(std::string& text, std::size_t position, std::string_view replacement);

// First position (0-based) at or after from where term occurs, letters A-Z
// folded; npos when none, also for an empty term.
std::size_t FindIgnoreCase(std::string_view text, std::string_view term, std::size_t from);

}  // namespace pbz
