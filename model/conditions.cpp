/*
 * Evaluates CompilerIf condition text to an integer that is either known or unknown, using a
 * recursive-descent Parser over the tokens of every logical line the Lexer yields. The levels from
 * loosest to tightest are Logical, NotLevel, Comparison, Sum, Product, Bits, Shifts, Unary and
 * Primary, and each level calls the next for its operands. An unknown operand makes most results
 * unknown, but And and Or use three-valued truth, so a known false or true can still decide the
 * result. Reserved constants come from the scope's target settings, user constants from its table,
 * and Defined() from its callback. NotDefinedGuard matches its two guard shapes directly on the
 * tokens, without the Parser.
 */
#include "model/conditions.h"

#include <vector>

#include "core/text.h"
#include "model/lexer.h"

namespace pbz {

namespace {

// Distinct values for the symbolic constants; only their equality matters.
constexpr std::int64_t kOsWindows = 1, kOsLinux = 2, kOsMacOs = 3;
constexpr std::int64_t kCpuX86 = 1, kCpuX64 = 2, kCpuArm32 = 5, kCpuArm64 = 6;
constexpr std::int64_t kFormatExecutable = 0, kFormatConsole = 1, kFormatDll = 2;

Value Known(std::int64_t n) {
  return Value{true, n};
}

// A default Value has Known false, so this is the result for anything undecidable.
const Value kUnknown{};

// Brackets deeper than this make the whole condition unknown.
constexpr int kMaxDepth = 200;

// The item kind a Defined() type constant asks about.
ItemKind ItemKindOf(std::string_view typeConstant) {
  // The folded text is compared with lowercase spellings, so #PB_Procedure and #pb_PROCEDURE both
  // select kProcedure.
  const std::string kind = FoldedAscii(typeConstant);
  if (kind == "#pb_procedure") return ItemKind::kProcedure;
  if (kind == "#pb_constant") return ItemKind::kConstant;
  if (kind == "#pb_structure") return ItemKind::kStructure;
  if (kind == "#pb_interface") return ItemKind::kInterface;
  if (kind == "#pb_prototype") return ItemKind::kPrototype;
  if (kind == "#pb_module") return ItemKind::kModule;
  return ItemKind::kUnknown;
}

// The name Defined() is asked about, without "#" and "$".
std::string_view DefinedName(const Token& name) {
  // The "#" is stripped only from a constant token, while a trailing "$" is stripped from any
  // token: "#Text$" and "Text$" both give "Text".
  std::string_view written = name.Text;
  if (name.Kind == TokenKind::kConstant) written.remove_prefix(1);
  if (!written.empty() && written.back() == '$') written.remove_suffix(1);
  return written;
}

class Parser {
 public:
  // Tokens from all logical lines are joined into one stream, so a condition that continues over
  // several lines parses as one expression.
  Parser(std::string_view text, const ConditionScope& scope) : scope_(scope) {
    Lexer lexer(text);
    std::vector<Token> line;
    while (lexer.NextLogicalLine(line)) {
      tokens_.insert(tokens_.end(), line.begin(), line.end());
    }
  }

  // The parse counts only if nothing failed and every token was consumed; "1 2" stops after the
  // first number and is unknown.
  Value Parse() {
    const Value v = Logical(0);
    if (failed_ || pos_ != tokens_.size()) return kUnknown;
    return v;
  }

 private:
  // Keywords match whatever their case, so "and" and "AND" both act as And.
  bool AtName(std::string_view word) const {
    return pos_ < tokens_.size() && tokens_[pos_].Kind == TokenKind::kName &&
           EqualsIgnoreAsciiCase(tokens_[pos_].Text, word);
  }
  bool AtOp(std::string_view op) const {
    return pos_ < tokens_.size() && tokens_[pos_].Kind == TokenKind::kOperator &&
           tokens_[pos_].Text == op;
  }
  bool At(TokenKind kind) const { return pos_ < tokens_.size() && tokens_[pos_].Kind == kind; }

  // And, Or, XOr: one level, left to right.
  Value Logical(int depth) {
    // And, Or and XOr share one precedence and group to the left, so "a Or b And c" is evaluated
    // as (a Or b) And c.
    Value left = NotLevel(depth);
    for (;;) {
      if (AtName("And")) {
        ++pos_;
        const Value right = NotLevel(depth);
        left = AndOf(left, right);
      } else if (AtName("Or")) {
        ++pos_;
        const Value right = NotLevel(depth);
        left = OrOf(left, right);
      } else if (AtName("XOr")) {
        ++pos_;
        const Value right = NotLevel(depth);
        // Unlike And and Or, XOr cannot be decided by one side alone, so both sides must be known.
        left = (left.Known && right.Known) ? Known((left.Number != 0) != (right.Number != 0))
                                           : kUnknown;
      } else {
        return left;
      }
    }
  }

