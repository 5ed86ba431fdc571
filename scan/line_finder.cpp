#include "scan/line_finder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PBZ_WITH_AVX2 1
#endif

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/text.h"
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

Needles::Needles(std::initializer_list<Needle> needles) {
  for (const Needle& needle : needles) {
    if (!needle.Text.empty() && count_ < std::size(needles_)) needles_[count_++] = needle;
  }
}

Needles Needles::ProcedureLinesAnd(std::string_view name) {
  return Needles{Needle{kKeyword, false, true}, Needle{name, true, false}};
}

std::string Needles::Key() const {
  std::string key;
  for (std::size_t k = 0; k < count_; ++k) {
    key += needles_[k].FoldCase ? 'f' : 'c';
    if (needles_[k].BodyLinesOnly) key += 'b';
    key += std::to_string(needles_[k].Text.size());
    key += ':';
    key.append(needles_[k].Text);
  }
  return key;
}

namespace {

// A needle as the scan tests it. Its first, second and last bytes are
// tested for many positions at once: OR-ed with Bits (0x20 for a letter
// whose case does not matter, which makes both cases of it one) they must
// equal Folded. Two bytes alone let through too many positions of a name
// whose first and last letters are common.
struct Probe {
  std::string_view Text;
  bool FoldCase = false;
  bool BodyLinesOnly = false;
  std::size_t Last = 0;  // offset of the last byte
  char FirstBits = 0, FirstFolded = 0;
  char SecondBits = 0, SecondFolded = 0;
  char LastBits = 0, LastFolded = 0;
};

void FoldedForm(char c, bool fold, char& bits, char& folded) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  bits = fold && letter ? 0x20 : 0;
  folded = static_cast<char>(c | bits);
}

bool HoldsAt(const char* p, const Probe& probe) {
  const std::size_t n = probe.Text.size();
  if (!probe.FoldCase) return std::memcmp(p, probe.Text.data(), n) == 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (FoldAscii(p[k]) != FoldAscii(probe.Text[k])) return false;
  }
  return true;
}

// What the scan of one text carries besides its loop: touched only where a
// needle may start, so that the loop itself keeps to registers.
struct ScanState {
  const char* P;
  std::size_t N;
  std::size_t Floor;
  const Probe* Probes;
  std::size_t Count;
  CandidateLines* Out;
  std::size_t ListedEnd = 0;   // the end of the last line listed
  std::size_t NoBodyLine = 0;  // the lines before here are no start or end lines

  // Whether a needle starts at position at, on a line not listed yet.
  bool HoldsNeedle(std::size_t at) {
    if (at < ListedEnd) return false;
    for (std::size_t k = 0; k < Count; ++k) {
      const Probe& probe = Probes[k];
      if (N - at < probe.Text.size() || !HoldsAt(P + at, probe)) continue;
      if (!probe.BodyLinesOnly || IsBodyLine(at)) return true;
    }
    return false;
  }
  // Whether the line that holds position at is a procedure start or end
  // line.
  bool IsBodyLine(std::size_t at) {
    if (at < NoBodyLine) return false;
    std::size_t start = at;
    while (start > Floor && !IsLineEnd(P[start - 1])) --start;
    const std::size_t end = detail::FindLineEnd(P, at, N);
    const std::string_view line = TrimLeadingBlanks(std::string_view(P + start, end - start));
    if (IsProcedureStart(line) || IsProcedureEnd(line)) return true;
    NoBodyLine = end;
    return false;
  }
  void List(std::size_t at, std::int64_t number) {
    std::size_t start = at;
    while (start > Floor && !IsLineEnd(P[start - 1])) --start;
    ListedEnd = detail::FindLineEnd(P, at, N);
    Out->Lines.push_back(CandidateLine{number, start, ListedEnd});
  }
};

