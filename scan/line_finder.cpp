#include "scan/line_finder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "match/word_tests.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kKeyword = "Procedure";

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == '\0';
}

}  // namespace

std::int64_t CountLineEnds(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::int64_t ends = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: every LF, CR and NUL, less each CR that an LF
  // follows (CR LF is one line end).
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
    const unsigned nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nul)));
    if ((lfs | crs | nuls) == 0) continue;
    ends += __builtin_popcount(lfs) + __builtin_popcount(crs) + __builtin_popcount(nuls);
    ends -= __builtin_popcount(crs & (lfs >> 1));
    if ((crs & 0x8000u) != 0 && i + 16 < n && p[i + 16] == '\n') --ends;
  }
#endif
  for (; i < n; ++i) {
    if (!IsLineEnd(p[i])) continue;
    ++ends;
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
  }
  return ends;
}

LineFinder::LineFinder(std::string_view text, std::string_view name) : text_(text), name_(name) {
  if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

std::size_t LineFinder::NextCandidate() {
  if (!keywordSearched_ || (keywordAt_ != kNone && keywordAt_ < pos_)) {
    keywordAt_ = text_.find(kKeyword, pos_);
    keywordSearched_ = true;
  }
  if (name_.empty()) return keywordAt_;
  if (!nameSearched_ || (nameAt_ != kNone && nameAt_ < pos_)) {
    nameAt_ = FindIgnoreCase(text_, name_, pos_);
    nameSearched_ = true;
  }
  return nameAt_ < keywordAt_ ? nameAt_ : keywordAt_;
}

bool LineFinder::Next(std::int64_t& number, std::string_view& line, std::int64_t& skipped) {
  const std::size_t n = text_.size();
  const std::size_t candidate = pos_ < n ? NextCandidate() : kNone;
  if (candidate == kNone) {
    // The rest: its line ends, and a last line without one.
    const std::string_view rest = text_.substr(pos_ < n ? pos_ : n);
    skipped = CountLineEnds(rest);
    if (!rest.empty() && !IsLineEnd(rest.back())) ++skipped;
    pos_ = n;
    lineNumber_ += skipped;
    return false;
  }
  std::size_t start = candidate;
  while (start > pos_ && !IsLineEnd(text_[start - 1])) --start;
  skipped = CountLineEnds(text_.substr(pos_, start - pos_));
  number = lineNumber_ + skipped;
  const std::size_t end = detail::FindLineEnd(text_.data(), start, n);
  line = text_.substr(start, end - start);
  pos_ = end;
  if (pos_ < n) {
    if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
  lineNumber_ = number + 1;
  return true;
}

}  // namespace pbz