  // A known false wins even against an unknown: Unknown And 0 gives 0, while Unknown And 1 stays
  // unknown.
  static Value AndOf(const Value& a, const Value& b) {
    const Tri x = Truth(a), y = Truth(b);
    if (x == Tri::kFalse || y == Tri::kFalse) return Known(0);
    if (x == Tri::kTrue && y == Tri::kTrue) return Known(1);
    return kUnknown;
  }
  // Mirrors AndOf: Unknown Or 1 gives 1, while Unknown Or 0 stays unknown.
  static Value OrOf(const Value& a, const Value& b) {
    const Tri x = Truth(a), y = Truth(b);
    if (x == Tri::kTrue || y == Tri::kTrue) return Known(1);
    if (x == Tri::kFalse && y == Tri::kFalse) return Known(0);
    return kUnknown;
  }

  Value NotLevel(int depth) {
    if (AtName("Not")) {
      ++pos_;
      // Each "Not" adds a level of recursion, so a long run of Nots fails the whole parse instead
      // of exhausting the stack.
      if (depth > kMaxDepth) return Fail();
      const Value v = NotLevel(depth + 1);
      return v.Known ? Known(v.Number == 0) : kUnknown;
    }
    return Comparison(depth);
  }

  // Comparisons chain to the left on the previous result: "1 < 2 < 3" gives (1 < 2) = 1, then 1 <
  // 3 = 1.
  Value Comparison(int depth) {
    Value left = Sum(depth);
    for (;;) {
      std::string_view op;
      if (At(TokenKind::kOperator)) op = tokens_[pos_].Text;
      // Both spellings "<=" and "=<" are accepted, and likewise ">=" and "=>".
      if (op != "=" && op != "<>" && op != "<" && op != ">" && op != "<=" && op != ">=" &&
          op != "=<" && op != "=>") {
        return left;
      }
      ++pos_;
      const Value right = Sum(depth);
      if (!left.Known || !right.Known) {
        // Parsing continues after an unknown comparison so that the rest of the chain is still
        // consumed and Parse does not see leftover tokens.
        left = kUnknown;
        continue;
      }
      const std::int64_t a = left.Number, b = right.Number;
      bool r = false;
      if (op == "=")
        r = a == b;
      else if (op == "<>")
        r = a != b;
      else if (op == "<")
        r = a < b;
      else if (op == ">")
        r = a > b;
      else if (op == "<=" || op == "=<")
        r = a <= b;
      else
        r = a >= b;
      left = Known(r ? 1 : 0);
    }
  }

  // Generic left-associative loop: ops lists the operator texts of this level, next parses the
  // tighter level, and apply runs only when both sides are known.
  template <typename Next, typename Apply>
  Value Binary(int depth, std::initializer_list<std::string_view> ops, Next next, Apply apply) {
    Value left = next(depth);
    for (;;) {
      std::string_view op;
      if (At(TokenKind::kOperator)) op = tokens_[pos_].Text;
      bool match = false;
      for (const std::string_view o : ops) match = match || op == o;
      if (!match) return left;
      ++pos_;
      const Value right = next(depth);
      left = (left.Known && right.Known) ? apply(op, left.Number, right.Number) : kUnknown;
    }
  }

  // Wrap-around arithmetic on unsigned values: a hostile condition cannot
  // overflow into undefined behaviour.
  static std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

