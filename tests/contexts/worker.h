// A thread of its own that runs the tasks it is given one at a time, each to
// completion before run() returns, so a test can act on several threads in a
// fixed order.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace contexts_test {

class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  void run(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = std::move(task);
    wake_.notify_all();
    done_.wait(lock, [this] { return !task_; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || task_; });
      if (!task_) return;
      task_();
      task_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::function<void()> task_;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace contexts_test
