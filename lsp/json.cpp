/*
 * Reads JSON text into Json values with a recursive-descent Parser that walks one string_view with
 * a single byte position, and writes values back as compact text with DumpTo. ParseJson builds a
 * Parser per call; Document reads one value and then demands that only blanks follow. The Json
 * accessors return shared empty constants when a value has another type, so lookups can be chained
 * without checks. A number remembers whether it was read as an integer, so integer ids print back
 * exactly as they came.
 */
#include "lsp/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/json_text.h"

namespace pbz::lsp {

namespace {

// Accessors return these by reference when the value is of another type; they live as long as the
// program, so those references stay valid.
const Json kNull;
const std::string kEmptyString;
const std::vector<Json> kNoItems;
const std::vector<Json::Member> kNoMembers;

// Encodes one code point as one to four UTF-8 bytes by range; for example 0xE9 gives 0xC3 0xA9.
// String only passes values up to 0x10FFFF, with surrogates already paired or replaced.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The error, when asked for, carries the byte offset where reading stopped; a null error pointer
  // just drops the message.
  std::optional<Json> Document(std::string* error) {
    Json value;
    SkipBlanks();
    if (!Value(value, 0)) {
      if (error) *error = error_ + " at byte " + std::to_string(pos_);
      return std::nullopt;
    }
    SkipBlanks();
    if (pos_ != text_.size()) {
      if (error) *error = "text after the value at byte " + std::to_string(pos_);
      return std::nullopt;
    }
    return value;
  }

 private:
  // Returns false so a caller can write return Fail(...); reading stops at the first failure, so
  // error_ holds that failure's reason.
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  // Only the four JSON blank bytes are skipped; any other byte, NUL included, ends the run.
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // Value has already stored the literal's value in out; on failure the whole parse is discarded,
  // so that stored value is never seen.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return Fail("unknown literal");
    pos_ += word.size();
    return true;
  }

  // Depth counts open containers: the top value is at 0 and each member or item is one deeper, so
  // text nested past kMaxJsonDepth fails instead of exhausting the stack. Any byte not matched
  // below, a leading '+' among them, reaches Number, which reports it as an unexpected character.
  bool Value(Json& out, std::size_t depth) {
    if (depth > kMaxJsonDepth) return Fail("nested too deeply");
    if (pos_ >= text_.size()) return Fail("unexpected end");
    switch (text_[pos_]) {
      case '{':
        return Object(out, depth);
      case '[':
        return Array(out, depth);
      case '"': {
        std::string s;
        if (!String(s)) return false;
        out = Json(std::move(s));
        return true;
      }
      case 't':
        out = Json(true);
        return Literal("true");
      case 'f':
        out = Json(false);
        return Literal("false");
      case 'n':
        out = Json();
        return Literal("null");
      default:
        return Number(out);
    }
  }

