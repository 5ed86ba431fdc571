#include "scan/source_set.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PBZ_SCAN_AVX2 1
#endif

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/paths.h"
#include "core/text.h"
#include "scan/entry_texts.h"
#include "scan/file_identity.h"
#include "scan/include_statement.h"
#include "scan/line_finder.h"
#include "scan/path_lookup.h"
#include "scan/source_file.h"
#include "scan/text_arena.h"

namespace pbz {

namespace {

// Rounds of collection at most: each round may learn constant values that
// reach further files, whose own constants may reach further still.
constexpr int kMaxRounds = 4;

constexpr const char* kCycleReason = "include cycle: not scanned again";
constexpr const char* kBoundReason = "set bound reached";

// One include statement of a file, as written. Its argument is worked out
// per round, since the constants it may use are known only then.
struct FoundInclude {
  std::int64_t Line = 0;
  IncludeKind Kind = IncludeKind::kIncludeFile;
  std::string Argument;
  std::string Statement;
};

struct FoundConstant {
  std::string Key;  // ConstantKey of the name
  std::string Expression;
};

struct ScannedFile {
  bool Readable = false;
  std::string Reason;  // why it could not be read
  FileIdentity Identity;
  std::vector<FoundInclude> Includes;  // IncludePath and include statements, in order
  std::vector<FoundConstant> Constants;
  SharedText Text = nullptr;                          // kept when the collection is asked to
  std::shared_ptr<const FoundLines> Found = nullptr;  // when asked for a listing's lines
};

// What a scan keeps of each file besides its includes and constants.
struct ScanWants {
  TextArena* Keep = nullptr;          // the whole text, here
  const Needles* LinesFor = nullptr;  // else these lines alone
  std::string Key;                    // LinesFor's key
  // Texts standing for files (with Keep); few, so looked through in turn.
  const std::vector<UnsavedText>* Unsaved = nullptr;
};

// The include statements and constant definitions of a text, each in line
// order, found in one pass: sixteen positions at a time are tested for an
// "Include" (its first, second and last letters, which few positions hold
// together), a "#" and a ":", and only the lines of those are looked at. A
// definition starts its line (after blanks) or follows a ":"; the lines
// before an include statement are only counted.
class IncludesAndConstants {
 public:
  IncludesAndConstants(std::string_view content, ScannedFile& file)
      : content_(content), floor_(FirstLineStart(content)), file_(file) {
    includesTo_ = constantsTo_ = counted_ = floor_;
  }

  void Find() {
    const char* p = content_.data();
    const std::size_t n = content_.size();
    std::size_t i = floor_;
#if defined(PBZ_SCAN_AVX2)
    if (__builtin_cpu_supports("avx2")) i = FindWide(i);
#endif
#if defined(__SSE2__)
    constexpr std::size_t kLast = kInclude.size() - 1;
    const __m128i first = _mm_set1_epi8(kInclude.front());
    const __m128i second = _mm_set1_epi8(kInclude[1]);
    const __m128i last = _mm_set1_epi8(kInclude.back());
    const __m128i hash = _mm_set1_epi8('#');
    const __m128i colon = _mm_set1_epi8(':');
    for (; i + kLast + 16 <= n; i += 16) {
      const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kLast));
      const __m128i include =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at, first), _mm_cmpeq_epi8(next, second)),
                        _mm_cmpeq_epi8(end, last));
      const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(at, hash), _mm_cmpeq_epi8(at, colon));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(include, marks)));
      if (__builtin_expect(mask != 0, 0)) LookAt(i, mask);
    }
#endif
    for (; i < n; ++i) Look(i);
  }

 private:
  static constexpr std::string_view kInclude = "Include";

