// Text printed as data: a path or a text from a user's files never acts on
// the terminal, never splits a line of output and never starts a line a CI
// runner would take for a command. Without a control character it is
// printed exactly as it is; with one, in double quotes with C escapes, the
// form git gives such paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pbz {

// Whether text holds a control character: a byte 0x00-0x1F or 0x7F. TAB
// counts only when tabToo (paths, where it would split a tags file's or a
// TSV line's fields; in a text it is just a blank).
bool HasControl(std::string_view text, bool tabToo);

// text in double quotes, with \n, \r, \t, \" and \\ and every other control
// byte as \ooo (three octal digits); other bytes (UTF-8 or not) as they are.
std::string CQuoted(std::string_view text);
// The bytes CQuoted was given; nothing when quoted is not in its form.
std::optional<std::string> CUnquoted(std::string_view quoted);

// A path as the text forms print it: CQuoted when it holds a control
// character, TAB included, else its bytes as they are.
std::string PrintedPath(std::string_view path);
// A text as the text forms print it: CQuoted when it holds a control
// character other than TAB, else as it is.
std::string PrintedText(std::string_view text);

// A printed path that would start a line of output with "::" (which GitHub
// Actions reads as a workflow command) with "./" in front; others as they
// are.
std::string GuardedPath(std::string path);

// Text as the window shows it: ToDisplay's UTF-8, every control character
// but TAB as a visible escape (\n, \r, else \ooo), so that a name or line
// holding one neither breaks a row nor hides what it holds.
std::string VisibleText(std::string_view text);

}  // namespace pbz