  Value Sum(int depth) {
    return Binary(
        depth, {"+", "-"}, [this](int d) { return Product(d); },
        [](std::string_view op, std::int64_t a, std::int64_t b) {
          const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
          // Adding in unsigned and converting back wraps the result, so INT64_MAX + 1 gives
          // INT64_MIN.
          return Known(Wrap(op == "+" ? ua + ub : ua - ub));
        });
  }
  Value Product(int depth) {
    return Binary(
        depth, {"*", "/"}, [this](int d) { return Bits(d); },
        [](std::string_view op, std::int64_t a, std::int64_t b) -> Value {
          if (op == "*") {
            return Known(Wrap(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)));
          }
          // Division by zero and INT64_MIN / -1, whose quotient does not fit, give unknown; other
          // quotients truncate toward zero, so -7 / 2 is -3.
          if (b == 0 || (a == INT64_MIN && b == -1)) return kUnknown;
          return Known(a / b);
        });
  }
  // Bits binds tighter than Product, so "2 * 3 | 4" evaluates as 2 * (3 | 4) = 14.
  Value Bits(int depth) {
    return Binary(
        depth, {"|", "&"}, [this](int d) { return Shifts(d); },
        [](std::string_view op, std::int64_t a, std::int64_t b) {
          return Known(op == "|" ? (a | b) : (a & b));
        });
  }
  // This is the tightest binary level; "!" is exclusive or here, so 6 ! 3 gives 5.
  Value Shifts(int depth) {
    return Binary(
        depth, {"<<", ">>", "%", "!"}, [this](int d) { return Unary(d); },
        [](std::string_view op, std::int64_t a, std::int64_t b) -> Value {
          if (op == "%") {
            if (b == 0 || (a == INT64_MIN && b == -1)) return kUnknown;
            return Known(a % b);
          }
          if (op == "!") return Known(a ^ b);
          // A shift count outside 0 to 63 is unknown, because such shifts are undefined for 64-bit
          // integers in C++.
          if (b < 0 || b > 63) return kUnknown;
          if (op == "<<") return Known(Wrap(static_cast<std::uint64_t>(a) << b));
          return Known(a >> b);
        });
  }

  Value Unary(int depth) {
    // Unary recursion is capped as well, since a chain such as "- - - x" nests one level per sign.
    if (depth > kMaxDepth) return Fail();
    if (AtOp("-")) {
      ++pos_;
      const Value v = Unary(depth + 1);
      // Negating through unsigned wraps, so -INT64_MIN stays INT64_MIN instead of overflowing.
      return v.Known ? Known(Wrap(0 - static_cast<std::uint64_t>(v.Number))) : kUnknown;
    }
    if (AtOp("~")) {
      ++pos_;
      const Value v = Unary(depth + 1);
      return v.Known ? Known(~v.Number) : kUnknown;
    }
    if (AtOp("+")) {
      ++pos_;
      return Unary(depth + 1);
    }
    return Primary(depth);
  }

  Value Primary(int depth) {
    // Running out of tokens where an operand is expected, as in "1 +", fails the whole parse.
    if (pos_ >= tokens_.size()) return Fail();
    const Token& t = tokens_[pos_];
    switch (t.Kind) {
      case TokenKind::kOpen: {
        ++pos_;
        const Value v = Logical(depth + 1);
        // A "(" without its matching ")" fails the parse.
        if (!At(TokenKind::kClose)) return Fail();
        ++pos_;
        return v;
      }
      case TokenKind::kNumber:
        ++pos_;
        return Known(TextToInteger(t.Text));
      case TokenKind::kString:
        ++pos_;
        // A string literal is consumed but has no numeric value.
        return kUnknown;
      case TokenKind::kConstant:
        ++pos_;
        return ConstantNamed(t.Text);
      case TokenKind::kName:
        return Function(depth);
      default:
        return Fail();
    }
  }

  Value Function(int depth) {
    const Token& name = tokens_[pos_++];
    // The name is consumed before this check, so a bare name such as a variable yields unknown
    // without failing the parse.
    if (!At(TokenKind::kOpen)) return kUnknown;  // a variable: not known at compile time
    // The arguments, as token ranges at bracket depth 1.
    ++pos_;
    // Arguments are collected as half-open index ranges split at commas outside nested brackets,
    // with the scan stopping at the matching ")".
    std::vector<std::pair<std::size_t, std::size_t>> args;
    std::size_t start = pos_;
    int nesting = 0;
    while (pos_ < tokens_.size()) {
      const TokenKind kind = tokens_[pos_].Kind;
      if (kind == TokenKind::kOpen) ++nesting;
      if (kind == TokenKind::kClose) {
        if (nesting == 0) break;
        --nesting;
      }
      if (kind == TokenKind::kComma && nesting == 0) {
        args.emplace_back(start, pos_);
        start = pos_ + 1;
      }
      ++pos_;
    }
    // Reaching the end without the closing ")" means unbalanced brackets, which fails the parse.
    if (pos_ >= tokens_.size()) return Fail();
    // The last range is always added, so "F()" yields one empty argument.
    args.emplace_back(start, pos_);
    ++pos_;  // ")"
    if (EqualsIgnoreAsciiCase(name.Text, "Defined")) return Defined(args);
    if (EqualsIgnoreAsciiCase(name.Text, "Bool") && args.size() == 1) {
      // The inner parser copies tokens only up to the end of the argument, so it cannot read past
      // it. The argument must be consumed entirely: Bool(5) gives 1, while Bool(1 2) is unknown.
      Parser inner(*this, args[0]);
      const Value v = inner.Logical(depth + 1);
      if (inner.failed_ || inner.pos_ != args[0].second) return kUnknown;
      return v.Known ? Known(v.Number != 0) : kUnknown;
    }
    return kUnknown;  // SizeOf, OffsetOf, TypeOf, Subsystem, ...
  }

