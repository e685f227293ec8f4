#include "demo_interrupt.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

// Set before the handlers are armed and never changed while they are, so
// the handler reads them without allocating.
std::vector<std::string> files, directories;
std::atomic<bool> armed{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onSignal(int signal) {
  if (armed.exchange(false)) {
    for (const std::string &file : files) {
      struct stat st;
      if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(file.c_str());
    }
    for (const std::string &directory : directories) rmdir(directory.c_str());
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

} // namespace

void demo_removeOnInterrupt(const std::vector<std::string> &outputFiles,
                            const std::vector<std::string> &madeDirectories) {
  armed = false;
  files = outputFiles;
  directories = madeDirectories;
  armed = true;
  struct sigaction handler {};
  handler.sa_handler = onSignal;
  sigemptyset(&handler.sa_mask);
  for (int signal : kSignals) sigaddset(&handler.sa_mask, signal);
  // A signal the program was started ignoring (nohup, a background job)
  // stays ignored.
  for (int signal : kSignals) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

void demo_keepOutputs() { armed = false; }
