// The texts of a source set's entries for one listing, handed out in set
// order: the text the collection kept (taken out of the set: it serves one
// listing), or the file read now. A file that several entries name is read
// once and let go after its last entry. Worker
// threads read ahead of the listing, so that reading the next files and
// scanning this one overlap; they only read, and hand each text over under
// a lock, so the listing sees every file whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "scan/source_file.h"
#include "scan/source_set.h"
#include "scan/text_arena.h"

namespace pbz {

// One reader per core beyond the one the listing runs on; none on a machine
// with one core.
unsigned DefaultReadAheadWorkers();

// Starts up to count threads running work. A system that refuses a thread
// (a process limit) gets fewer: the work is then done by whoever waits for
// it, never lost.
template <typename Work>
void StartWorkers(std::vector<std::thread>& workers, unsigned count, Work work) {
  for (unsigned w = 0; w < count; ++w) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      return;
    }
  }
}

class EntryTexts {
 public:
  explicit EntryTexts(const SourceSet& set, unsigned workers = DefaultReadAheadWorkers());
  ~EntryTexts();
  EntryTexts(const EntryTexts&) = delete;
  EntryTexts& operator=(const EntryTexts&) = delete;

  // The text of entry k; nothing when its file cannot be read. Entries are
  // asked for in increasing order. lastUse: let go of the text now, even if
  // later entries name the same file.
  SharedText Take(std::size_t k, bool lastUse = false);

 private:
  // Files read ahead of the listing at most: bounds the memory held.
  static constexpr std::size_t kReadAhead = 16;

  struct Job {
    const std::string* Path = nullptr;
    std::size_t LastEntry = 0;  // the text is let go after this entry
    SharedText Text;
    bool Done = false;
  };

  void Work();

  const SourceSet& set_;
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