#if defined(PBZ_SCAN_AVX2)
  // The same loop thirty-two positions at a time, where the processor has
  // AVX2; returns where it stopped.
  __attribute__((target("avx2"))) std::size_t FindWide(std::size_t i) {
    const char* p = content_.data();
    const std::size_t n = content_.size();
    constexpr std::size_t kLast = kInclude.size() - 1;
    const __m256i first = _mm256_set1_epi8(kInclude.front());
    const __m256i second = _mm256_set1_epi8(kInclude[1]);
    const __m256i last = _mm256_set1_epi8(kInclude.back());
    const __m256i hash = _mm256_set1_epi8('#');
    const __m256i colon = _mm256_set1_epi8(':');
    for (; i + kLast + 32 <= n; i += 32) {
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
      const __m256i end = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + kLast));
      const __m256i include = _mm256_and_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(at, first), _mm256_cmpeq_epi8(next, second)),
          _mm256_cmpeq_epi8(end, last));
      const __m256i marks =
          _mm256_or_si256(_mm256_cmpeq_epi8(at, hash), _mm256_cmpeq_epi8(at, colon));
      const auto mask =
          static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(include, marks)));
      if (__builtin_expect(mask != 0, 0)) LookAt(i, mask);
    }
    return i;
  }
#endif

  // The positions of mask from i, looked at one by one. Out of the loops
  // above, which then keep their tests in registers instead of reloading
  // them after every position looked at.
  __attribute__((noinline)) void LookAt(std::size_t i, unsigned mask) {
    while (mask != 0) {
      Look(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }

  void Look(std::size_t at) {
    const char c = content_[at];
    if (c == kInclude.front()) {
      if (at >= includesTo_ && content_.compare(at, kInclude.size(), kInclude) == 0) {
        NoteIncludes(at);
      }
    } else if ((c == '#' || c == ':') && at >= constantsTo_) {
      if (c == '#' ? StartsLine(at) : HashFollows(at)) NoteConstants(at);
    }
  }

  // Whether the "#" at position at is the first character of its line after
  // blanks.
  bool StartsLine(std::size_t at) const {
    while (at > floor_ && (content_[at - 1] == ' ' || content_[at - 1] == '\t')) --at;
    return at == floor_ || IsLineEnd(content_[at - 1]);
  }

  // Whether a "#" starts the statement after the ":" at position at: a
  // definition after a ":" needs one, and most ":" ("Module::Name",
  // "a = 1 : b = 2") have none. Only blanks stand between.
  bool HashFollows(std::size_t at) const {
    std::size_t next = at + 1;
    while (next < content_.size() && (content_[next] == ' ' || content_[next] == '\t')) ++next;
    return next < content_.size() && content_[next] == '#';
  }

  void NoteIncludes(std::size_t at) {
    const std::string_view line = LineAround(content_, floor_, at);
    const auto start = static_cast<std::size_t>(line.data() - content_.data());
    number_ += CountLineEnds(content_.substr(counted_, start - counted_));
    counted_ = start;
    includesTo_ = start + line.size();
    FindIncludeStatements(TrimLeadingBlanks(line), statements_);
    for (const IncludeStatement& statement : statements_) {
      file_.Includes.push_back(FoundInclude{
          number_, statement.Kind, std::string(statement.Argument), std::string(statement.Text)});
    }
  }

  void NoteConstants(std::size_t at) {
    const std::string_view line = LineAround(content_, floor_, at);
    constantsTo_ = static_cast<std::size_t>(line.data() - content_.data()) + line.size();
    FindConstantDefinitions(TrimLeadingBlanks(line), definitions_);
    for (const ConstantDefinition& definition : definitions_) {
      file_.Constants.push_back(
          FoundConstant{ConstantKey(definition.Name), std::string(definition.Expression)});
    }
  }

  std::string_view content_;
  std::size_t floor_;
  ScannedFile& file_;
  std::size_t includesTo_;   // lines before here are looked at for include statements
  std::size_t constantsTo_;  // and for constant definitions
  std::size_t counted_;      // line ends are counted up to here
  std::int64_t number_ = 1;  // the number of the line that starts at counted_
  std::vector<IncludeStatement> statements_;
  std::vector<ConstantDefinition> definitions_;
};

// The listing's lines of a text, copied out of it.
std::shared_ptr<const FoundLines> KeepLines(std::string_view content, CandidateLines lines,
                                            const std::string& key) {
  std::size_t size = 0;
  for (const CandidateLine& line : lines.Lines) size += line.End - line.Start + 1;
  std::string bytes;
  bytes.reserve(size);
  for (CandidateLine& line : lines.Lines) {
    const std::size_t start = bytes.size();
    bytes.append(content.substr(line.Start, line.End - line.Start));
    bytes += '\n';
    line.Start = start;
    line.End = bytes.size() - 1;
  }
  auto found = std::make_shared<FoundLines>();
  found->NeedlesKey = key;
  found->Text = MakeText(std::move(bytes));
  found->Lines = std::move(lines);
  // Held for the whole collection: no room to spare.
  found->Lines.Lines.shrink_to_fit();
  return found;
}

// Reads a file and finds its include statements and constant definitions,
// and the listing's lines when it asks for them. buffer holds the text when
// it is not kept. seenRegular: the path was just found to be a regular file.
ScannedFile ScanFile(const std::string& path, const ScanWants& wants, std::string& buffer,
                     bool seenRegular) {
  ScannedFile file;
  ReadError error;
  std::string_view content;
  if (wants.Keep) {
    file.Text = ReadFileText(path, &file.Identity, &error, wants.Keep, seenRegular);
    if (file.Text && wants.Unsaved != nullptr) {
      for (const UnsavedText& unsaved : *wants.Unsaved) {
        if (unsaved.File == file.Identity && unsaved.Text) file.Text = unsaved.Text;
      }
    }
    if (file.Text) content = file.Text->View();
    file.Readable = file.Text != nullptr;
  } else {
    file.Readable = ReadFileInto(path, buffer, content, &file.Identity, &error, seenRegular);
  }
  if (!file.Readable) {
    file.Reason = std::move(error.Reason);
    // The listing that follows need not try again what failed a moment ago
    // (nor start readers for it).
    if (wants.LinesFor && !wants.Keep) {
      auto found = std::make_shared<FoundLines>();
      found->NeedlesKey = wants.Key;
      file.Found = std::move(found);
    }
    return file;
  }
  IncludesAndConstants(content, file).Find();
  // The listing's lines while the text is at hand (and in the cache).
  if (wants.LinesFor && !wants.Keep) {
    file.Found = KeepLines(content, FindCandidateLines(content, *wants.LinesFor), wants.Key);
  }
  return file;
}

// Scans files (reads them and finds their include statements and constant
// definitions) on worker threads ahead of the collection, which asks for
// them in its own order: the files that an entry's includes name are known
// long before the collection reaches them. A file that no worker has
// started yet is scanned by whoever asks for it.
class ScanPool {
 public:
  ScanPool(const ScanWants& wants, unsigned workers) : wants_(wants) {
    StartWorkers(workers_, workers, [this] { Work(); });
  }
  ~ScanPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  enum class Progress { kWaiting, kTaken, kDone };
  struct Slot {
    Progress State = Progress::kWaiting;
    bool SeenRegular = false;  // the path lookup found a regular file there
    ScannedFile File;
  };
  using Entry = std::pair<const std::string, Slot>;

  // A file the collection will ask for, by the handle returned, which stays
  // valid while the pool lives (so that asking again costs no lookup).
  Entry* Expect(const std::string& path, bool seenRegular = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto added = slots_.try_emplace(path);
    Entry* entry = &*added.first;
    if (added.second) entry->second.SeenRegular = seenRegular;
    if (added.second && !workers_.empty()) {
      queue_.push_back(entry);
      changed_.notify_one();
    }
    return entry;
  }

  // The file scanned; stays valid while the pool lives. While a worker
  // scans the file asked for, the caller scans files nobody has started
  // instead of waiting idle.
  const ScannedFile& Get(Entry& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (slot.second.State == Progress::kWaiting) Scan(slot, lock, callerBuffer_);
    while (slot.second.State != Progress::kDone) {
      if (Entry* other = NextWaiting()) {
        Scan(*other, lock, callerBuffer_);
        continue;
      }
      changed_.wait(
          lock, [this, &slot] { return slot.second.State == Progress::kDone || !queue_.empty(); });
    }
    return slot.second.File;
  }

 private:
  // The first queued file nobody has started; those started meanwhile
  // leave the queue. Called with the lock held.
  Entry* NextWaiting() {
    while (!queue_.empty()) {
      Entry* entry = queue_.front();
      queue_.pop_front();
      if (entry->second.State == Progress::kWaiting) return entry;
    }
    return nullptr;
  }

  // Scans a waiting file outside the lock; the lock is held again after.
  void Scan(Entry& slot, std::unique_lock<std::mutex>& lock, std::string& buffer) {
    slot.second.State = Progress::kTaken;
    const bool seenRegular = slot.second.SeenRegular;
    lock.unlock();
    ScannedFile file = ScanFile(slot.first, wants_, buffer, seenRegular);
    lock.lock();
    slot.second.File = std::move(file);
    slot.second.State = Progress::kDone;
    changed_.notify_all();
  }

  void Work() {
    std::string buffer;  // this thread's, for the texts it does not keep
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      if (Entry* slot = NextWaiting()) Scan(*slot, lock, buffer);
    }
  }

  const ScanWants& wants_;
  std::string callerBuffer_;  // the asking thread's, for the texts it does not keep
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::string, Slot> slots_;  // nodes stay where they are
  std::deque<Entry*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// One round's set before repeated XIncludeFile entries are dropped, with
// what the rest of the collection needs to know per entry.
struct Round {
  SourceSet Set;
  std::vector<const ScannedFile*> Files;  // per entry
  std::vector<std::string> Statements;    // per entry; empty for the main file
  std::vector<bool> Cycles;               // per entry: in its own include chain
  std::optional<IncludeRecord> Bound;     // the statement at which the bound cut the set
};

// A file by device and inode, for the tables that every entry looks up (a
// tree of them cost more with every file).
struct FileKeyHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
    return std::hash<std::uint64_t>()(key.second * 0x9E3779B97F4A7C15ULL ^ key.first);
  }
};

