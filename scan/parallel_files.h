// Per-file work shared out among threads and collected in file order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace pbz {

// Hands out per-file work to several threads: each takes the next file
// nobody took. The thread that collects the results in order takes files
// too while the one it waits for is in other hands: otherwise a worker
// always holds the file it wants next and the two take turns instead of
// working side by side.
class ParallelFiles {
 public:
  explicit ParallelFiles(std::size_t count) : state_(count, kOpen) {}

  template <typename Model>
  void Work(const Model& model) {
    for (;;) {
      std::size_t f;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !TakeNext(f)) return;
      }
      model(f);
      Done(f);
    }
  }

  // Returns once file f is modelled.
  template <typename Model>
  void WaitFor(std::size_t f, const Model& model) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (state_[f] != kDone) {
      std::size_t other = f;
      if (state_[f] != kOpen && !TakeNext(other)) {
        changed_.wait(lock, [&] { return state_[f] == kDone; });
        break;
      }
      state_[other] = kTaken;
      lock.unlock();
      model(other);
      Done(other);
      lock.lock();
    }
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }

 private:
  static constexpr char kOpen = 0, kTaken = 1, kDone = 2;

  // The first file nobody took, marked taken. Under the lock.
  bool TakeNext(std::size_t& f) {
    while (next_ < state_.size() && state_[next_] != kOpen) ++next_;
    if (next_ >= state_.size()) return false;
    f = next_++;
    state_[f] = kTaken;
    return true;
  }

  void Done(std::size_t f) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_[f] = kDone;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> state_;
  std::size_t next_ = 0;
  bool stopping_ = false;
};

// Worker threads besides the one that collects the results: one per
// further core, none for a few files.
inline unsigned FileWorkers(std::size_t files) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2 || files < 4) return 0;
  return std::min(cores - 1, 7u);
}

}  // namespace pbz
