// Client ranges as the address sanitizer sees them. The guarded copies are
// assembly the sanitizer never instruments, and every simulated process
// shares one address space with the sanitizer's own bookkeeping, so under
// the sanitizer two things are checked here that it would otherwise miss:
//  - a range in its shadow memory is nobody's client memory (a real process
//    has no such pages): it is refused like an unmapped one, or a record
//    naming made-up addresses would rewrite what the sanitizer knows of the
//    heap of every process;
//  - a copy touching heap bytes the sanitizer holds poisoned (a freed block,
//    a red zone) is reported as the sanitizer reports any such access. Only
//    the bytes the copy reaches count: it stops at the first page it faults
//    on, and whatever lies beyond that page is no access of the copy.
// Without the sanitizer both are nothing.
#include "engine_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace eng {

#if defined(__SANITIZE_ADDRESS__)

namespace {

// The highest user address of this processor's 47-bit address space.
constexpr uintptr_t kUserSpaceEnd = uintptr_t(1) << 47;

struct Shadow {
  uintptr_t begin, end;
};

// The shadow of the whole user space, the gap in its middle included.
Shadow shadow() {
  static const Shadow s = [] {
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    return Shadow{offset, (kUserSpaceEnd >> scale) + offset};
  }();
  return s;
}

} // namespace

bool inSanitizerMemory(uintptr_t begin, uintptr_t end) {
  const Shadow s = shadow();
  return begin < s.end && end > s.begin;
}

void checkClientAccess(uintptr_t begin, size_t size, bool write) {
  // Past the user space the copy faults and is refused; the sanitizer knows
  // nothing of those addresses. (A range in its shadow never gets here.)
  if (begin >= kUserSpaceEnd)
    return;
  const size_t reached = clientBytesReached(begin, std::min<size_t>(size, kUserSpaceEnd - begin), write);
  if (reached == 0)
    return;
  if (void *bad = __asan_region_is_poisoned(reinterpret_cast<void *>(begin), reached))
    __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                        write, reached);
}

#else

bool inSanitizerMemory(uintptr_t, uintptr_t) { return false; }
void checkClientAccess(uintptr_t, size_t, bool) {}

#endif

} // namespace eng