// Whether entry a comes before entry b when the program is read depth first:
// an including entry before what it includes, siblings in statement order
// (which is their order in the set).
bool ComesFirstInCompileOrder(const SourceSet& set, const std::vector<std::size_t>& depth,
                              std::size_t a, std::size_t b) {
  if (a == b) return false;
  while (depth[b] > depth[a]) b = set[b].Parent;
  if (a == b) return true;  // a includes b
  while (depth[a] > depth[b]) a = set[a].Parent;
  if (a == b) return false;  // b includes a
  while (set[a].Parent != set[b].Parent) {
    a = set[a].Parent;
    b = set[b].Parent;
  }
  return a < b;
}

// Whether the file of `entry` is already one of the files that led to it.
bool IsInOwnChain(const Round& round, std::size_t entry, FileIdentity identity) {
  for (std::size_t up = round.Set[entry].Parent; up != kNoParent; up = round.Set[up].Parent) {
    if (round.Files[up]->Readable && round.Files[up]->Identity == identity) return true;
  }
  return false;
}

// Reads each file once per collection and looks each path up once.
class Collector {
 public:
  Collector(const std::string& mainFile, const std::string& pureBasicHome, bool keepTexts,
            const Needles* linesFor, const std::vector<UnsavedText>* unsaved)
      : mainFile_(mainFile),
        home_(pureBasicHome),
        wants_{keepTexts ? &arena_ : nullptr, linesFor, linesFor ? linesFor->Key() : std::string(),
               unsaved},
        pool_(wants_, DefaultReadAheadWorkers()) {}

