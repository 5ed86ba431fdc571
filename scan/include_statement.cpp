/*
 * Reads include statements and constant definitions out of single source lines and turns include
 * arguments into file names or folders. ForEachStatement, built on FindOutsideLiteral and
 * CutCommentOutsideLiterals, splits a line into statements, and the finders keep those that start
 * with a keyword or with a '#' name followed by '='. ParseTerms first reads an argument as
 * '+'-joined terms, and Combinations builds one name per choice of user constant values through
 * JoinTerms. When parsing fails, a plain text rule is used instead.
 */
#include "scan/include_statement.h"

#include <cstring>

#include "core/text.h"

namespace pbz {

namespace {

constexpr std::string_view kCompilerHome = "#PB_Compiler_Home";
constexpr std::string_view kCompilerFilePath = "#PB_Compiler_FilePath";

std::string_view Trim(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

// The literal rule removes spaces only: a TAB stays part of a name.
std::string_view TrimSpaces(std::string_view text) {
  // Example: "  a<TAB>b<TAB> " gives "a<TAB>b<TAB>".
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One "+"-joined term of an argument or a constant's expression.
struct Term {
  std::string_view Text;                               // literal or compiler constant
  bool Anchors = false;                                // a compiler constant
  const std::vector<IncludeTarget>* Values = nullptr;  // a user constant
};

// The argument as "+"-joined terms, each a literal, one of the two compiler
// constants or a known user constant. False when any term is something else
// (or empty).
bool ParseTerms(std::string_view argument, const IncludeConstants& constants,
                std::vector<Term>& terms) {
  terms.clear();
  std::size_t start = 0;
  for (;;) {
    // Each '+' is looked for outside literals from the end of the previous term, so a '+' inside
    // quotes stays in its literal.
    const std::size_t plus = FindOutsideLiteral(argument, '+', start);
    const std::string_view term = Trim(argument.substr(
        start, plus == std::string_view::npos ? argument.size() - start : plus - start));
    // A literal must start and end with a quote and hold no other quote: "a""b" is rejected, while
    // "" gives an empty text.
    if (term.size() >= 2 && term.front() == '"' && term.back() == '"' &&
        term.find('"', 1) == term.size() - 1) {
      terms.push_back({term.substr(1, term.size() - 2), false, nullptr});
    } else if (term == kCompilerHome) {
      terms.push_back({constants.PureBasicHome, true, nullptr});
    } else if (term == kCompilerFilePath) {
      terms.push_back({constants.CompilerFilePath, true, nullptr});
    } else if (!term.empty() && term.front() == '#' && constants.User) {
      // The name is folded with ConstantKey before the lookup; an unknown constant, or one with no
      // values, fails the whole argument.
      const auto found = constants.User->find(ConstantKey(term));
      if (found == constants.User->end() || found->second.empty()) return false;
      terms.push_back({{}, false, &found->second});
    } else {
      // Anything else also fails the argument, such as a bare word, a number or the empty term
      // after a trailing '+'.
      return false;
    }
    if (plus == std::string_view::npos) return true;
    start = plus + 1;
  }
}

// The text of the terms with user constant k taking its value choice[k].
IncludeTarget JoinTerms(const std::vector<Term>& terms, const std::vector<std::size_t>& choice) {
  IncludeTarget target;
  std::size_t user = 0;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const Term& term = terms[k];
    if (term.Values) {
      const IncludeTarget& value = (*term.Values)[choice[user++]];
      target.Text += value.Text;
      // Only the first term decides Anchored, so a compiler constant later in the sum does not
      // anchor the text.
      if (k == 0) target.Anchored = value.Anchored;
    } else {
      target.Text.append(term.Text);
      if (k == 0) target.Anchored = term.Anchors;
    }
  }
  if (!target.Text.empty() && target.Text.front() == '/') target.Anchored = true;
  return target;
}

// Every combination of the user constants' values, the first varying
// slowest, at most kMaxIncludeCombinations.
std::vector<IncludeTarget> Combinations(const std::vector<Term>& terms) {
  std::vector<std::size_t> sizes;
  for (const Term& term : terms) {
    if (term.Values) sizes.push_back(term.Values->size());
  }
  std::vector<std::size_t> choice(sizes.size(), 0);
  std::vector<IncludeTarget> out;
  for (;;) {
    out.push_back(JoinTerms(terms, choice));
    // Example: two constants with five values each would give 25 names, but only the first 16 are
    // kept.
    if (out.size() == kMaxIncludeCombinations) return out;
    // An odometer step: the last index is raised and, on reaching its size, set back to 0 with the
    // carry moving left. With sizes 2 and 3 the choices run 00, 01, 02, 10, 11, 12, and k reaches
    // 0 after the sixth.
    std::size_t k = choice.size();
    while (k > 0 && ++choice[k - 1] == sizes[k - 1]) choice[--k] = 0;
    if (k == 0) return out;
  }
}

std::string WithoutQuotesCut(std::string_view argument) {
  std::string text;
  text.reserve(argument.size());
  // Every quote is dropped before the cut, so the first ';' anywhere in the argument ends the
  // text.
  for (const char c : argument) {
    if (c != '"') text.push_back(c);
  }
  const std::size_t semicolon = text.find(';');
  if (semicolon != std::string::npos) text.erase(semicolon);
  return text;
}

}  // namespace

std::size_t FindOutsideLiteral(std::string_view text, char c, std::size_t from) {
  bool inLiteral = false;
  // The quote state is counted from `from`, so from must lie outside any literal, as it does after
  // a separator that this function found.
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '"') {
      inLiteral = !inLiteral;
    } else if (text[i] == c && !inLiteral) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view CutCommentOutsideLiterals(std::string_view line) {
  const std::size_t semicolon = FindOutsideLiteral(line, ';');
  return semicolon == std::string_view::npos ? line : line.substr(0, semicolon);
}

void FindIncludeStatements(std::string_view line, std::vector<IncludeStatement>& out) {
  out.clear();
  // Nearly every line has no include; spare it the statement split.
  if (line.find("Include") == std::string_view::npos) return;
  static constexpr struct {
    std::string_view word;
    IncludeKind kind;
  } kKeywords[] = {{"IncludePath", IncludeKind::kIncludePath},
                   {"IncludeFile", IncludeKind::kIncludeFile},
                   {"XIncludeFile", IncludeKind::kXIncludeFile}};
  ForEachStatement(line, [&out](std::string_view statement) {
    for (const auto& keyword : kKeywords) {
      if (!StartsWith(statement, keyword.word) || statement.size() == keyword.word.size()) continue;
      const char next = statement[keyword.word.size()];
      // Example: "IncludeFile(x)" or "IncludeFiles a" does not count.
      if (next == ' ' || next == '\t' || next == '"' || next == '#') {
        out.push_back(
            {keyword.kind, statement.substr(keyword.word.size()), TrimTrailingBlanks(statement)});
      }
      // Returns after the first keyword that prefixes the statement, whether it counted or not; no
      // two of the keywords can prefix the same statement.
      return;
    }
  });
}

std::string ConstantKey(std::string_view name) {
  return FoldedAscii(name);
}

void FindConstantDefinitions(std::string_view line, std::vector<ConstantDefinition>& out) {
  out.clear();
  // Nearly every line has no constant definition: a statement starting with
  // "#" needs the line to start with one or to hold a ":" before it.
  if (line.empty() ||
      (line.front() != '#' && (std::memchr(line.data(), ':', line.size()) == nullptr ||
                               std::memchr(line.data(), '#', line.size()) == nullptr))) {
    return;
  }
  if (std::memchr(line.data(), '=', line.size()) == nullptr) return;
  ForEachStatement(line, [&out](std::string_view statement) {
    // i counts the name characters after the '#'; a '#' followed by no name character leaves i at
    // 1, and the statement is skipped.
    std::size_t i = 1;
    while (i < statement.size() && IsNameChar(statement[i])) ++i;
    if (statement.empty() || statement[0] != '#' || i == 1) return;
    if (i < statement.size() && statement[i] == '$') ++i;
    const std::string_view name = statement.substr(0, i);
    const std::string_view rest = TrimLeadingBlanks(statement.substr(i));
    // Example: #Dir$ = "lib/" gives the name #Dir$ and the expression with its leading blank kept;
    // ParseTerms trims each term later.
    if (!rest.empty() && rest[0] == '=') out.push_back({name, rest.substr(1)});
  });
}

std::vector<IncludeTarget> IncludeFileNames(std::string_view argument,
                                            const IncludeConstants& constants) {
  std::vector<Term> terms;
  if (ParseTerms(argument, constants, terms)) return Combinations(terms);
  return {IncludeFileName(argument, constants)};
}

std::optional<IncludeTarget> ConstantValue(std::string_view expression,
                                           const IncludeConstants& constants) {
  std::vector<Term> terms;
  if (!ParseTerms(expression, constants, terms)) return std::nullopt;
  // choice has one zero per term, at least as many as there are user constants, so each constant
  // takes its first value.
  return JoinTerms(terms, std::vector<std::size_t>(terms.size(), 0));
}

IncludeTarget IncludePathFolder(std::string_view argument, const IncludeConstants& constants) {
  IncludeTarget target;
  std::vector<Term> terms;
  if (ParseTerms(argument, constants, terms)) return Combinations(terms).front();
  // The fallback replaces only #PB_Compiler_Home. Example: "lib/" + #Unknown, with #Unknown not
  // defined, becomes lib/#Unknown.
  std::string text = ReplaceAll(WithoutQuotesCut(argument), kCompilerHome, constants.PureBasicHome);
  std::string folder;
  folder.reserve(text.size());
  for (const char c : text) {
    if (c != '+' && c != ' ') folder.push_back(c);
  }
  target.Text = folder;
  target.Anchored = !target.Text.empty() && target.Text.front() == '/';
  return target;
}

IncludeTarget IncludeFileName(std::string_view argument, const IncludeConstants& constants) {
  IncludeTarget target;
  std::vector<Term> terms;
  if (ParseTerms(argument, constants, terms)) return Combinations(terms).front();
  // Only spaces are trimmed here. With #Unknown undefined, #Unknown + "x.pb" gives "#Unknown +
  // x.pb", with its inner spaces kept.
  target.Text = std::string(TrimSpaces(WithoutQuotesCut(argument)));
  target.Anchored = !target.Text.empty() && target.Text.front() == '/';
  return target;
}

}  // namespace pbz
