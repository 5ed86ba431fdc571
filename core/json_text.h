// JSON strings as every front end writes them: the batch's JSON lines and
// Code Climate report, the model's symbol table and the language server.
#pragma once

#include <string>
#include <string_view>

namespace pbz {

// How a JSON string is written. Each writer keeps the form its readers
// already have (scripts that compare output byte for byte), so the forms
// differ only where they always did.
struct JsonStringStyle {
  // \t, \n and \r as two-character escapes; otherwise \u0009, \u000a, \u000d.
  bool ShortTabAndLineEnds = true;
  // \b and \f as two-character escapes; otherwise \u0008 and \u000c.
  bool ShortBackspaceAndFormFeed = true;
  // DEL (0x7F) as \u007f; otherwise as it is.
  bool EscapeDelete = true;
  // Text that is not valid UTF-8 is read as ISO-8859-15 and written as its
  // UTF-8 (ToDisplay), so the output is always UTF-8. Otherwise every byte
  // is written as it is: for callers that have converted already.
  bool ReadInvalidUtf8AsLatin9 = false;
};

// The batch's JSON lines and Code Climate report: every short escape, DEL
// escaped, bytes as given (the rows convert their texts first).
inline constexpr JsonStringStyle kBatchJson{true, true, true, false};
// The language server: no \b or \f short forms, DEL escaped, always UTF-8.
inline constexpr JsonStringStyle kServerJson{true, false, true, true};
// The model's symbol table: only quotes and backslashes have short forms,
// DEL as it is, always UTF-8.
inline constexpr JsonStringStyle kSymbolTableJson{false, false, false, true};

// Appends text as a JSON string literal, quotes included. " and \ are
// always escaped, every other control byte below 0x20 always as \u00xx
// (lower-case hex) or its short form; '/' and bytes from 0x80 up are never
// escaped.
void AppendJsonString(std::string& out, std::string_view text,
                      const JsonStringStyle& style = kBatchJson);

}  // namespace pbz