  Round CollectRound(const UserConstants& constants);

 private:
  struct RoundState;
  // Whether the includes of entry cursor are followed.
  bool ShouldFollow(RoundState& state, std::size_t cursor, const ScannedFile& file);
  // Appends an entry per include statement of the file; false when the
  // bound cut the set.
  bool FollowIncludes(RoundState& state, std::size_t cursor, const ScannedFile& file,
                      const UserConstants& constants);
  // A path as joined from an include statement: the path as its author
  // meant it, or as joined when it is no regular file, in the one form every
  // path is shown in; and the file's handle in the pool once asked for. Kept
  // for the whole collection: the next round meets the same paths.
  struct Resolved {
    std::string Path;
    bool Found = false;
    ScanPool::Entry* Slot = nullptr;
  };
  using Lookup = std::pair<const std::string, Resolved>;
  Lookup& Find(const std::string& path) {
    auto found = found_.find(path);
    if (found == found_.end()) {
      std::optional<std::string> meant = lookup_.Find(path);
      Resolved resolved{NormalPath(meant ? *meant : path), meant.has_value()};
      found = found_.emplace(path, std::move(resolved)).first;
    }
    return *found;
  }
  // The path an include statement names: the first combination of constant
  // values that is a regular file, else the first combination as given.
  Lookup& IncludePath(const std::vector<IncludeTarget>& names, const std::string& folder,
                      const std::string& includeFolder);

