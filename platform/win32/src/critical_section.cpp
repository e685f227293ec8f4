// Critical sections: a recursive mutex built in the record's own storage.
#include "win32/win32.h"

// Builds a std::recursive_mutex inside the caller's record, so InitializeCriticalSection must come
// before every other call and a thread must leave as often as it entered.
static_assert(sizeof(CRITICAL_SECTION) >= sizeof(std::recursive_mutex));

// The launder yields the mutex that placement new made in these bytes.
static std::recursive_mutex *mutexOf(CRITICAL_SECTION *cs) {
  return std::launder(reinterpret_cast<std::recursive_mutex *>(cs->storage));
}

WIN32_API void InitializeCriticalSection(CRITICAL_SECTION *cs) { new (cs->storage) std::recursive_mutex(); }

WIN32_API void DeleteCriticalSection(CRITICAL_SECTION *cs) { mutexOf(cs)->~recursive_mutex(); }

WIN32_API void EnterCriticalSection(CRITICAL_SECTION *cs) { mutexOf(cs)->lock(); }

WIN32_API BOOL TryEnterCriticalSection(CRITICAL_SECTION *cs) { return mutexOf(cs)->try_lock() ? TRUE : FALSE; }

WIN32_API void LeaveCriticalSection(CRITICAL_SECTION *cs) { mutexOf(cs)->unlock(); }
