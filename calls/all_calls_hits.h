// The calls of many procedures at once, from one reading of every file: the
// memory behind the all-calls listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan_control.h"
#include "scan/source_set.h"

namespace pbz {

// One line that calls a procedure, with the cells the all-calls page shows.
// Its texts are kept per file, not per call (a large program has millions of
// calls, and a string each made the heap the cost): offsets into the texts
// of its file, sizes cut at 4 GiB.
struct CallHit {
  std::int64_t Line = 0;
  std::int64_t EnclosingLine = 0;  // the start line's number; 0 outside
  std::size_t PreparedAt = 0;      // the line as the call test saw it
  std::size_t EnclosingAt = 0;     // start line number, a space and the start line
  std::uint32_t PreparedSize = 0;
  std::uint32_t EnclosingSize = 0;  // 0 outside
  bool CaseDiffers = false;
  bool Declaration = false;  // a Declare line: counted, never an early call
};

// The calls of one term in one file: a run of the file's calls.
struct FileHits {
  std::uint32_t File = 0;
  std::size_t Begin = 0;
  std::size_t Count = 0;
};

// The calls of one term in the file of one set entry.
struct EntryHits {
  std::size_t Entry = 0;
  const CallHit* Hits = nullptr;
  std::size_t Count = 0;
  std::string_view Texts;  // of the file: what the hits' texts point into

  const CallHit* begin() const { return Hits; }
  const CallHit* end() const { return Hits + Count; }

  std::string_view Prepared(const CallHit& hit) const {
    return Texts.substr(hit.PreparedAt, hit.PreparedSize);
  }
  std::string_view Enclosing(const CallHit& hit) const {
    return Texts.substr(hit.EnclosingAt, hit.EnclosingSize);
  }
};

struct CallScanOptions {
  // "Runtime Procedure" lines open a body too (and are never calls): the
  // call graph counts them as definitions; "All Proc-Calls" does not.
  bool RuntimeBodies = false;
  // Whether hits carry the "(in) Function" text; the line alone is cheaper.
  bool EnclosingText = true;
};

// Reads every distinct Path of the set once and finds the calls of every
// call term ("Name(") in it, exactly as a line-by-line scan of each file with
// the call normalisation, the procedure start and end tests and the call
// word test would find them. A file's lines give the same calls whichever
// entry names it, so the work is per file, not per entry.
//
// Finding: every "(" of a line is looked at once; the text before it (back
// over spaces, then to the previous space or "(") is split after each call
// separator and each piece is looked up, letters folded, among the names.
// Only lines found so are normalised and tested. Terms whose name ends
// "Procedure" ("e(", "dure(", "Procedure(", "(" ...) can change how a start
// line "Procedure (x)" reads, so they are tested on every line instead.
class CallHitIndex {
 public:
  CallHitIndex(const SourceSet& set, const std::vector<std::string>& terms, ScanControl& control,
               CallScanOptions options = {});

  // Line visits of one pass over the set: the lines of every readable entry.
  std::int64_t TotalLines() const { return totalLines_; }
  // The lines of the readable entries before entry.
  std::int64_t LinesBefore(std::size_t entry) const { return linesBefore_[entry]; }
  // The entries, in set order, whose file calls terms[term], with those calls.
  const std::vector<EntryHits>& EntriesWithHits(std::size_t term);
  // Frees the calls of terms[term] (the calls and texts of a file go once no
  // term holds calls in it); asking for them again finds none.
  void Release(std::size_t term);

 private:
  // The line visits of each entry, from the line count of its file.
  void CountLines(const std::vector<std::uint32_t>& fileOfEntry,
                  const std::vector<std::int64_t>& linesOfFile);

  std::vector<std::vector<FileHits>> hitsByTerm_;
  // The calls found in each file, all terms', and their texts.
  std::vector<std::vector<CallHit>> hitsOfFile_;
  std::vector<std::string> textsOfFile_;
  std::vector<std::uint32_t> termsInFile_;  // terms not released with calls in the file
  std::vector<std::vector<EntryHits>> entriesByTerm_;
  std::vector<bool> entriesReady_;
  std::vector<std::vector<std::size_t>> entriesOfFile_;
  std::vector<std::int64_t> linesBefore_;
  std::int64_t totalLines_ = 0;
};

}  // namespace pbz