  const std::string& mainFile_;
  const std::string& home_;
  TextArena arena_;  // before the pool, whose workers allocate from it
  ScanWants wants_;
  ScanPool pool_;
  std::unordered_map<std::string, Resolved> found_;
  PathLookup lookup_;
};

std::string JoinIncludePath(const IncludeTarget& name, const std::string& folder,
                            const std::string& includeFolder) {
  if (name.Anchored) return name.Text;
  if (!includeFolder.empty()) return includeFolder + "/" + name.Text;
  return folder + name.Text;
}

Collector::Lookup& Collector::IncludePath(const std::vector<IncludeTarget>& names,
                                          const std::string& folder,
                                          const std::string& includeFolder) {
  for (const IncludeTarget& name : names) {
    Lookup& found = Find(JoinIncludePath(name, folder, includeFolder));
    if (found.second.Found) return found;
  }
  return Find(JoinIncludePath(names.front(), folder, includeFolder));
}

// One collection in progress: the round's set and what following it needs.
struct Collector::RoundState {
  Round Result;
  std::string IncludeFolder;            // the last IncludePath, in collection order
  std::vector<std::size_t> Depth;       // per entry: include statements above it
  std::vector<ScanPool::Entry*> Files;  // per entry: its file in the pool
  // Per file, the entry followed so far that comes first in compile order.
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, FileKeyHash> Followed;
};

bool Collector::ShouldFollow(RoundState& state, std::size_t cursor, const ScannedFile& file) {
  Round& round = state.Result;
  // An unreadable file is skipped; the others are still collected. A file
  // that includes itself, directly or through others, is listed but not
  // followed again.
  if (!file.Readable || round.Cycles[cursor]) return false;
  // An XIncludeFile of a file that the compiler reads earlier is dropped
  // after the collection; following it would only multiply the set (a
  // chain of files each XIncluding the next twice doubles per level).
  const auto key = std::make_pair(file.Identity.Device, file.Identity.Inode);
  const auto earlier = state.Followed.find(key);
  if (earlier == state.Followed.end()) {
    state.Followed.emplace(key, cursor);
  } else if (ComesFirstInCompileOrder(round.Set, state.Depth, earlier->second, cursor)) {
    return !round.Set[cursor].IncludedOnce;
  } else {
    earlier->second = cursor;
  }
  return true;
}

bool Collector::FollowIncludes(RoundState& state, std::size_t cursor, const ScannedFile& file,
                               const UserConstants& constants) {
  Round& round = state.Result;
  // Copies: the set may move its strings while it grows.
  const std::string folder(FolderPart(round.Set[cursor].Path));
  const std::string includedBy(FileNamePart(round.Set[cursor].Path));
  const IncludeConstants known{home_, folder, &constants};
  for (const FoundInclude& include : file.Includes) {
    if (include.Kind == IncludeKind::kIncludePath) {
      const IncludeTarget target = IncludePathFolder(include.Argument, known);
      state.IncludeFolder =
          (target.Text.empty() || target.Anchored) ? target.Text : folder + target.Text;
      continue;
    }
    const std::vector<IncludeTarget> names = IncludeFileNames(include.Argument, known);
    if (names.front().Text.empty()) continue;
    Lookup& found = IncludePath(names, folder, state.IncludeFolder);
    const std::string& path = found.second.Path;
    // The bound: a set that multiplies beyond reason is cut here.
    if (round.Set.size() >= kMaxSourceSetEntries) {
      round.Bound =
          IncludeRecord{include.Line, include.Statement, includedBy, path, kBoundReason, true};
      return false;
    }
    if (!found.second.Slot) found.second.Slot = pool_.Expect(path, found.second.Found);
    state.Files.push_back(found.second.Slot);
    round.Set.push_back(SourceFileEntry{path, includedBy, include.Line, cursor,
                                        include.Kind == IncludeKind::kXIncludeFile});
    state.Depth.push_back(state.Depth[cursor] + 1);
    round.Statements.push_back(include.Statement);
  }
  return true;
}

