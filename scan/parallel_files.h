// Per-file work shared out among threads and collected in file order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pbz {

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

// Worker threads besides the one that collects the results: one per
// further core, none for a few files.
inline unsigned FileWorkers(std::size_t files) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2 || files < 4) return 0;
  return std::min(cores - 1, 7u);
}

// Hands out per-file work to several threads: each takes the next file
// nobody took. The thread that collects the results in order takes files
// too while the one it waits for is in other hands: otherwise a worker
// always holds the file it wants next and the two take turns instead of
// working side by side.
class ParallelFiles {
 public:
  explicit ParallelFiles(std::size_t count) : state_(count, kOpen) {}

  // Does work(f) for files nobody took until none is left or Stop.
  template <typename Fn>
  void Work(const Fn& work) {
    for (;;) {
      std::size_t f;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !TakeNext(f)) return;
      }
      work(f);
      Done(f);
    }
  }

  // Returns once the work on file f is done.
  template <typename Fn>
  void WaitFor(std::size_t f, const Fn& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (state_[f] != kDone) {
      std::size_t other = f;
      if (state_[f] != kOpen && !TakeNext(other)) {
        changed_.wait(lock, [&] { return state_[f] == kDone; });
        break;
      }
      state_[other] = kTaken;
      lock.unlock();
      work(other);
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

// Does work(tools, f) for every file f below count on up to workers
// threads and on this thread, each thread with its own tools from
// makeTools(), and hands the files to take(f) on this thread in file order,
// each as soon as it is done. take returns false to stop: files nobody
// started are then left undone. Returns whether every file was taken.
template <typename MakeTools, typename Work, typename Take>
bool RunInOrder(std::size_t count, unsigned workerCount, const MakeTools& makeTools,
                const Work& work, const Take& take) {
  ParallelFiles parallel(count);
  std::vector<std::thread> workers;
  StartWorkers(workers, workerCount, [&] {
    auto tools = makeTools();
    parallel.Work([&](std::size_t f) { work(tools, f); });
  });
  auto tools = makeTools();
  bool stopped = false;
  for (std::size_t f = 0; f < count && !stopped; ++f) {
    parallel.WaitFor(f, [&](std::size_t g) { work(tools, g); });
    stopped = !take(f);
  }
  parallel.Stop();
  for (std::thread& worker : workers) worker.join();
  return !stopped;
}

}  // namespace pbz
