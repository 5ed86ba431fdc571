// One macro use replaced by the macro's body: parameters replaced by the
// arguments' text (or their defaults), "#" joining tokens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pbz {

// The parameters of a macro header ("a, b = 1"): names and default texts.
struct MacroParameter {
  std::string Name;
  std::string Default;
};
std::vector<MacroParameter> ParseMacroParameters(std::string_view parameters);

// useText starts with the macro's name (its "M::" left out) and holds the
// bracket group that follows it, if any. A macro without parameters keeps
// that group after its body, so that a body ending in a bare name becomes a
// call. False when the expansion would exceed maxBytes.
bool ExpandMacroUse(std::string_view parameters, std::string_view body, std::string_view useText,
                    std::size_t maxBytes, std::string& out);

}  // namespace pbz