#if defined(__SSE2__)
std::int64_t SumLanes(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

// The positions of mask in the bytes from i that a needle starts at; ends
// marks the line ends among them, line is the number of the line at i.
__attribute__((noinline)) void NoteHits(ScanState& state, std::size_t i, unsigned mask,
                                        unsigned ends, std::int64_t line) {
  while (mask != 0) {
    const auto bit = static_cast<unsigned>(__builtin_ctz(mask));
    mask &= mask - 1;
    if (state.HoldsNeedle(i + bit)) {
      state.List(i + bit, line + __builtin_popcount(ends & ((1u << bit) - 1)));
    }
  }
}
#endif

#if defined(PBZ_WITH_AVX2)
// The loop of ScanText (below) thirty-two positions at a time, on machines
// that have AVX2; the plain build assumes SSE2 only. Scans from i while the
// farthest byte a position needs (reach) is in the text, and returns where
// it stopped; line is the number of the line there.
__attribute__((target("avx2"))) inline std::int64_t SumWideLanes(__m256i lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
         _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
}

template <std::size_t Count>
__attribute__((target("avx2"))) std::size_t ScanWideBlocks(ScanState& state, std::size_t i,
                                                           std::size_t reach, std::int64_t& line) {
  const char* p = state.P;
  const std::size_t n = state.N;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i zero = _mm256_setzero_si256();
  __m256i firstBits[Count > 0 ? Count : 1];
  __m256i firstFolded[Count > 0 ? Count : 1];
  __m256i secondBits[Count > 0 ? Count : 1];
  __m256i secondFolded[Count > 0 ? Count : 1];
  __m256i lastBits[Count > 0 ? Count : 1];
  __m256i lastFolded[Count > 0 ? Count : 1];
  std::size_t lastOffset[Count > 0 ? Count : 1];
  for (std::size_t k = 0; k < Count; ++k) {
    const Probe& probe = state.Probes[k];
    lastOffset[k] = probe.Last;
    firstBits[k] = _mm256_set1_epi8(probe.FirstBits);
    firstFolded[k] = _mm256_set1_epi8(probe.FirstFolded);
    secondBits[k] = _mm256_set1_epi8(probe.SecondBits);
    secondFolded[k] = _mm256_set1_epi8(probe.SecondFolded);
    lastBits[k] = _mm256_set1_epi8(probe.LastBits);
    lastFolded[k] = _mm256_set1_epi8(probe.LastFolded);
  }
  while (i + reach + 32 <= n) {
    const std::size_t stop = std::min(n - reach - 32, i + 254 * 32);
    __m256i lanes = zero;
    for (; i <= stop; i += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
      const __m256i ends = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, zero)),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(bytes, cr)));
      __m256i hits = zero;
      // Unrolled, with the offsets in locals: as a loop the tests were read
      // from memory for every block.
#pragma GCC unroll 4
      for (std::size_t k = 0; k < Count; ++k) {
        const __m256i at =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + lastOffset[k]));
        const __m256i both = _mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(bytes, firstBits[k]), firstFolded[k]),
            _mm256_cmpeq_epi8(_mm256_or_si256(next, secondBits[k]), secondFolded[k]));
        hits = _mm256_or_si256(
            hits, _mm256_and_si256(
                      both, _mm256_cmpeq_epi8(_mm256_or_si256(at, lastBits[k]), lastFolded[k])));
      }
      const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
      if (__builtin_expect(mask != 0, 0)) {
        line += SumWideLanes(lanes);
        lanes = zero;
        NoteHits(state, i, mask, static_cast<unsigned>(_mm256_movemask_epi8(ends)), line);
      }
      lanes = _mm256_sub_epi8(lanes, ends);
    }
    line += SumWideLanes(lanes);
  }
  return i;
}
#endif

template <std::size_t Count, bool MayUseAvx2>
void ScanText(std::string_view text, const Probe* probes, CandidateLines& out) {
  const char* p = text.data();
  const std::size_t n = text.size();
  const std::size_t floor = FirstLineStart(text);
  ScanState state{p, n, floor, probes, Count, &out};
  std::int64_t line = 1;  // the number of the line that holds position i
  std::size_t i = floor;
#if defined(__SSE2__)
  // Sixteen positions at a time: a position is looked at when the first and
  // last bytes of a needle are where they would be, which few are. Line ends
  // are summed in byte lanes, at most 255 rounds before the lanes are added
  // up.
  std::size_t reach = 1;  // the farthest byte a position needs
  for (std::size_t k = 0; k < Count; ++k) reach = probes[k].Last > reach ? probes[k].Last : reach;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  __m128i firstBits[Count > 0 ? Count : 1];
  __m128i firstFolded[Count > 0 ? Count : 1];
  __m128i secondBits[Count > 0 ? Count : 1];
  __m128i secondFolded[Count > 0 ? Count : 1];
  __m128i lastBits[Count > 0 ? Count : 1];
  __m128i lastFolded[Count > 0 ? Count : 1];
  for (std::size_t k = 0; k < Count; ++k) {
    firstBits[k] = _mm_set1_epi8(probes[k].FirstBits);
    firstFolded[k] = _mm_set1_epi8(probes[k].FirstFolded);
    secondBits[k] = _mm_set1_epi8(probes[k].SecondBits);
    secondFolded[k] = _mm_set1_epi8(probes[k].SecondFolded);
    lastBits[k] = _mm_set1_epi8(probes[k].LastBits);
    lastFolded[k] = _mm_set1_epi8(probes[k].LastFolded);
  }
#if defined(PBZ_WITH_AVX2)
  if (MayUseAvx2 && __builtin_cpu_supports("avx2")) {
    i = ScanWideBlocks<Count>(state, i, reach, line);
  }
#endif
  while (i + reach + 16 <= n) {
    const std::size_t stop = std::min(n - reach - 16, i + 254 * 16);
    __m128i lanes = zero;
    for (; i <= stop; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      // An LF, a NUL, or a CR that no LF follows (CR LF is one line end).
      const __m128i ends =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, zero)),
                       _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr)));
      __m128i hits = zero;
