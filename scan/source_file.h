// Reading a source file and splitting it into lines.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pbz {

// Why a file could not be read, for messages ("not found", "permission
// denied", "is a folder", "not a regular file", ...).
struct ReadError {
  std::string Reason;
};

struct FileIdentity;

class TextArena;

// A file's bytes, read whole into one buffer that nothing zero-fills or
// copies, shared by whoever reads the file during one run.
class FileText {
 public:
  std::string_view View() const { return {data_, size_}; }

 private:
  friend std::shared_ptr<const FileText> ReadFileText(const std::string& path,
                                                      FileIdentity* identity, ReadError* error,
                                                      TextArena* arena, bool seenRegular);
  friend std::shared_ptr<const FileText> MakeText(std::string bytes);
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<void> holder_;  // owns the memory behind data_
};
using SharedText = std::shared_ptr<const FileText>;

// The whole content of a regular file, read in large blocks and closed before
// returning. Folders, devices, FIFOs and sockets count as unreadable, so an
// include of /dev/zero or of a FIFO cannot hang a scan. On success identity
// (when given) names the file that was read. The text goes into the arena
// when one is given (see scan/text_arena.h), else into memory of its own.
// seenRegular: the caller has just found path to be a regular file, so it is
// opened without looking again first (what is opened is checked all the
// same).
SharedText ReadFileText(const std::string& path, FileIdentity* identity = nullptr,
                        ReadError* error = nullptr, TextArena* arena = nullptr,
                        bool seenRegular = false);

// The same into buffer, which is kept from call to call, so that reading
// many files one after another touches no fresh memory; text is the file's
// bytes (at the start of buffer) when it returns true.
bool ReadFileInto(const std::string& path, std::string& buffer, std::string_view& text,
                  FileIdentity* identity = nullptr, ReadError* error = nullptr,
                  bool seenRegular = false);

// A text of bytes that were never a file's (a file's lines picked out).
SharedText MakeText(std::string bytes);

// The same as a string, for the few small reads that want one.
std::optional<std::string> ReadSourceFile(const std::string& path, ReadError* error = nullptr);

// Whether c ends a line: LF, CR (alone or before LF) and NUL.
inline bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == '\0';
}

// Where the first line of text starts: after a UTF-8 byte order mark.
inline std::size_t FirstLineStart(std::string_view text) {
  return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// Splits text into lines: LF, CR, CR LF and NUL end a line; the line end is
// not part of the line; a last line without a line end is a line; an empty
// text has no line and a final line end adds no empty line. A UTF-8 byte
// order mark at the very start is skipped.
class LineSplitter {
 public:
  explicit LineSplitter(std::string_view text);
  // The next line, or false at the end of the text.
  bool Next(std::string_view& line);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

namespace detail {

// The first LF, CR or NUL at or after i (n when none). Splitting lines is
// the bulk of every listing's work, so sixteen bytes are tested at a time,
// and this and Next are inline so that the listings' loops can absorb them.
inline std::size_t FindLineEnd(const char* base, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)),
                     _mm_cmpeq_epi8(bytes, nul));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i) {
    const char c = base[i];
    if (c == '\n' || c == '\r' || c == '\0') return i;
  }
  return n;
}

}  // namespace detail

inline bool LineSplitter::Next(std::string_view& line) {
  const std::size_t n = text_.size();
  if (pos_ >= n) return false;
  const char* base = text_.data();
  std::size_t i = detail::FindLineEnd(base, pos_, n);
  line = std::string_view(base + pos_, i - pos_);
  if (i < n) {
    if (base[i] == '\r' && i + 1 < n && base[i + 1] == '\n') ++i;
    ++i;
  }
  pos_ = i;
  return true;
}

namespace detail {
// What may follow "Procedure" on a start line.
bool IsProcedureStartSuffix(std::string_view rest);
}  // namespace detail

// The procedure body tests of every listing: exact-case prefix tests, inline
// with a first-letter test since every line of every listing meets them.
// A procedure definition line: "Procedure", "ProcedureC", "ProcedureDLL" or
// "ProcedureCDLL" at the start, followed by a space, a TAB, a "." or the end
// of the line (a comment cut off first).
inline bool IsProcedureStart(std::string_view line) {
  constexpr std::string_view kKeyword = "Procedure";
  return line.size() >= kKeyword.size() && line[0] == 'P' &&
         line.compare(0, kKeyword.size(), kKeyword) == 0 &&
         detail::IsProcedureStartSuffix(line.substr(kKeyword.size()));
}
// "Runtime", blanks, then a procedure definition: a procedure that the
// program also finds by name at run time. Not a line of the "Procedures"
// page, but it opens a body all the same.
inline bool IsRuntimeProcedureStart(std::string_view line) {
  constexpr std::string_view kKeyword = "Runtime";
  if (line.size() <= kKeyword.size() || line[0] != 'R' ||
      line.compare(0, kKeyword.size(), kKeyword) != 0) {
    return false;
  }
  const char blank = line[kKeyword.size()];
  if (blank != ' ' && blank != '\t') return false;
  std::size_t rest = kKeyword.size();
  while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t')) ++rest;
  return IsProcedureStart(line.substr(rest));
}
// "EndProcedure" at the start; what follows is not looked at.
inline bool IsProcedureEnd(std::string_view line) {
  constexpr std::string_view kKeyword = "EndProcedure";
  return line.size() >= kKeyword.size() && line[0] == 'E' &&
         line.compare(0, kKeyword.size(), kKeyword) == 0;
}

}  // namespace pbz
