// The device module's per-process data, kept by simulated process id.
#include "dsm_process_data.h"

#include "win32/win32.h"

#include <map>
#include <mutex>
#include <new>

DsmProcessData *vtCorvanDSM_processData(void) {
  static std::mutex lock;
  static auto *byProcess = new std::map<DWORD, DsmProcessData *>; // never destroyed: contexts point into it
  const DWORD process = GetCurrentProcessId();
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