  // A parser over part of another's tokens.
  Parser(const Parser& outer, std::pair<std::size_t, std::size_t> range)
      : scope_(outer.scope_),
        tokens_(outer.tokens_.begin(), outer.tokens_.begin() + static_cast<long>(range.second)),
        pos_(range.first) {}

  Value Defined(const std::vector<std::pair<std::size_t, std::size_t>>& args) {
    // Without a callback in the scope, Defined cannot be decided and is unknown.
    if (args.size() != 2 || !scope_.Defined) return kUnknown;
    const auto [nameBegin, nameEnd] = args[0];
    const auto [typeBegin, typeEnd] = args[1];
    // Each argument must be a single token, as in Defined(Name, #PB_Procedure); any expression as
    // an argument gives unknown.
    if (nameEnd - nameBegin != 1 || typeEnd - typeBegin != 1) return kUnknown;
    const Token& name = tokens_[nameBegin];
    const Token& type = tokens_[typeBegin];
    if (type.Kind != TokenKind::kConstant) return kUnknown;
    const std::string_view written = DefinedName(name);
    const ItemKind item = ItemKindOf(type.Text);
    if (item == ItemKind::kUnknown) return kUnknown;
    if (item == ItemKind::kConstant) {
      const Value reserved = ReservedConstant(FoldedAscii(written), scope_);
      // A reserved compiler constant counts as defined without asking the callback, so
      // Defined(#PB_Compiler_OS, #PB_Constant) gives 1.
      if (reserved.Known) return Known(1);
    }
    const Tri t = scope_.Defined(written, item);
    if (t == Tri::kUnknown) return kUnknown;
    return Known(t == Tri::kTrue ? 1 : 0);
  }

  Value ConstantNamed(std::string_view written) {
    written.remove_prefix(1);
    // Constants ending in "$" hold strings, which have no numeric value here.
    if (!written.empty() && written.back() == '$') return kUnknown;  // a string constant
    const std::string key = FoldedAscii(written);
    // Reserved names are checked before the user table, so a table entry with the same folded name
    // cannot change their value.
    const Value reserved = ReservedConstant(key, scope_);
    if (reserved.Known) return reserved;
    if (scope_.Constants != nullptr) {
      const auto found = scope_.Constants->find(key);
      // An entry that is present but has no known number falls through to unknown.
      if (found != scope_.Constants->end() && found->second.Known)
        return Known(found->second.Number);
    }
    return kUnknown;
  }

  // Moving pos_ to the end makes every loop stop at once; failed_ separates a malformed expression
  // from one that is merely unknown.
  Value Fail() {
    failed_ = true;
    pos_ = tokens_.size();
    return kUnknown;
  }

