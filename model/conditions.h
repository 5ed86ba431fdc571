// CompilerIf conditions: expressions over constants and Defined(...), each
// value known or unknown, And/Or/Not in three-valued logic.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/target.h"

namespace pbz {

enum class Tri : std::uint8_t { kFalse, kTrue, kUnknown };

struct Value {
  bool Known = false;
  std::int64_t Number = 0;
};

inline Tri Truth(const Value& v) {
  if (!v.Known) return Tri::kUnknown;
  return v.Number != 0 ? Tri::kTrue : Tri::kFalse;
}

// What Defined(Name, Type) can ask about.
enum class ItemKind : std::uint8_t {
  kUnknown,
  kProcedure,
  kStructure,
  kInterface,
  kPrototype,
  kConstant,
  kModule,
};

struct ConstantValue {
  bool Defined = false;
  bool Known = false;
  std::int64_t Number = 0;
};
// User constants by name without "#" or "$", letters folded.
using ConstantTable = std::unordered_map<std::string, ConstantValue>;

struct ConditionScope {
  const Target* TargetSettings = nullptr;
  bool MainFile = true;  // #PB_Compiler_IsMainFile
  const ConstantTable* Constants = nullptr;
  // Whether an item is defined before this point; unknown when it may be.
  std::function<Tri(std::string_view, ItemKind)> Defined;
};

// The value of an expression; unknown for anything the tool cannot decide
// (strings, SizeOf, constants it does not know, a malformed expression).
Value EvaluateCondition(std::string_view expression, const ConditionScope& scope);

// The value a reserved compiler constant has for the target, by name
// without "#" and letters folded; unknown when the target does not tell.
Value ReservedConstant(std::string_view foldedName, const ConditionScope& scope);

// A guard "Defined(Name, #PB_Kind) = 0" or "Not Defined(Name, #PB_Kind)":
// the block it opens is there to define Name when nothing did before.
struct DefinedGuard {
  std::string Name;  // without "#" or "$"
  ItemKind Kind = ItemKind::kUnknown;
};
std::optional<DefinedGuard> NotDefinedGuard(std::string_view expression);

}  // namespace pbz