Round Collector::CollectRound(const UserConstants& constants) {
  RoundState state;
  Round& round = state.Result;
  round.Set.push_back(SourceFileEntry{mainFile_, {}, 0, kNoParent, false});
  round.Statements.emplace_back();
  state.Depth.push_back(0);
  state.Files.push_back(pool_.Expect(mainFile_));
  for (std::size_t cursor = 0; cursor < round.Set.size(); ++cursor) {
    const ScannedFile& file = pool_.Get(*state.Files[cursor]);
    round.Files.push_back(&file);
    round.Cycles.push_back(file.Readable && IsInOwnChain(round, cursor, file.Identity));
    if (!ShouldFollow(state, cursor, file)) continue;
    if (!FollowIncludes(state, cursor, file, constants)) {
      // The entries not yet scanned stay, unfollowed; the compile-order walk
      // still needs to know their files.
      for (std::size_t k = cursor + 1; k < round.Set.size(); ++k) {
        round.Files.push_back(&pool_.Get(*state.Files[k]));
        round.Cycles.push_back(false);
      }
      break;
    }
  }
  return std::move(state.Result);
}

// The walk in compile order: which entries the compiler reads, and for each
// repeated XIncludeFile entry, the entry that reached its file first.
struct CompileWalk {
  std::vector<bool> Kept;
  std::vector<std::size_t> FirstReach;  // per dropped entry; kNoParent for the others
};

CompileWalk WalkInCompileOrder(const Round& round) {
  const std::size_t n = round.Set.size();
  // Children of each entry in statement order: they were appended in it.
  std::vector<std::vector<std::size_t>> children(n);
  for (std::size_t k = 1; k < n; ++k) children[round.Set[k].Parent].push_back(k);

  CompileWalk walk{std::vector<bool>(n, false), std::vector<std::size_t>(n, kNoParent)};
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, FileKeyHash>
      reachedFiles;
  std::unordered_map<std::string, std::size_t> reachedPaths;  // files that cannot be read
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    const std::size_t entry = stack.back();
    stack.pop_back();
    const ScannedFile& file = *round.Files[entry];
    std::size_t first = entry;
    if (file.Readable) {
      first = reachedFiles.emplace(std::make_pair(file.Identity.Device, file.Identity.Inode), entry)
                  .first->second;
    } else {
      first = reachedPaths.emplace(round.Set[entry].Path, entry).first->second;
    }
    if (first != entry && round.Set[entry].IncludedOnce) {
      walk.FirstReach[entry] = first;
      continue;
    }
    walk.Kept[entry] = true;
    const std::vector<std::size_t>& below = children[entry];
    for (auto k = below.rbegin(); k != below.rend(); ++k) stack.push_back(*k);
  }
  return walk;
}

std::string AlreadyIncludedReason(const SourceFileEntry& first) {
  if (first.Parent == kNoParent) return "already included: the main file";
  return "already included: " + first.IncludedBy + " line " + std::to_string(first.IncludeLine);
}

// The round's result with the entries that the compiler never reads
// dropped; files receives the file read for each entry kept.
SourceCollection Finish(Round round, std::vector<const ScannedFile*>& files) {
  const CompileWalk walk = WalkInCompileOrder(round);
  SourceCollection result;
  std::vector<std::size_t> newIndex(round.Set.size(), kNoParent);
  std::unordered_map<std::string, bool> missingPaths;  // include paths only
  for (std::size_t k = 0; k < round.Set.size(); ++k) {
    const SourceFileEntry& entry = round.Set[k];
    const ScannedFile& file = *round.Files[k];
    const bool isMain = entry.Parent == kNoParent;
    IncludeRecord record{entry.IncludeLine,
                         std::move(round.Statements[k]),
                         isMain ? std::string(FileNamePart(entry.Path)) : entry.IncludedBy,
                         entry.Path,
                         {},
                         false};
    if (walk.FirstReach[k] != kNoParent) {
      record.NotRead = AlreadyIncludedReason(round.Set[walk.FirstReach[k]]);
      result.Includes.push_back(std::move(record));
      continue;
    }
    if (!walk.Kept[k]) continue;  // below a dropped entry: never reached
    if (!file.Readable) {
      record.NotRead = file.Reason;
      record.Missing = true;
      if (missingPaths.emplace(entry.Path, true).second) {
        result.Problems.push_back(
            SourceProblem{entry.Path, entry.IncludedBy, entry.IncludeLine, file.Reason});
        if (!isMain) ++result.MissingIncludes;
      }
    } else if (round.Cycles[k]) {
      record.NotRead = kCycleReason;
    }
    record.Entry = result.Set.size();
    result.Includes.push_back(std::move(record));
    newIndex[k] = result.Set.size();
    files.push_back(&file);
    result.Set.push_back(entry);
    if (!isMain) result.Set.back().Parent = newIndex[entry.Parent];
    result.Set.back().Text = file.Text;
    result.Set.back().Found = file.Found;
  }
  if (round.Bound) {
    result.Problems.push_back(SourceProblem{
        {},
        round.Bound->IncludedBy,
        round.Bound->Line,
        "include files beyond " + std::to_string(kMaxSourceSetEntries) + " left out"});
    if (missingPaths.emplace(round.Bound->Path, true).second) ++result.MissingIncludes;
    result.Includes.push_back(std::move(*round.Bound));
  }
  return result;
}

