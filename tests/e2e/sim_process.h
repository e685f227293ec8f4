// One simulated process of the whole-stack tests: a thread of its own
// running the steps it is given under its process id, with a window and
// context made on that thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <GL/gl.h>

#include "e2e_stack.h"
#include "workstation.h"

class SimProcess {
public:
  explicit SimProcess(DWORD pid) : pid_(pid) {
    thread_ = std::thread([this] { run(); });
  }
  ~SimProcess() { stop(); }
  // Runs step on the process's thread and waits for it.
  void call(const std::function<void(GlWindow &)> &step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = &step;
    wake_.notify_all();
    wake_.wait(lock, [this] { return step_ == nullptr; });
  }
  // Starts step on the process's thread; join() waits for it.
  void start(std::function<void(GlWindow &)> step) {
    std::lock_guard<std::mutex> lock(mutex_);
    owned_ = std::move(step);
    step_ = &owned_;
    wake_.notify_all();
  }
  void join() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return step_ == nullptr; });
  }
  void stop() {
    if (!thread_.joinable())
      return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      wake_.notify_all();
    }
    thread_.join();
  }
  DWORD pid() const { return pid_; }
  GlWindow &gl() { return gl_; }

private:
  void run() {
    win32_setCurrentProcessId(pid_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || step_ != nullptr; });
      if (step_) {
        const std::function<void(GlWindow &)> *step = step_;
        lock.unlock();
        (*step)(gl_);
        lock.lock();
        step_ = nullptr;
        wake_.notify_all();
      } else {
        return;
      }
    }
  }

  DWORD pid_;
  GlWindow gl_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const std::function<void(GlWindow &)> *step_ = nullptr;
  std::function<void(GlWindow &)> owned_;
  bool quit_ = false;
};

// Ends each simulated process still held: its window closed by `close` on
// its own thread, the thread stopped, and the process ended in the engine
// (what it still holds there released).
template <typename Close>
void endSimProcesses(std::initializer_list<std::unique_ptr<SimProcess> *> processes, Close close) {
  for (std::unique_ptr<SimProcess> *p : processes) {
    if (!*p)
      continue;
    (*p)->call(close);
    (*p)->stop();
    eng_endProcess((*p)->pid());
    p->reset();
  }
}

// Opens a width x height RGBA window at (x, y) on process's thread, its
// context current there and its viewport the whole window.
inline void openProcessWindow(SimProcess &process, int x, int y, int width, int height) {
  process.call([&](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(workstation_openRgbaWindow("e2e", x, y, width, height, &gl.window, &gl.dc, &gl.context, &error))
        << error;
    glViewport(0, 0, width, height);
  });
}
