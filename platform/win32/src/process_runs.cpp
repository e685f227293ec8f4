// The runs of every simulated process id.
#include "process_runs.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

struct IdRuns {
  uint32_t ended = 0;  // ends so far: the number of the id's latest run
  bool served = true;  // a process is served the latest run (an id never ended is)
  uint32_t ending = 0; // ends begun and not finished
};

struct ProcessRuns {
  std::mutex lock;
  std::condition_variable endFinished;
  std::map<DWORD, IdRuns> ids;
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
  const auto found = r.ids.find(pid);
  return found == r.ids.end() ? 0 : found->second.ended;
}

bool processRunLive(DWORD pid, uint32_t run) {
  ProcessRuns &r = processRuns();
  std::lock_guard<std::mutex> guard(r.lock);
  const auto found = r.ids.find(pid);
  if (found == r.ids.end())
    return run == 0;
  return found->second.served && found->second.ended == run;
}

void beginProcessEnd(DWORD pid) {
  ProcessRuns &r = processRuns();
  std::lock_guard<std::mutex> guard(r.lock);
  IdRuns &id = r.ids[pid];
  ++id.ended;
  id.served = false;
  ++id.ending;
}

void finishProcessEnd(DWORD pid) {
  ProcessRuns &r = processRuns();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    IdRuns &id = r.ids[pid];
    if (id.ending)
      --id.ending;
  }
  r.endFinished.notify_all();
}

void serveProcessId(DWORD pid) {
  ProcessRuns &r = processRuns();
  std::unique_lock<std::mutex> guard(r.lock);
  // What the ending run's clean-up drops by id must not take the new
  // process's records with it.
  r.endFinished.wait(guard, [&] { return r.ids[pid].ending == 0; });
  r.ids[pid].served = true;
}

void serveEveryEndedId() {
  ProcessRuns &r = processRuns();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto &entry : r.ids)
    entry.second.served = true;
}

} // namespace win32
