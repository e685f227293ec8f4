// Driver objects: a driver's record with a clean-up procedure, owned by the
// process that made it and lockable only from that process.
#include <thread>

#include "engine_internal.h"

namespace {

struct DriverObject {
  DRIVEROBJ pub;
  ULONG owner;
  std::thread::id lockThread;
  int lockCount = 0;
};

eng::HandleTable<DriverObject> &driverObjects() {
  static eng::HandleTable<DriverObject> table;
  return table;
}

// Guards the lock state of every driver object.
std::mutex &stateMutex() {
  static std::mutex m;
  return m;
}

// Runs the clean-up (when asked) and frees the object; the caller has checked
// ownership and locks.
BOOL destroy(uint32_t handle, DriverObject *object, BOOL callBack) {
  if (callBack && object->pub.pFreeProc && !object->pub.pFreeProc(&object->pub))
    return FALSE;
  delete driverObjects().remove(handle);
  return TRUE;
}

} // namespace

namespace eng {

ULONG driverObjectCount() { return static_cast<ULONG>(driverObjects().size()); }

void deleteDriverObjects(bool allProcesses, ULONG pid) {
  for (auto &[handle, object] : driverObjects().snapshot()) {
    if (!allProcesses && object->owner != pid)
      continue;
    {
      std::lock_guard<std::mutex> guard(stateMutex());
      // The process is gone: whatever lock it held goes with it.
      object->lockCount = 0;
    }
    if (!destroy(handle, object, TRUE))
      delete driverObjects().remove(handle); // the owner is gone; nothing can use it again
  }
}

} // namespace eng

ENG_API HDRVOBJ EngCreateDriverObj(PVOID pvObj, FREEOBJPROC pFreeObjProc, HDEV hdev) {
  if (eng::failHere(ENG_FAIL_CREATE_DRIVEROBJ))
    return nullptr;
  if (!eng::validDevice(hdev))
    return nullptr;
  auto *object = new DriverObject;
  object->pub = DRIVEROBJ{pvObj, pFreeObjProc, hdev, eng::dhpdevOf(hdev)};
  object->owner = EngGetCurrentProcessId();
  return eng::makeHandle<HDRVOBJ>(driverObjects().add(object));
}

ENG_API DRIVEROBJ *EngLockDriverObj(HDRVOBJ hdo) {
  DriverObject *object = driverObjects().find(eng::handleValue(hdo));
  if (!object || object->owner != EngGetCurrentProcessId())
    return nullptr;
  std::lock_guard<std::mutex> guard(stateMutex());
  if (object->lockCount > 0 && object->lockThread != std::this_thread::get_id())
    return nullptr;
  object->lockThread = std::this_thread::get_id();
  ++object->lockCount;
  return &object->pub;
}

ENG_API BOOL EngUnlockDriverObj(HDRVOBJ hdo) {
  DriverObject *object = driverObjects().find(eng::handleValue(hdo));
  if (!object)
    return FALSE;
  std::lock_guard<std::mutex> guard(stateMutex());
  if (object->lockCount == 0 || object->lockThread != std::this_thread::get_id()) {
    eng::countViolation();
    return FALSE;
  }
  --object->lockCount;
  return TRUE;
}

ENG_API BOOL EngDeleteDriverObj(HDRVOBJ hdo, BOOL bCallBack, BOOL bLocked) {
  uint32_t handle = eng::handleValue(hdo);
  DriverObject *object = driverObjects().find(handle);
  if (!object || object->owner != EngGetCurrentProcessId())
    return FALSE;
  int heldBefore;
  {
    std::lock_guard<std::mutex> guard(stateMutex());
    bool mine = object->lockThread == std::this_thread::get_id();
    if (object->lockCount > 0 && !mine)
      return FALSE;
    if (bLocked && (object->lockCount == 0 || !mine))
      return FALSE;
    heldBefore = object->lockCount;
    // Held for the clean-up, so nobody else locks it meanwhile.
    object->lockThread = std::this_thread::get_id();
    ++object->lockCount;
  }
  if (destroy(handle, object, bCallBack))
    return TRUE;
  std::lock_guard<std::mutex> guard(stateMutex());
  object->lockCount = heldBefore;
  return FALSE;
}

ENG_API ULONG eng_driverObjectOwner(HDRVOBJ hdo) {
  DriverObject *object = driverObjects().find(eng::handleValue(hdo));
  return object ? object->owner : 0;
}