  // Members are appended in text order and duplicate names are all kept; operator[] later finds
  // the first. A trailing comma, as in {"a":1,}, fails with "expected a member name".
  bool Object(Json& out, std::size_t depth) {
    ++pos_;
    out = Json::Object();
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("expected a member name");
      std::string key;
      if (!String(key)) return false;
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("expected ':'");
      ++pos_;
      SkipBlanks();
      Json value;
      if (!Value(value, depth + 1)) return false;
      out.AddMember(std::move(key), std::move(value));
      SkipBlanks();
      if (pos_ >= text_.size()) return Fail("unexpected end in an object");
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or '}'");
    }
  }

  // A trailing comma, as in [1,], makes Value meet ']' and fail inside Number as an unexpected
  // character.
  bool Array(Json& out, std::size_t depth) {
    ++pos_;
    out = Json::Array();
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      Json value;
      if (!Value(value, depth + 1)) return false;
      out.Push(std::move(value));
      SkipBlanks();
      if (pos_ >= text_.size()) return Fail("unexpected end in an array");
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or ']'");
    }
  }

  // pos_ never passes the text's end, so the subtraction cannot wrap. For example "00e9" gives
  // 0xE9.
  bool Hex4(std::uint32_t& value) {
    if (text_.size() - pos_ < 4) return Fail("short \\u escape");
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return Fail("bad \\u escape");
      }
    }
    return true;
  }

  // Bytes of 0x20 and above other than the quote and backslash are copied as they stand, with no
  // UTF-8 check; raw control bytes are refused as JSON requires.
  bool String(std::string& out) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return Fail("unterminated string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        // Copy the run of plain bytes at once.
        std::size_t end = pos_ + 1;
        while (end < text_.size() && text_[end] != '"' && text_[end] != '\\' &&
               static_cast<unsigned char>(text_[end]) >= 0x20) {
          ++end;
        }
        out.append(text_.data() + pos_, end - pos_);
        pos_ = end;
        continue;
      }
      if (++pos_ >= text_.size()) return Fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const std::size_t back = pos_;
            pos_ += 2;
            std::uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = back;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
  }

  // Follows the JSON number grammar: optional minus, no leading zero before further digits, and
  // digits required after '.' and in the exponent. An integer of at most 18 digits cannot overflow
  // int64, so strtoll is used; 19 or more digits, a fraction or an exponent give a double, so
  // "1.0" is stored as a double.
  bool Number(Json& out) {
    const std::size_t start = pos_;
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const std::size_t intStart = pos_;
    const std::size_t intDigits = digits();
    if (intDigits == 0) return Fail("unexpected character");
    if (intDigits > 1 && text_[intStart] == '0') return Fail("leading zero");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      integral = false;
      if (digits() == 0) return Fail("digits expected after '.'");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      integral = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return Fail("digits expected in the exponent");
    }
    const std::string number(text_.substr(start, pos_ - start));
    if (integral && intDigits <= 18) {
      out = Json(static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
    } else {
      out = Json(std::strtod(number.c_str(), nullptr));
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// Doubles that are not finite or that lie outside about ±9.2e18 return the fallback, keeping the
// cast within int64; others truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
std::int64_t Json::AsInt(std::int64_t fallback) const {
  if (type_ != Type::kNumber) return fallback;
  if (integral_) return int_;
  if (!std::isfinite(double_) || double_ < -9.2e18 || double_ > 9.2e18) return fallback;
  return static_cast<std::int64_t>(double_);
}

double Json::AsDouble(double fallback) const {
  if (type_ != Type::kNumber) return fallback;
  return integral_ ? static_cast<double>(int_) : double_;
}

const std::string& Json::AsString() const {
  return IsString() ? string_ : kEmptyString;
}

const std::vector<Json>& Json::Items() const {
  return IsArray() ? items_ : kNoItems;
}

// A value that is not an array is first replaced by an empty one, so whatever it held is lost; Set
// and AddMember do the same for objects.
void Json::Push(Json value) {
  if (type_ != Type::kArray) *this = Array();
  items_.push_back(std::move(value));
}

// A linear search that returns the first member of that name, or the shared null when there is
// none or the value is not an object.
const Json& Json::operator[](std::string_view key) const {
  if (!IsObject()) return kNull;
  for (const Member& m : members_) {
    if (m.first == key) return m.second;
  }
  return kNull;
}

const std::vector<Json::Member>& Json::Members() const {
  return IsObject() ? members_ : kNoMembers;
}

// An existing member is replaced in place and keeps its position; otherwise one is appended. The
// returned reference points into members_ and is invalidated by a later append.
Json& Json::Set(std::string_view key, Json value) {
  if (type_ != Type::kObject) *this = Object();
  for (Member& m : members_) {
    if (m.first == key) {
      m.second = std::move(value);
      return m.second;
    }
  }
  members_.emplace_back(std::string(key), std::move(value));
  return members_.back().second;
}

// Appends without looking for the name, which is how the parser keeps duplicate members in their
// order.
void Json::AddMember(std::string key, Json value) {
  if (type_ != Type::kObject) *this = Object();
  members_.emplace_back(std::move(key), std::move(value));
}

bool Json::Has(std::string_view key) const {
  for (const Member& m : Members()) {
    if (m.first == key) return true;
  }
  return false;
}

// Writes compact text with no blanks and keeps member order. JSON has no NaN or infinity, so such
// doubles become null; %.17g prints enough digits to read back the same double.
void Json::DumpTo(std::string& out) const {
  switch (type_) {
    case Type::kNull:
      out += "null";
      break;
    case Type::kBool:
      out += bool_ ? "true" : "false";
      break;
    case Type::kNumber:
      if (integral_) {
        out += std::to_string(int_);
      } else if (!std::isfinite(double_)) {
        out += "null";
      } else {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.17g", double_);
        out += buffer;
      }
      break;
    case Type::kString:
      AppendJsonString(out, string_, kServerJson);
      break;
    case Type::kArray:
      out.push_back('[');
      for (std::size_t k = 0; k < items_.size(); ++k) {
        if (k > 0) out.push_back(',');
        items_[k].DumpTo(out);
      }
      out.push_back(']');
      break;
    case Type::kObject:
      out.push_back('{');
      for (std::size_t k = 0; k < members_.size(); ++k) {
        if (k > 0) out.push_back(',');
        AppendJsonString(out, members_[k].first, kServerJson);
        out.push_back(':');
        members_[k].second.DumpTo(out);
      }
      out.push_back('}');
      break;
  }
}

std::string Json::Dump() const {
  std::string out;
  DumpTo(out);
  return out;
}

std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  return Parser(text).Document(error);
}

}  // namespace pbz::lsp
