// A small JSON value with its reader and writer: what the language server
// needs of JSON, no more (objects keep their member order, numbers are
// doubles or, when written without fraction or exponent and in range,
// 64-bit integers so that request ids come back exactly as sent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pbz::lsp {

class Json {
 public:
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  using Member = std::pair<std::string, Json>;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : type_(Type::kBool), bool_(b) {}
  Json(int n) : Json(static_cast<std::int64_t>(n)) {}
  Json(std::int64_t n) : type_(Type::kNumber), integral_(true), int_(n) {}
  Json(std::size_t n) : Json(static_cast<std::int64_t>(n)) {}
  Json(double d) : type_(Type::kNumber), double_(d) {}
  Json(const char* s) : type_(Type::kString), string_(s) {}
  Json(std::string s) : type_(Type::kString), string_(std::move(s)) {}
  Json(std::string_view s) : type_(Type::kString), string_(s) {}

  static Json Array() {
    Json j;
    j.type_ = Type::kArray;
    return j;
  }
  static Json Object() {
    Json j;
    j.type_ = Type::kObject;
    return j;
  }

  Type type() const { return type_; }
  bool IsNull() const { return type_ == Type::kNull; }
  bool IsBool() const { return type_ == Type::kBool; }
  bool IsNumber() const { return type_ == Type::kNumber; }
  bool IsString() const { return type_ == Type::kString; }
  bool IsArray() const { return type_ == Type::kArray; }
  bool IsObject() const { return type_ == Type::kObject; }
  // A number written as an integer that fits in 64 bits.
  bool IsInteger() const { return type_ == Type::kNumber && integral_; }

  bool AsBool(bool fallback = false) const { return IsBool() ? bool_ : fallback; }
  std::int64_t AsInt(std::int64_t fallback = 0) const;
  double AsDouble(double fallback = 0) const;
  // The string, or empty for anything else.
  const std::string& AsString() const;

  // Array access; an empty list for anything else.
  const std::vector<Json>& Items() const;
  void Push(Json value);
  // Object access; a null value for a missing key or a non-object.
  const Json& operator[](std::string_view key) const;
  const std::vector<Member>& Members() const;
  // Sets (or replaces) a member; makes a null value an object first.
  Json& Set(std::string_view key, Json value);
  bool Has(std::string_view key) const;
  // Appends a member without looking for one of the same name (the reader's
  // way: a repeated name then reads as its first value).
  void AddMember(std::string key, Json value);

  // The value as compact JSON text. Bytes of strings that are not UTF-8 are
  // written as ISO-8859-15 characters, so the output is always valid UTF-8.
  std::string Dump() const;
  void DumpTo(std::string& out) const;

 private:
  Type type_ = Type::kNull;
  bool bool_ = false;
  bool integral_ = false;
  std::int64_t int_ = 0;
  double double_ = 0;
  std::string string_;
  std::vector<Json> items_;
  std::vector<Member> members_;
};

// Nesting deeper than this is refused: it bounds the reader's stack on
// hostile input.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The value text holds (surrounding white space allowed), or nothing with a
// short reason when it is not one JSON value.
std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr);

}  // namespace pbz::lsp
