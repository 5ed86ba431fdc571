#include "scan/line_finder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <iterator>

#include "match/word_tests.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kKeyword = "Procedure";

}  // namespace

std::int64_t CountLineEnds(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::int64_t ends = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: each LF, CR and NUL adds one to its lane, but
  // a CR that an LF follows (CR LF is one line end); the lanes are summed
  // before any can pass 255.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  int rounds = 0;
  for (; i + 17 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i crs = _mm_cmpeq_epi8(bytes, cr);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), crs), _mm_cmpeq_epi8(bytes, zero));
    const __m128i crlf = _mm_and_si128(crs, _mm_cmpeq_epi8(next, lf));
    lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(crlf, any));
    if (++rounds == 255) {
      const __m128i sums = _mm_sad_epu8(lanes, zero);
      ends += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
      lanes = zero;
      rounds = 0;
    }
  }
  const __m128i sums = _mm_sad_epu8(lanes, zero);
  ends += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
#endif
  for (; i < n; ++i) {
    if (!IsLineEnd(p[i])) continue;
    ++ends;
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
  }
  return ends;
}

std::string_view LineAround(std::string_view text, std::size_t floor, std::size_t at) {
  std::size_t start = at;
  while (start > floor && !IsLineEnd(text[start - 1])) --start;
  const std::size_t end = detail::FindLineEnd(text.data(), at, text.size());
  return text.substr(start, end - start);
}

LineFinder::LineFinder(std::string_view text, std::string_view name)
    : LineFinder(text, {Needle{kKeyword, false}, Needle{name, true}}) {}

LineFinder::LineFinder(std::string_view text, std::initializer_list<Needle> needles) : text_(text) {
  for (const Needle& needle : needles) {
    if (!needle.Text.empty() && searchCount_ < std::size(searches_)) {
      searches_[searchCount_++].What = needle;
    }
  }
  pos_ = FirstLineStart(text_);
}

std::size_t LineFinder::NextCandidate() {
  std::size_t first = kNone;
  for (std::size_t k = 0; k < searchCount_; ++k) {
    Search& search = searches_[k];
    if (!search.Searched || (search.At != kNone && search.At < pos_)) {
      search.At = search.What.FoldCase ? FindIgnoreCase(text_, search.What.Text, pos_)
                                       : text_.find(search.What.Text, pos_);
      search.Searched = true;
    }
    if (search.At < first) first = search.At;
  }
  return first;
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
  line = LineAround(text_, pos_, candidate);
  const auto start = static_cast<std::size_t>(line.data() - text_.data());
  skipped = CountLineEnds(text_.substr(pos_, start - pos_));
  number = lineNumber_ + skipped;
  pos_ = start + line.size();
  if (pos_ < n) {
    if (text_[pos_] == '\r' && pos_ + 1 < n && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
  lineNumber_ = number + 1;
  return true;
}

}  // namespace pbz
