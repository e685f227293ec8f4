// The device module's per-process data, kept by simulated process instance.
#include "dsm_process_data.h"

#include "win32/win32.h"

#include <map>
#include <mutex>
#include <new>

DsmProcessData *vtCorvanDSM_processData(void) {
  static std::mutex lock;
  static auto *byProcess = new std::map<uint64_t, DsmProcessData *>; // never destroyed: contexts point into it
  const uint64_t process = win32_currentProcessInstance();
  std::lock_guard<std::mutex> guard(lock);
  const auto found = byProcess->find(process);
  if (found != byProcess->end()) return found->second;
  auto *fresh = new (std::nothrow) DsmProcessData{};
  if (!fresh) return nullptr;
  try {
    byProcess->emplace(process, fresh);
  } catch (...) {
    delete fresh;
    return nullptr;
  }
  return fresh;
}
