/*
 * Hands a source set's texts to one listing in entry order, while worker threads read and scan
 * files ahead of it. The constructor folds the entries that name the same path into one Job,
 * moving in any text or found lines that the set kept. Workers in Work and the listing in WaitFor
 * take jobs in order through nextJob_, with TakeNextJob keeping them within kReadAhead of wanted_,
 * and they fill each job with the mutex let go. Done, nextJob_, wanted_ and stopping_ are shared
 * under mutex_, and changed_ announces every change a waiter needs.
 */
#include "scan/entry_texts.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace pbz {

unsigned DefaultReadAheadWorkers() {
  // hardware_concurrency may give 0 when the count is unknown; that and a single core both give no
  // workers.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? cores : 0;
}

EntryTexts::EntryTexts(const SourceSet& set, unsigned workers)
    : EntryTexts(set, std::nullopt, workers) {}

EntryTexts::EntryTexts(const SourceSet& set, const Needles& needles, unsigned workers)
    : EntryTexts(set, std::optional<Needles>(needles), workers) {}

EntryTexts::EntryTexts(const SourceSet& set, std::optional<Needles> needles, unsigned workers)
    : set_(set), needles_(needles), jobOfEntry_(set.size(), 0) {
  std::unordered_map<std::string_view, std::size_t> jobOfPath;
  const std::string key = needles_ ? needles_->Key() : std::string();
  std::size_t toDo = 0;
  for (std::size_t k = 0; k < set.size(); ++k) {
    // Jobs are numbered by the first entry of each path, so job order follows set order and a
    // repeated path reuses the earlier job; LastEntry ends as that path's highest entry.
    const auto found = jobOfPath.emplace(set[k].Path, jobs_.size());
    if (found.second) {
      jobs_.emplace_back();
      jobs_.back().Path = &set[k].Path;
    }
    Job& job = jobs_[found.first->second];
    jobOfEntry_[k] = found.first->second;
    job.LastEntry = k;
    if (set[k].Text) {
      job.Text = std::move(set[k].Text);
      // A kept text still has its lines to find.
      job.Done = !needles_;
    }
    if (set[k].Found) {
      // Lines the collection found for these very needles stand for the text.
      if (!job.Done && !job.Text && needles_ && set[k].Found->NeedlesKey == key) {
        job.Text = set[k].Found->Text;
        job.Lines = set[k].Found->Lines;
        job.Done = true;
      }
      set[k].Found = nullptr;
    }
    // A path is counted once, at its first entry, by whether that entry already finished it.
    if (found.second && !job.Done) ++toDo;
  }
  // Threads only pay when there is more than one file to read or scan.
  if (toDo < 2) workers = 0;
  StartWorkers(workers_, workers, [this] { Work(); });
}

EntryTexts::~EntryTexts() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void EntryTexts::Fill(Job& job) {
  // A kept or found text is not read again; a failed read leaves Text empty, and then no lines are
  // searched.
  if (!job.Text) job.Text = ReadFileText(*job.Path, nullptr, nullptr, &arena_);
  if (job.Text && needles_) job.Lines = FindCandidateLines(job.Text->View(), *needles_);
}

std::size_t EntryTexts::FirstOpenJob() {
  while (nextJob_ < jobs_.size() && jobs_[nextJob_].Done) ++nextJob_;
  return nextJob_;
}

std::optional<std::size_t> EntryTexts::TakeNextJob() {
  // Example: with wanted_ 3 and kReadAhead 16, jobs up to 18 can be taken, and job 19 waits until
  // the listing moves on.
  if (FirstOpenJob() >= jobs_.size() || nextJob_ >= wanted_ + kReadAhead) return std::nullopt;
  return nextJob_++;
}

bool EntryTexts::HasRoomToWake() {
  // Example: with wanted_ 3, a waiting worker goes on only while nextJob_ is below 11.
  return FirstOpenJob() < jobs_.size() && nextJob_ < wanted_ + kReadAhead / 2;
}

void EntryTexts::FillTaken(std::size_t j, std::unique_lock<std::mutex>& lock) {
  Job& job = jobs_[j];
  lock.unlock();
  Fill(job);
  lock.lock();
  // Done is set only with the lock held again, and notify_all wakes both the idle workers and a
  // listing waiting in WaitFor.
  job.Done = true;
  changed_.notify_all();
}

void EntryTexts::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (const std::optional<std::size_t> j = TakeNextJob()) {
      FillTaken(*j, lock);
      continue;
    }
    // Ahead by the whole bound, or nothing left.
    changed_.wait(lock, [this] { return stopping_ || HasRoomToWake(); });
  }
}

EntryTexts::Job& EntryTexts::WaitFor(std::size_t k, std::unique_lock<std::mutex>& lock) {
  const std::size_t j = jobOfEntry_[k];
  Job& job = jobs_[j];
  // wanted_ only grows: a repeated path can map a later entry to an earlier job, which must not
  // pull the window back.
  if (j > wanted_) {
    wanted_ = j;
    if (HasRoomToWake()) changed_.notify_all();
  }
  while (!job.Done) {
    if (j >= nextJob_) {
      // Nobody has started it: do it here, with the lock let go meanwhile.
      nextJob_ = j + 1;
      FillTaken(j, lock);
    } else if (const std::optional<std::size_t> other = TakeNextJob()) {
      // A worker is on it: do a later one meanwhile.
      FillTaken(*other, lock);
    } else {
      changed_.wait(lock);
    }
  }
  return job;
}

SharedText EntryTexts::Take(std::size_t k, bool lastUse) {
  if (k >= set_.size()) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = WaitFor(k, lock);
  SharedText text = job.Text;
  if (lastUse || job.LastEntry <= k) {
    job.Text = nullptr;
    job.Lines = CandidateLines();
  }
  return text;
}

ScannedText EntryTexts::TakeScanned(std::size_t k) {
  if (k >= set_.size()) return ScannedText();
  std::unique_lock<std::mutex> lock(mutex_);
  Job& job = WaitFor(k, lock);
  ScannedText scanned;
  scanned.Text = job.Text;
  // At the path's last entry the lines are moved out; an earlier entry gets a copy, so that later
  // entries still find them.
  if (job.LastEntry <= k) {
    scanned.Lines = std::move(job.Lines);
    job.Text = nullptr;
    job.Lines = CandidateLines();
  } else {
    scanned.Lines = job.Lines;
  }
  return scanned;
}

}  // namespace pbz