#pragma GCC unroll 4
      for (std::size_t k = 0; k < Count; ++k) {
        const __m128i at =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + probes[k].Last));
        const __m128i both =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, firstBits[k]), firstFolded[k]),
                          _mm_cmpeq_epi8(_mm_or_si128(next, secondBits[k]), secondFolded[k]));
        hits = _mm_or_si128(hits, _mm_and_si128(both, _mm_cmpeq_epi8(_mm_or_si128(at, lastBits[k]),
                                                                     lastFolded[k])));
      }
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (__builtin_expect(mask != 0, 0)) {
        // The lanes are added up first: none of the loop's sums then lives
        // across the call, which would keep them in memory all along.
        line += SumLanes(lanes);
        lanes = zero;
        NoteHits(state, i, mask, static_cast<unsigned>(_mm_movemask_epi8(ends)), line);
      }
      lanes = _mm_sub_epi8(lanes, ends);
    }
    line += SumLanes(lanes);
  }
#endif
  for (; i < n; ++i) {
    if (Count > 0 && state.HoldsNeedle(i)) state.List(i, line);
    const char c = p[i];
    if (c == '\n' || c == '\0' || (c == '\r' && (i + 1 == n || p[i + 1] != '\n'))) ++line;
  }
  // The last line may lack its line end.
  out.LineCount = line - 1 + (n > floor && !IsLineEnd(p[n - 1]) ? 1 : 0);
}

template <bool MayUseAvx2>
CandidateLines FindWith(std::string_view text, const Needles& needles) {
  Probe probes[4];
  const std::size_t count = needles.size();
  for (std::size_t k = 0; k < count; ++k) {
    Probe& probe = probes[k];
    probe.Text = needles[k].Text;
    probe.FoldCase = needles[k].FoldCase;
    probe.BodyLinesOnly = needles[k].BodyLinesOnly;
    probe.Last = probe.Text.size() - 1;
    FoldedForm(probe.Text.front(), probe.FoldCase, probe.FirstBits, probe.FirstFolded);
    // A needle of one byte has no second: its first stands in, at offset 1
    // any byte passes.
    if (probe.Text.size() > 1) {
      FoldedForm(probe.Text[1], probe.FoldCase, probe.SecondBits, probe.SecondFolded);
    } else {
      probe.SecondBits = static_cast<char>(0xFF);
      probe.SecondFolded = static_cast<char>(0xFF);
    }
    FoldedForm(probe.Text.back(), probe.FoldCase, probe.LastBits, probe.LastFolded);
  }
  // One loop per number of needles, so that each keeps its tests in
  // registers.
  using Scan = void (*)(std::string_view, const Probe*, CandidateLines&);
  constexpr Scan kScans[] = {ScanText<0, MayUseAvx2>, ScanText<1, MayUseAvx2>,
                             ScanText<2, MayUseAvx2>, ScanText<3, MayUseAvx2>,
                             ScanText<4, MayUseAvx2>};
  CandidateLines found;
  kScans[count](text, probes, found);
  return found;
}

}  // namespace

CandidateLines FindCandidateLines(std::string_view text, const Needles& needles) {
  return FindWith<true>(text, needles);
}

CandidateLines detail::FindCandidateLinesNarrow(std::string_view text, const Needles& needles) {
  return FindWith<false>(text, needles);
}

LineFinder::LineFinder(std::string_view text, std::string_view name)
    : LineFinder(text, Needles::ProcedureLinesAnd(name)) {}

LineFinder::LineFinder(std::string_view text, const Needles& needles)
    : LineFinder(text, FindCandidateLines(text, needles)) {}

LineFinder::LineFinder(std::string_view text, CandidateLines found)
    : text_(text), found_(std::move(found)) {}

bool LineFinder::Next(std::int64_t& number, std::string_view& line, std::int64_t& skipped) {
  if (next_ == found_.Lines.size()) {
    skipped = found_.LineCount - (lineNumber_ - 1);
    if (skipped < 0) skipped = 0;
    lineNumber_ += skipped;
    return false;
  }
  const CandidateLine& found = found_.Lines[next_++];
  line = text_.substr(found.Start, found.End - found.Start);
  number = found.Number;
  skipped = number - lineNumber_;
  lineNumber_ = number + 1;
  return true;
}

}  // namespace pbz
