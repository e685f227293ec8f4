// The run count of every simulated process id.
#include "process_runs.h"

#include <map>
#include <mutex>

namespace {

struct ProcessRuns {
  std::mutex lock;
  std::map<DWORD, uint32_t> ended; // ends so far, by id
};

ProcessRuns &processRuns() {
  static ProcessRuns *runs = new ProcessRuns; // used until process exit
  return *runs;
}

} // namespace

namespace win32 {

uint32_t processRun(DWORD pid) {
  ProcessRuns &r = processRuns();
  std::lock_guard<std::mutex> guard(r.lock);
  const auto found = r.ended.find(pid);
  return found == r.ended.end() ? 0 : found->second;
}

void endProcessRun(DWORD pid) {
  ProcessRuns &r = processRuns();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.ended[pid];
}

} // namespace win32
