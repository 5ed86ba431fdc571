#include "calls/all_calls_hits.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/hash_bits.h"
#include "core/hash_table64.h"
#include "core/text.h"
#include "match/normalise.h"
#include "match/normalise_view.h"
#include "match/word_tests.h"
#include "scan/body_walker.h"
#include "scan/parallel_files.h"
#include "scan/source_file.h"

namespace pbz {

namespace {

// "Declare", "DeclareC", "DeclareDLL" or "DeclareCDLL" followed by a space, a
// TAB or a type dot: the line declares a procedure instead of calling it.
bool IsDeclarationLine(std::string_view prepared) {
  for (std::string_view keyword : {"DeclareCDLL", "DeclareDLL", "DeclareC", "Declare"}) {
    if (StartsWith(prepared, keyword) && prepared.size() > keyword.size()) {
      const char next = prepared[keyword.size()];
      if (next == ' ' || next == '\t' || next == '.') return true;
    }
  }
  return false;
}

// The normalisation closes up " (" only from the first exact "Name " on. A
// name that ends "Procedure" (or no name) finds its key in the start line
// "Procedure (x)" itself and closes it to "Procedure(x)", which is no start
// line any more; for every other name a start line stays a start line.
bool ReshapesStartLines(std::string_view term) {
  const std::string_view name = term.substr(0, term.size() - 1);
  constexpr std::string_view kKeyword = "Procedure";
  return name.size() <= kKeyword.size() &&
         kKeyword.compare(kKeyword.size() - name.size(), name.size(), name) == 0;
}

std::array<bool, 256> CallSeparatorTable() {
  std::array<bool, 256> table{};
  for (const char c : kCallSeparators) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// Names are hashed from their last letter to their first, folded, so that
// the pieces before a "(" can be hashed while walking back from it.
constexpr std::uint64_t kHashSeed = 1469598103934665603ULL;
inline std::uint64_t HashStep(std::uint64_t h, char c) {
  return (h ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211ULL;
}

std::uint64_t BackwardHash(std::string_view name) {
  std::uint64_t h = kHashSeed;
  for (std::size_t i = name.size(); i > 0; --i) h = HashStep(h, name[i - 1]);
  return h;
}

// A structural line of a file: a start or end line by its plain text.
struct Landmark {
  std::int64_t Line = 0;
  bool Start = false;
  std::string_view Text;
};

struct Candidate {
  std::uint32_t Term = 0;
  std::int64_t Line = 0;
  std::string_view Text;
  bool operator<(const Candidate& other) const {
    return Term != other.Term ? Term < other.Term : Line < other.Line;
  }
};

// The names to look for, by folded backward hash. Names that reshape start
// lines are tested on every line instead.
struct NameTable {
  HashMultiMap64 ByHash;
  // Most pieces looked up are no name: turned away here first.
  HashBits Bits;
  std::vector<std::uint32_t> EveryLineTerms;
  std::size_t LongestName = 0;
};

NameTable MakeNameTable(const std::vector<std::string>& terms) {
  NameTable table;
  table.Bits = HashBits(terms.size());
  for (std::uint32_t t = 0; t < terms.size(); ++t) {
    const std::string_view term = terms[t];
    if (term.empty() || ReshapesStartLines(term)) {
      table.EveryLineTerms.push_back(t);
      continue;
    }
    const std::string_view name = term.substr(0, term.size() - 1);
    const std::uint64_t hash = BackwardHash(name);
    table.ByHash.Add(hash, t);
    table.Bits.Add(hash);
    table.LongestName = std::max(table.LongestName, name.size());
  }
  return table;
}

// The distinct paths of the set, in order of first appearance: a file's
// lines give the same calls whichever entry names it.
struct DistinctFiles {
  std::vector<std::string_view> Paths;
  std::vector<std::uint32_t> FileOfEntry;
};

DistinctFiles FindDistinctFiles(const SourceSet& set,
                                std::vector<std::vector<std::size_t>>& entriesOfFile) {
  DistinctFiles files;
  std::unordered_map<std::string_view, std::uint32_t> fileOfPath;
  files.FileOfEntry.resize(set.size());
  for (std::size_t e = 0; e < set.size(); ++e) {
    const auto found =
        fileOfPath.emplace(set[e].Path, static_cast<std::uint32_t>(files.Paths.size()));
    if (found.second) {
      files.Paths.push_back(set[e].Path);
      entriesOfFile.emplace_back();
    }
    files.FileOfEntry[e] = found.first->second;
    entriesOfFile[found.first->second].push_back(e);
  }
  return files;
}

// A call "Name(" in the prepared line is "Name", spaces, "(" in the raw line,
// with a separator or the start of the line before the name: every "(" is
// looked at once, the text before it (back over spaces, then to the previous
// space or "(") split after each call separator, each piece looked up.
void FindCandidates(std::string_view raw, std::int64_t number,
                    const std::vector<std::string>& terms, const NameTable& names,
                    std::vector<Candidate>& out) {
  static const std::array<bool, 256> separator = CallSeparatorTable();
  const char* data = raw.data();
  const std::size_t size = raw.size();
  for (const char* open = static_cast<const char*>(std::memchr(data, '(', size)); open != nullptr;
       open = static_cast<const char*>(std::memchr(open + 1, '(', size - (open + 1 - data)))) {
    std::size_t end = static_cast<std::size_t>(open - data);
    while (end > 0 && data[end - 1] == ' ') --end;
    std::uint64_t h = kHashSeed;
    for (std::size_t start = end; start > 0; --start) {
      const char c = data[start - 1];
      if (c == ' ' || c == '(' || end - start + 1 > names.LongestName) break;
      h = HashStep(h, c);
      const std::size_t from = start - 1;
      if (from > 0 && !separator[static_cast<unsigned char>(data[from - 1])]) continue;
      if (!names.Bits.MayHave(h)) continue;
      const std::string_view piece(data + from, end - from);
      names.ByHash.Find(h, [&](std::uint32_t t) {
        const std::string_view term = terms[t];
        if (EqualsIgnoreAsciiCase(piece, term.substr(0, term.size() - 1))) {
          out.push_back(Candidate{t, number, raw});
        }
      });
    }
  }
}

// The straightforward line-by-line test of one term over one file.
struct EveryLineScan {
  std::uint32_t Term = 0;
  BodyTracker Body;
  std::vector<CallHit> Hits;
};

// Appends text to the texts of a file's hits: where it starts and its size
// (cut at 4 GiB, which no line of a real program comes near).
std::pair<std::size_t, std::uint32_t> KeepText(std::string& texts, std::string_view text) {
  const std::size_t size = std::min<std::size_t>(text.size(), UINT32_MAX);
  const std::size_t at = texts.size();
  texts.append(text.data(), size);
  return {at, static_cast<std::uint32_t>(size)};
}

CallHit MakeHit(std::int64_t line, std::string_view prepared, WordMatch match,
                std::string& texts) {
  CallHit hit;
  hit.Line = line;
  std::tie(hit.PreparedAt, hit.PreparedSize) = KeepText(texts, prepared);
  hit.CaseDiffers = match == WordMatch::kOtherCase;
  hit.Declaration = IsDeclarationLine(prepared);
  return hit;
}

// A "Runtime Procedure" line as the body tests read a start line: from its
// keyword on. Any other line as it is.
std::string_view AsBodyLine(std::string_view prepared, const CallScanOptions& options) {
  if (!options.RuntimeBodies || !IsRuntimeProcedureStart(prepared)) return prepared;
  return TrimLeadingBlanks(prepared.substr(prepared.find_first_of(" \t")));
}

void TestEveryLine(std::string_view raw, std::int64_t number, std::string_view term,
                   const CallScanOptions& options, EveryLineScan& scan, std::string& scratch,
                   std::string& texts) {
  const std::string_view prepared = NormaliseCallLineInto(raw, term, scratch);
  if (scan.Body.Note(number, AsBodyLine(prepared, options))) return;
  const WordMatch match = CallWordTest(prepared, term);
  if (match == WordMatch::kNone) return;
  CallHit hit = MakeHit(number, prepared, match, texts);
  if (scan.Body.Inside()) {
    hit.EnclosingLine = scan.Body.StartLine();
    if (options.EnclosingText) {
      std::tie(hit.EnclosingAt, hit.EnclosingSize) = KeepText(
          texts, std::to_string(hit.EnclosingLine) + " " + scan.Body.StartText());
    }
  }
  scan.Hits.push_back(hit);
}

// One file read: its line count, its start and end lines and its candidate
// lines; the every-line terms are tested as the lines pass.
struct FileScan {
  std::int64_t Lines = 0;
  std::vector<Landmark> Landmarks;
  std::vector<Candidate> Candidates;
  // The texts of the file's hits, and the enclosing text last kept for each
  // start line (size 0: none yet): the calls in one procedure share it.
  std::string Texts;
  std::vector<std::pair<std::size_t, std::uint32_t>> EnclosingOfLandmark;
};

void ScanLines(std::string_view content, const std::vector<std::string>& terms,
               const NameTable& names, const CallScanOptions& options,
               std::vector<EveryLineScan>& everyLine, FileScan& scan, std::string& scratch) {
  scan.Lines = 0;
  scan.Landmarks.clear();
  scan.Candidates.clear();
  scan.Texts.clear();
  LineSplitter lines(content);
  std::string_view raw;
  while (lines.Next(raw)) {
    const std::int64_t number = ++scan.Lines;
    const std::string_view trimmed = TrimLeadingBlanks(raw);
    // The comment cut never reaches into the keyword, so the plain text
    // tells start and end lines for every name but the reshaping ones.
    if (IsProcedureStart(trimmed) || (options.RuntimeBodies && IsRuntimeProcedureStart(trimmed))) {
      scan.Landmarks.push_back(Landmark{number, true, raw});
    } else if (IsProcedureEnd(trimmed)) {
      scan.Landmarks.push_back(Landmark{number, false, raw});
    }
    for (EveryLineScan& every : everyLine)
      TestEveryLine(raw, number, terms[every.Term], options, every, scratch, scan.Texts);
    if (!names.ByHash.empty()) FindCandidates(raw, number, terms, names, scan.Candidates);
  }
}

// The calls among one term's candidate lines of a file (sorted by line):
// each line once gets the exact tests; the start and end lines before it say
// whether it lies in a procedure.
void ConfirmCandidates(std::string_view term, const Candidate* first, const Candidate* last,
                       FileScan& scan, const CallScanOptions& options, std::string& scratch,
                       std::string& enclosing, std::string& closedUp, std::vector<CallHit>& hits) {
  const std::vector<Landmark>& landmarks = scan.Landmarks;
  std::int64_t previousLine = 0;
  for (const Candidate* c = first; c != last; ++c) {
    if (c->Line == previousLine) continue;
    previousLine = c->Line;
    // Searched, not walked: a file may hold many names with a call or two each.
    const auto above = std::lower_bound(
        landmarks.begin(), landmarks.end(), c->Line,
        [](const Landmark& landmark, std::int64_t line) { return landmark.Line < line; });
    const Landmark* lastAbove = above == landmarks.begin() ? nullptr : &*(above - 1);
    const std::string_view prepared = NormaliseCallLineInto(c->Text, term, scratch);
    // A start line is never a call, not even through a default value.
    if (IsProcedureStart(AsBodyLine(prepared, options))) continue;
    const bool inside = !IsProcedureEnd(prepared) && lastAbove != nullptr && lastAbove->Start;
    const WordMatch match = CallWordTest(prepared, term);
    if (match == WordMatch::kNone) continue;
    CallHit hit = MakeHit(c->Line, prepared, match, scan.Texts);
    if (inside) {
      hit.EnclosingLine = lastAbove->Line;
      if (options.EnclosingText) {
        // The normalisation depends on the term only when the start line
        // holds the name: most calls of a procedure share the text kept.
        enclosing = std::to_string(hit.EnclosingLine);
        enclosing += ' ';
        enclosing += NormaliseCallLineInto(lastAbove->Text, term, closedUp);
        auto& kept = scan.EnclosingOfLandmark[static_cast<std::size_t>(lastAbove - &landmarks[0])];
        if (kept.second != enclosing.size() ||
            scan.Texts.compare(kept.first, kept.second, enclosing) != 0) {
          kept = KeepText(scan.Texts, enclosing);
        }
        std::tie(hit.EnclosingAt, hit.EnclosingSize) = kept;
      }
    }
    hits.push_back(hit);
  }
}

// What one file gives: its line count and the calls of each term in it, one
// run of Hits per term.
struct FileResult {
  struct Run {
    std::uint32_t Term = 0;
    std::size_t Begin = 0;
    std::size_t End = 0;
  };
  std::int64_t Lines = -1;  // -1: unreadable
  std::vector<Run> Runs;
  std::vector<CallHit> Hits;
  std::string Texts;  // of the hits
};

// One thread's scanning of files, with its own scratch space.
class FileScanner {
 public:
  FileScanner(const std::vector<std::string>& terms, const NameTable& names,
              const CallScanOptions& options)
      : terms_(terms), names_(names), options_(options), everyLine_(names.EveryLineTerms.size()) {}

  FileResult Scan(std::string_view content) {
    for (std::size_t k = 0; k < everyLine_.size(); ++k) {
      everyLine_[k] = EveryLineScan{names_.EveryLineTerms[k], {}, {}};
    }
    ScanLines(content, terms_, names_, options_, everyLine_, scan_, scratch_);
    FileResult result;
    result.Lines = scan_.Lines;
    for (EveryLineScan& every : everyLine_) {
      if (every.Hits.empty()) continue;
      result.Runs.push_back({every.Term, hits_.size(), hits_.size() + every.Hits.size()});
      hits_.insert(hits_.end(), every.Hits.begin(), every.Hits.end());
    }
    std::vector<Candidate>& candidates = scan_.Candidates;
    std::sort(candidates.begin(), candidates.end());
    scan_.EnclosingOfLandmark.assign(scan_.Landmarks.size(), {0, 0});
    for (auto first = candidates.begin(); first != candidates.end();) {
      const std::uint32_t t = first->Term;
      const auto last =
          std::find_if(first, candidates.end(), [t](const Candidate& c) { return c.Term != t; });
      const std::size_t begin = hits_.size();
      ConfirmCandidates(terms_[t], &*first, &*first + (last - first), scan_, options_, scratch_,
                        enclosing_, closedUp_, hits_);
      if (hits_.size() > begin) result.Runs.push_back({t, begin, hits_.size()});
      first = last;
    }
    // Copies that fit: the scanner's own buffers keep their room for the
    // next file.
    result.Hits.assign(hits_.begin(), hits_.end());
    hits_.clear();
    result.Texts = scan_.Texts;
    return result;
  }

 private:
  const std::vector<std::string>& terms_;
  const NameTable& names_;
  const CallScanOptions& options_;
  std::vector<EveryLineScan> everyLine_;
  FileScan scan_;
  std::string scratch_;
  std::string enclosing_;
  std::string closedUp_;
  std::vector<CallHit> hits_;
};

}  // namespace

CallHitIndex::CallHitIndex(const SourceSet& set, const std::vector<std::string>& terms,
                           ScanControl& control, CallScanOptions options)
    : hitsByTerm_(terms.size()), entriesByTerm_(terms.size()), entriesReady_(terms.size()) {
  const NameTable names = MakeNameTable(terms);
  const DistinctFiles files = FindDistinctFiles(set, entriesOfFile_);
  const std::size_t count = files.Paths.size();
  std::vector<std::int64_t> linesOfFile(count, -1);
  textsOfFile_.resize(count);
  hitsOfFile_.resize(count);
  termsInFile_.assign(count, 0);
  // Files are scanned on workers and on this thread, and taken over here
  // in order, so that every term's calls come file by file.
  std::vector<FileResult> results(count);
  // Each thread reads the files it takes: the text the collection kept
  // for one of the file's entries, else the file now. The entries of a
  // file are its own, so no two threads touch one; they let go of what
  // they hold once the file is scanned.
  const auto scanFile = [&](FileScanner& scanner, std::size_t file) {
    SharedText content;
    for (const std::size_t e : entriesOfFile_[file]) {
      if (!content && set[e].Text) content = set[e].Text;
      set[e].Text = nullptr;
      set[e].Found = nullptr;
    }
    if (!content) content = ReadFileText(set[entriesOfFile_[file].front()].Path);
    if (content) results[file] = scanner.Scan(content->View());
  };
  RunInOrder(
      count, FileWorkers(count), [&] { return FileScanner(terms, names, options); }, scanFile,
      [&](std::size_t file) {
        FileResult result = std::move(results[file]);
        linesOfFile[file] = result.Lines;
        textsOfFile_[file] = std::move(result.Texts);
        hitsOfFile_[file] = std::move(result.Hits);
        termsInFile_[file] = static_cast<std::uint32_t>(result.Runs.size());
        for (const FileResult::Run& run : result.Runs) {
          hitsByTerm_[run.Term].push_back(
              FileHits{static_cast<std::uint32_t>(file), run.Begin, run.End - run.Begin});
        }
        control.KeepAlive();
        return true;
      });
  CountLines(files.FileOfEntry, linesOfFile);
}

void CallHitIndex::CountLines(const std::vector<std::uint32_t>& fileOfEntry,
                              const std::vector<std::int64_t>& linesOfFile) {
  linesBefore_.assign(fileOfEntry.size() + 1, 0);
  for (std::size_t e = 0; e < fileOfEntry.size(); ++e) {
    const std::int64_t lines = linesOfFile[fileOfEntry[e]];
    linesBefore_[e + 1] = linesBefore_[e] + (lines > 0 ? lines : 0);
  }
  totalLines_ = linesBefore_.back();
}

const std::vector<EntryHits>& CallHitIndex::EntriesWithHits(std::size_t term) {
  std::vector<EntryHits>& entries = entriesByTerm_[term];
  if (!entriesReady_[term]) {
    entriesReady_[term] = true;
    for (const FileHits& file : hitsByTerm_[term]) {
      for (const std::size_t e : entriesOfFile_[file.File]) {
        entries.push_back(EntryHits{e, hitsOfFile_[file.File].data() + file.Begin, file.Count,
                                    textsOfFile_[file.File]});
      }
    }
    std::sort(entries.begin(), entries.end(),
              [](const EntryHits& a, const EntryHits& b) { return a.Entry < b.Entry; });
  }
  return entries;
}

void CallHitIndex::Release(std::size_t term) {
  for (const FileHits& file : hitsByTerm_[term]) {
    if (--termsInFile_[file.File] == 0) {
      std::string().swap(textsOfFile_[file.File]);
      std::vector<CallHit>().swap(hitsOfFile_[file.File]);
    }
  }
  std::vector<EntryHits>().swap(entriesByTerm_[term]);
  std::vector<FileHits>().swap(hitsByTerm_[term]);
  entriesReady_[term] = true;
}

}  // namespace pbz