// The values of the constants defined in the files of the set (files[k]
// read for entry k), in set order, line order and statement order; a
// definition may use the constants defined before it.
UserConstants LearnConstants(const SourceSet& set, const std::vector<const ScannedFile*>& files,
                             const std::string& home) {
  UserConstants learned;
  for (std::size_t k = 0; k < set.size(); ++k) {
    const std::string folder(FolderPart(set[k].Path));
    const IncludeConstants known{home, folder, &learned};
    for (const FoundConstant& constant : files[k]->Constants) {
      std::optional<IncludeTarget> value = ConstantValue(constant.Expression, known);
      if (!value) continue;
      std::vector<IncludeTarget>& values = learned[constant.Key];
      if (std::find(values.begin(), values.end(), *value) == values.end()) {
        values.push_back(std::move(*value));
      }
    }
  }
  return learned;
}

}  // namespace

namespace {

SourceCollection CollectRounds(Collector& collector, const std::string& pureBasicHome) {
  UserConstants constants;
  for (int round = 1;; ++round) {
    std::vector<const ScannedFile*> files;
    SourceCollection result = Finish(collector.CollectRound(constants), files);
    UserConstants learned = LearnConstants(result.Set, files, pureBasicHome);
    if (learned == constants || round == kMaxRounds) return result;
    constants = std::move(learned);
  }
}

SourceCollection Collect(const std::string& mainFile, const std::string& pureBasicHome,
                         bool keepTexts, const Needles* linesFor,
                         const std::vector<UnsavedText>* unsaved = nullptr) {
  SourceCollection result;
  {
    const std::string main = NormalPath(mainFile);
    Collector collector(main, pureBasicHome, keepTexts, linesFor, unsaved);
    result = CollectRounds(collector, pureBasicHome);
  }
#if defined(__GLIBC__)
  // What the collection alone needed (every file's include statements, the
  // rounds' sets) is free now but spread over the threads' heaps, where the
  // system would count it against the listing that follows: give it back.
  ::malloc_trim(0);
#endif
  return result;
}

}  // namespace

SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome,
                                bool keepTexts) {
  return Collect(mainFile, pureBasicHome, keepTexts, nullptr);
}

SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome,
                                const std::vector<UnsavedText>& unsaved) {
  return Collect(mainFile, pureBasicHome, true, nullptr, &unsaved);
}

SourceCollection CollectSources(const std::string& mainFile, const std::string& pureBasicHome,
                                const Needles& linesFor) {
  return Collect(mainFile, pureBasicHome, false, &linesFor);
}

SourceSet CollectSourceSet(const std::string& mainFile, const SourceSetOptions& options) {
  SourceCollection collection = CollectSources(mainFile, options.PureBasicHome);
  if (options.Problems) {
    options.Problems->insert(options.Problems->end(), collection.Problems.begin(),
                             collection.Problems.end());
  }
  return std::move(collection.Set);
}

std::optional<std::string> FindSourceByFileName(const SourceSet& set, std::string_view name) {
  for (const SourceFileEntry& entry : set) {
    if (EqualsIgnoreAsciiCase(FileNamePart(entry.Path), name)) return entry.Path;
  }
  return std::nullopt;
}

std::vector<std::int64_t> IncludeChain(const SourceSet& set, std::size_t entry) {
  std::vector<std::int64_t> chain;
  // Parents always come before their children; anything else is a broken set.
  while (entry < set.size() && set[entry].Parent < entry) {
    chain.push_back(set[entry].IncludeLine);
    entry = set[entry].Parent;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace pbz