  // Only a reference is held, so the scope must outlive the parser.
  const ConditionScope& scope_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace

Value ReservedConstant(std::string_view name, const ConditionScope& scope) {
  static const Target kDefault;
  // Without target settings, a default-constructed Target supplies the OS and CPU.
  const Target& t = scope.TargetSettings != nullptr ? *scope.TargetSettings : kDefault;
  const auto os = [](TargetOs o) {
    // Any OS other than Windows or MacOs takes the Linux value.
    return o == TargetOs::kWindows ? kOsWindows : o == TargetOs::kMacOs ? kOsMacOs : kOsLinux;
  };
  const auto cpu = [](TargetCpu c) {
    switch (c) {
      case TargetCpu::kX86:
        return kCpuX86;
      case TargetCpu::kArm32:
        return kCpuArm32;
      case TargetCpu::kArm64:
        return kCpuArm64;
      case TargetCpu::kX64:
        break;
    }
    return kCpuX64;
  };
  // Only X86 and Arm32 count as 32-bit; every other CPU counts as 64-bit.
  const bool bits32 = t.Cpu == TargetCpu::kX86 || t.Cpu == TargetCpu::kArm32;
  if (name == "true") return Known(1);
  if (name == "false" || name == "null") return Known(0);
  if (name == "pb_os_windows") return Known(kOsWindows);
  if (name == "pb_os_linux") return Known(kOsLinux);
  if (name == "pb_os_macos") return Known(kOsMacOs);
  if (name == "pb_processor_x86") return Known(kCpuX86);
  if (name == "pb_processor_x64") return Known(kCpuX64);
  if (name == "pb_processor_arm32") return Known(kCpuArm32);
  if (name == "pb_processor_arm64") return Known(kCpuArm64);
  if (name == "pb_compiler_executable") return Known(kFormatExecutable);
  if (name == "pb_compiler_console") return Known(kFormatConsole);
  if (name == "pb_compiler_dll") return Known(kFormatDll);
  if (name == "pb_compiler_os") return Known(os(t.Os));
  if (name == "pb_compiler_processor") return Known(cpu(t.Cpu));
  if (name == "pb_compiler_ismainfile") return Known(scope.MainFile ? 1 : 0);
  if (name == "pb_compiler_isincludefile") return Known(scope.MainFile ? 0 : 1);
  if (name == "pb_compiler_unicode") return Known(1);
  if (name == "pb_compiler_32bit") return Known(bits32 ? 1 : 0);
  if (name == "pb_compiler_64bit") return Known(bits32 ? 0 : 1);
  // The settings from here on are optional; when one is absent, the name falls through to unknown.
  if (name == "pb_compiler_version" && t.CompilerVersion) return Known(*t.CompilerVersion);
  if (name == "pb_compiler_executableformat" && t.Format) {
    return Known(*t.Format == ExecutableFormat::kDll       ? kFormatDll
                 : *t.Format == ExecutableFormat::kConsole ? kFormatConsole
                                                           : kFormatExecutable);
  }
  if (name == "pb_compiler_debugger" && t.Debugger) return Known(*t.Debugger ? 1 : 0);
  if (name == "pb_compiler_thread" && t.Thread) return Known(*t.Thread ? 1 : 0);
  return kUnknown;
}

Value EvaluateCondition(std::string_view expression, const ConditionScope& scope) {
  // A fresh Parser is built for each call, so no state carries over between conditions.
  return Parser(expression, scope).Parse();
}

std::optional<DefinedGuard> NotDefinedGuard(std::string_view expression) {
  std::vector<Token> t;
  {
    Lexer lexer(expression);
    std::vector<Token> line;
    while (lexer.NextLogicalLine(line)) t.insert(t.end(), line.begin(), line.end());
  }
  std::size_t b = 0, e = t.size();
  // Outer brackets are peeled off in matching pairs first, so "((Not Defined(X, #PB_Procedure)))"
  // is examined as if unbracketed.
  while (e - b >= 2 && t[b].Kind == TokenKind::kOpen && t[e - 1].Kind == TokenKind::kClose) {
    ++b;
    --e;
  }
  const auto isName = [&](std::size_t k, std::string_view word) {
    return k < e && t[k].Kind == TokenKind::kName && EqualsIgnoreAsciiCase(t[k].Text, word);
  };
  // The false value must be the last token, either the number "0" or #False in any case.
  const auto isFalse = [&](std::size_t k) {
    return k + 1 == e &&
           ((t[k].Kind == TokenKind::kNumber && t[k].Text == "0") ||
            (t[k].Kind == TokenKind::kConstant && EqualsIgnoreAsciiCase(t[k].Text, "#False")));
  };
  // "Defined ( Name , #PB_Kind )" from k on; the token after it, or 0.
  const auto defined = [&](std::size_t k, DefinedGuard& guard) -> std::size_t {
    // The shape needs six tokens, Defined ( Name , #Kind ), so the closing ")" at k + 5 must lie
    // inside the range.
    if (!isName(k, "Defined") || k + 5 >= e) return 0;
    if (t[k + 1].Kind != TokenKind::kOpen || t[k + 3].Kind != TokenKind::kComma ||
        t[k + 4].Kind != TokenKind::kConstant || t[k + 5].Kind != TokenKind::kClose) {
      return 0;
    }
    const Token& name = t[k + 2];
    if (name.Kind != TokenKind::kName && name.Kind != TokenKind::kConstant) return 0;
    guard.Name = std::string(DefinedName(name));
    guard.Kind = ItemKindOf(t[k + 4].Text);
    // The index just past ")" is returned so the caller can check for the end or for a following
    // "= 0".
    return guard.Kind == ItemKind::kUnknown ? 0 : k + 6;
  };
  DefinedGuard guard;
  if (isName(b, "Not")) {
    // "Not Defined(...)" counts only when it makes up the whole expression.
    if (defined(b + 1, guard) == e) return guard;
    return std::nullopt;
  }
  const std::size_t after = defined(b, guard);
  // Only "Defined(...) = 0" or "= #False" is recognised; other spellings of the same test, such as
  // "<> 1", give nullopt.
  if (after != 0 && after < e && t[after].Kind == TokenKind::kOperator && t[after].Text == "=" &&
      isFalse(after + 1)) {
    return guard;
  }
  return std::nullopt;
}

}  // namespace pbz
