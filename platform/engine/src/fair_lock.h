// A lock that serves waiting threads in the order they came (a ticket lock):
// the thread that lets it go queues behind those already waiting, so one
// busy process calling the driver in a loop cannot keep another out. A
// plain mutex hands the lock back to the thread that just released it,
// which is still running while the woken waiter is not.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace eng {

class FairLock {
public:
  void lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    const uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    bool waiting;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      waiting = ++serving_ != next_;
    }
    if (waiting)
      turn_.notify_all();
  }

private:
  std::mutex mutex_; // guards the two counts only, never held over a driver call
  std::condition_variable turn_;
  uint64_t next_ = 0;    // the ticket the next caller takes
  uint64_t serving_ = 0; // the ticket that holds the lock
};

} // namespace eng
