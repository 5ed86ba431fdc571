/*
 * Replaces one macro use by the macro's body, working on characters rather than tokens.
 * ParseMacroParameters splits the header at top-level commas into names and default texts.
 * ExpandMacroUse finds the bracket group after the used name, splits it the same way into
 * arguments, then copies the body. While copying it puts each argument in place of a name that
 * matches a parameter, letters folded, and leaves strings, comments, constants and structure
 * fields as written. It drops a "#" that joins two tokens, and it gives up once the output passes
 * maxBytes. SplitTopLevel and GroupEnd track quotes and bracket depth in the same way.
 */
#include "model/macro_expansion.h"

#include "core/text.h"

namespace pbz {

namespace {

bool IsNameStart(char c) {
  // ASCII letters and "_" only: a digit or a byte beyond ASCII starts no parameter name here.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string_view Trimmed(std::string_view text) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

// Splits at the commas outside brackets and strings.
std::vector<std::string_view> SplitTopLevel(std::string_view text) {
  std::vector<std::string_view> parts;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      // Inside quotes no bracket or comma counts, and there are no escapes: the same quote
      // character closes.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The text after the last comma is always a part: "" gives one empty part, and "a,,b" gives
  // three.
  parts.push_back(text.substr(start));
  return parts;
}

// The end of the bracket group that starts at open, or npos.
std::size_t GroupEnd(std::string_view text, std::size_t open) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '(') ++depth;
    // Expects text[open] to be "(" and gives the index of its matching ")".
    if (c == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<MacroParameter> ParseMacroParameters(std::string_view parameters) {
  std::vector<MacroParameter> out;
  // A blank header has no parameters, rather than one without a name.
  if (Trimmed(parameters).empty()) return out;
  for (const std::string_view part : SplitTopLevel(parameters)) {
    const std::size_t equals = part.find('=');
    MacroParameter p;
    p.Name = std::string(Trimmed(part.substr(0, equals)));
    // "b = 1" gives the name "b" and the default "1". Without "=" the default is empty.
    if (equals != std::string_view::npos) p.Default = std::string(Trimmed(part.substr(equals + 1)));
    out.push_back(std::move(p));
  }
  return out;
}

bool ExpandMacroUse(std::string_view parameters, std::string_view body, std::string_view useText,
                    std::size_t maxBytes, std::string& out) {
  out.clear();
  const std::vector<MacroParameter> params = ParseMacroParameters(parameters);
  // The name, then the bracket group if one follows.
  std::size_t at = 0;
  while (at < useText.size() && (IsNameChar(useText[at]) || useText[at] == '$')) ++at;
  std::size_t open = at;
  while (open < useText.size() && (useText[open] == ' ' || useText[open] == '\t')) ++open;
  std::string_view group;
  if (open < useText.size() && useText[open] == '(') {
    const std::size_t close = GroupEnd(useText, open);
    group = close == std::string_view::npos ? useText.substr(open)
                                            : useText.substr(open, close - open + 1);
  }
  std::vector<std::string_view> args;
  if (!params.empty() && !group.empty()) {
    // The outer brackets go: "(x, (y,z))" gives the arguments "x" and " (y,z)".
    std::string_view inner = group.substr(1);
    if (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
    args = SplitTopLevel(inner);
  }
  const auto argumentFor = [&](std::string_view name, std::string_view& value) {
    for (std::size_t p = 0; p < params.size(); ++p) {
      if (!EqualsIgnoreAsciiCase(params[p].Name, name)) continue;
      const std::string_view given = p < args.size() ? Trimmed(args[p]) : std::string_view();
      // A missing or blank argument takes the default: for "a = 1, b", the use "M(, 2)" gives a
      // "1" and b "2".
      value = given.empty() ? std::string_view(params[p].Default) : given;
      return true;
    }
    return false;
  };
  out.reserve(body.size() + group.size());
  char quote = 0;
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (out.size() > maxBytes) return false;
    if (quote != 0) {
      out += c;
      // A line end closes a string too, so a stray quote cannot swallow the rest of the body.
      if (c == quote || c == '\n') quote = 0;
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    if (c == ';') {  // a comment, to the end of its line
      while (i < body.size() && body[i] != '\n') out += body[i++];
      continue;
    }
    if (c == '#') {
      // "a#b" joins; "#Name" alone is a constant.
      const bool joins = !out.empty() && (IsNameChar(out.back()) || out.back() == ')') &&
                         i + 1 < body.size() && IsNameChar(body[i + 1]);
      if (!joins) out += c;
      ++i;
      if (!joins) {
        // The constant's name is not a parameter.
        while (i < body.size() && (IsNameChar(body[i]) || body[i] == '$')) out += body[i++];
      }
      continue;
    }
    if (IsNameStart(c)) {
      std::size_t end = i;
      while (end < body.size() && IsNameChar(body[end])) ++end;
      const std::string_view name = body.substr(i, end - i);
      std::string_view value;
      // A name after "\" or "." is a structure field and is kept as written.
      const bool field = i > 0 && (body[i - 1] == '\\' || body[i - 1] == '.');
      if (!field && argumentFor(name, value)) {
        out += value;
      } else {
        out += name;
      }
      i = end;
      continue;
    }
    // A digit starts a run that is copied whole, so a parameter "e" is not replaced inside "1e3".
    if (IsNameChar(c)) {  // a number: digits and letters stay together
      while (i < body.size() && IsNameChar(body[i])) out += body[i++];
      continue;
    }
    out += c;
    ++i;
  }
  // Without parameters the brackets stay at the use site.
  if (params.empty()) out += group;
  return out.size() <= maxBytes;
}

}  // namespace pbz
