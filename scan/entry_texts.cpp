#include "scan/entry_texts.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace pbz {

unsigned DefaultReadAheadWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? cores - 1 : 0;
}

EntryTexts::EntryTexts(const SourceSet& set, unsigned workers)
    : set_(set), jobOfEntry_(set.size(), 0) {
  std::unordered_map<std::string_view, std::size_t> jobOfPath;
  std::size_t toRead = 0;
  for (std::size_t k = 0; k < set.size(); ++k) {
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
      job.Done = true;
    }
    if (found.second && !job.Done) ++toRead;
  }
  // Threads only pay when there is more than one file to read.
  if (toRead < 2) workers = 0;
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

void EntryTexts::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] {
      while (nextJob_ < jobs_.size() && jobs_[nextJob_].Done) ++nextJob_;
      return stopping_ || (nextJob_ < jobs_.size() && nextJob_ < wanted_ + kReadAhead);
    });
    if (stopping_) return;
    Job& job = jobs_[nextJob_++];
    const std::string& path = *job.Path;
    lock.unlock();
    SharedText text = ReadFileText(path, nullptr, nullptr, &arena_);
    lock.lock();
    job.Text = std::move(text);
    job.Done = true;
    changed_.notify_all();
  }
}

SharedText EntryTexts::Take(std::size_t k, bool lastUse) {
  if (k >= set_.size()) return nullptr;
  const std::size_t j = jobOfEntry_[k];
  Job& job = jobs_[j];
  std::unique_lock<std::mutex> lock(mutex_);
  if (j >= wanted_) {
    wanted_ = j;
    changed_.notify_all();
  }
  if (!job.Done && (workers_.empty() || j >= nextJob_)) {
    // Nobody reads it: read it here, with the lock let go meanwhile.
    if (j >= nextJob_) nextJob_ = j + 1;
    lock.unlock();
    SharedText text = ReadFileText(*job.Path, nullptr, nullptr, &arena_);
    lock.lock();
    job.Text = std::move(text);
    job.Done = true;
  } else {
    changed_.wait(lock, [&job] { return job.Done; });
  }
  SharedText text = job.Text;
  if (lastUse || job.LastEntry <= k) job.Text = nullptr;
  return text;
}

}  // namespace pbz
