// The texts of a source set's entries for one listing, handed out in set
// order: the text the collection kept (taken out of the set: it serves one
// listing), or the file read now. A file that several entries name is read
// once and let go after its last entry. Worker threads read ahead of the
// listing, so that reading the next files and scanning this one overlap.
// Given needles, they also find each text's candidate lines (see
// scan/line_finder.h), kept text or not: the listing then only looks at
// those; where the collection found them already for the same needles
// (SourceFileEntry::Found), those lines are all that is handed out. Each text and its lines are
// handed over under a lock, so the listing sees every file whole; while it waits for one, the
// listing does the next file nobody has started.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "scan/line_finder.h"
#include "scan/parallel_files.h"
#include "scan/source_file.h"
#include "scan/source_set.h"
#include "scan/text_arena.h"

namespace pbz {

// One reader per core: the thread that asks for the files spends most of its
// time waiting for them, so it takes no core of its own. None on a machine
// with one core, where the asking thread does it all.
unsigned DefaultReadAheadWorkers();

// A text with the lines of it that hold a needle.
struct ScannedText {
  SharedText Text;  // nothing when the file cannot be read
  CandidateLines Lines;
};

class EntryTexts {
 public:
  explicit EntryTexts(const SourceSet& set, unsigned workers = DefaultReadAheadWorkers());
  // The needle texts must outlive this.
  EntryTexts(const SourceSet& set, const Needles& needles,
             unsigned workers = DefaultReadAheadWorkers());
  ~EntryTexts();
  EntryTexts(const EntryTexts&) = delete;
  EntryTexts& operator=(const EntryTexts&) = delete;

  // The text of entry k; nothing when its file cannot be read. Entries are
  // asked for in increasing order. lastUse: let go of the text now, even if
  // later entries name the same file.
  SharedText Take(std::size_t k, bool lastUse = false);
  // The same with its candidate lines, when made with needles.
  ScannedText TakeScanned(std::size_t k);

 private:
  // Files read ahead of the listing at most: bounds the memory held.
  static constexpr std::size_t kReadAhead = 16;

  struct Job {
    const std::string* Path = nullptr;
    std::size_t LastEntry = 0;  // the text is let go after this entry
    SharedText Text;
    CandidateLines Lines;
    bool Done = false;
  };

  EntryTexts(const SourceSet& set, std::optional<Needles> needles, unsigned workers);

  // The functions below are called with the lock held, but Fill.
  void Work();
  // Reads the job's text when it has none and finds its lines; called
  // without the lock by the one thread that took the job.
  void Fill(Job& job);
  // Fills job j, taken by the caller, with the lock let go meanwhile.
  void FillTaken(std::size_t j, std::unique_lock<std::mutex>& lock);
  // The first job from nextJob_ on that is not done (nextJob_ moves there).
  std::size_t FirstOpenJob();
  // That job, taken, when it is within the bound; nothing otherwise.
  std::optional<std::size_t> TakeNextJob();
  // Whether a worker that waits for the listing to catch up may go on: it
  // waits until half the bound is free, so that it is woken once per few
  // files, not once per file.
  bool HasRoomToWake();
  // The job of entry k, done.
  Job& WaitFor(std::size_t k, std::unique_lock<std::mutex>& lock);

  const SourceSet& set_;
  std::optional<Needles> needles_;
  std::vector<std::size_t> jobOfEntry_;
  std::vector<Job> jobs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextJob_ = 0;  // the next job a worker takes
  std::size_t wanted_ = 0;   // the job the listing waits for or reached
  bool stopping_ = false;
  TextArena arena_;
  std::vector<std::thread> workers_;
};

}  // namespace pbz
