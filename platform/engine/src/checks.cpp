// Failure injection and the counters of things a correct kernel image never
// does.
#include <atomic>

#include "engine_internal.h"

namespace {

// Both countdowns use -1 for disarmed: armed has one per fail point, while nth runs over calls to
// all points together. The mutex guards every field.
struct FailState {
  std::mutex mutex;
  LONG armed[ENG_FAIL_POINT_COUNT];
  LONG nth = -1;
  ULONG calls[ENG_FAIL_POINT_COUNT] = {};
  ULONG allCalls = 0;
  FailState() {
    for (LONG &a : armed)
      a = -1;
  }
};

// Built on first use, so it is ready even for a call made during static initialisation.
FailState &failState() {
  static FailState state;
  return state;
}

// Atomic and outside FailState, so counting takes no lock.
std::atomic<ULONG> violations{0};
std::atomic<ULONG> badFrees{0};

} // namespace

namespace eng {

// Counts the call, then steps both countdowns; either one reaching its turn makes the call fail. A
// countdown at 0 fails this call and drops to -1, so each arming fails just one call.
bool failHere(EngFailPoint point) {
  FailState &s = failState();
  std::lock_guard<std::mutex> guard(s.mutex);
  ++s.calls[point];
  ++s.allCalls;
  bool fail = false;
  if (s.nth >= 0) {
    if (s.nth == 0)
      fail = true;
    --s.nth;
  }
  if (s.armed[point] >= 0) {
    if (s.armed[point] == 0)
      fail = true;
    --s.armed[point];
  }
  return fail;
}

void countViolation() { ++violations; }
void countBadFree() { ++badFrees; }

} // namespace eng

// With calls 2, the next two calls at this point pass and the third fails; 0 fails the very next
// one, and a negative value disarms the point.
ENG_API void eng_failAfter(ULONG point, LONG calls) {
  if (point >= ENG_FAIL_POINT_COUNT)
    return;
  FailState &s = failState();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.armed[point] = calls < 0 ? -1 : calls;
}

ENG_API void eng_failNthCall(LONG n) {
  FailState &s = failState();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.nth = n < 0 ? -1 : n;
}

ENG_API void eng_disarmFailures(void) {
  FailState &s = failState();
  std::lock_guard<std::mutex> guard(s.mutex);
  s.nth = -1;
  for (LONG &a : s.armed)
    a = -1;
}

// A point outside the range is no error: it asks for the total over all points.
ENG_API ULONG eng_serviceCalls(ULONG point) {
  FailState &s = failState();
  std::lock_guard<std::mutex> guard(s.mutex);
  if (point >= ENG_FAIL_POINT_COUNT)
    return s.allCalls;
  return s.calls[point];
}

ENG_API ULONG eng_secureViolations(void) { return violations.load(); }
ENG_API ULONG eng_badFrees(void) { return badFrees.load(); }

// Armed failures stay armed; eng_disarmFailures clears those.
ENG_API void eng_resetCounters(void) {
  violations = 0;
  badFrees = 0;
  FailState &s = failState();
  std::lock_guard<std::mutex> guard(s.mutex);
  for (ULONG &c : s.calls)
    c = 0;
  s.allCalls = 0;
}

ENG_API ULONG eng_liveObjects(ULONG kind) {
  switch (kind) {
  case ENG_OBJ_POOL: return eng::poolBlockCount();
  case ENG_OBJ_SURFACE: return eng::surfaceCount(false);
  case ENG_OBJ_LOCKED_SURFACE: return eng::surfaceCount(true);
  case ENG_OBJ_PALETTE: return eng::paletteCount();
  case ENG_OBJ_SEMAPHORE: return eng::semaphoreCount();
  case ENG_OBJ_DRIVEROBJ: return eng::driverObjectCount();
  case ENG_OBJ_WNDOBJ: return eng::windowObjectCount();
  case ENG_OBJ_IMAGE: return eng::imageCount();
  case ENG_OBJ_SECURE: return eng::securedRangeCount();
  default: return 0;
  }
}
