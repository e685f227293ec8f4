// Secured client memory and its checked accessors.
#include "engine_internal.h"

namespace {

struct Secured {
  uintptr_t base;
  size_t length;
  ULONG access;
};

eng::HandleTable<Secured> &secured() {
  static eng::HandleTable<Secured> table;
  return table;
}

// The secured range behind h when [address, address + cb) lies inside it with
// the access asked for; counts a violation otherwise.
const Secured *checkedRange(HANDLE h, const void *address, ULONG cb, ULONG access) {
  const Secured *s = secured().find(eng::handleValue(h));
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (!s || !address || (s->access & access) != access || a < s->base || a - s->base > s->length ||
      cb > s->length - (a - s->base)) {
    eng::countViolation();
    return nullptr;
  }
  return s;
}

} // namespace

namespace eng {
ULONG securedRangeCount() { return static_cast<ULONG>(secured().size()); }
} // namespace eng

ENG_API HANDLE EngSecureMemAccess(PVOID Address, ULONG Length, ULONG access) {
  if (eng::failHere(ENG_FAIL_SECURE_MEM))
    return nullptr;
  uintptr_t a = reinterpret_cast<uintptr_t>(Address);
  if (!Address || Length == 0 || a + Length < a || access == 0 ||
      (access & ~(ENG_SECURE_READ | ENG_SECURE_WRITE)))
    return nullptr;
  if (EngIsKernelMemory(Address, Length))
    return nullptr;
  if (!eng::rangeMapped(Address, Length, access))
    return nullptr;
  return eng::makeHandle<HANDLE>(secured().add(new Secured{a, Length, access}));
}

ENG_API HANDLE EngSecureMem(PVOID Address, ULONG Length) {
  return EngSecureMemAccess(Address, Length, ENG_SECURE_READ | ENG_SECURE_WRITE);
}

ENG_API HANDLE EngSecureMemForRead(PVOID Address, ULONG Length) {
  return EngSecureMemAccess(Address, Length, ENG_SECURE_READ);
}

ENG_API void EngUnsecureMem(HANDLE hSecure) {
  if (Secured *s = secured().remove(eng::handleValue(hSecure)))
    delete s;
  else
    eng::countBadFree();
}

// The copies are guarded: nothing here stops the client unmapping or
// re-protecting a secured range, and such a range then fails the copy
// instead of the process.
ENG_API BOOL EngSecureRead(HANDLE hSecure, const void *clientAddress, void *kernelDst, ULONG cb) {
  if (!checkedRange(hSecure, clientAddress, cb, ENG_SECURE_READ) || (!kernelDst && cb))
    return FALSE;
  return eng::copyFromClient(kernelDst, clientAddress, cb);
}

ENG_API BOOL EngSecureWrite(HANDLE hSecure, void *clientAddress, const void *kernelSrc, ULONG cb) {
  if (!checkedRange(hSecure, clientAddress, cb, ENG_SECURE_WRITE) || (!kernelSrc && cb))
    return FALSE;
  return eng::copyToClient(clientAddress, kernelSrc, cb);
}

ENG_API PVOID EngSecurePointer(HANDLE hSecure, const void *clientAddress, ULONG cb, ULONG access) {
  if (!checkedRange(hSecure, clientAddress, cb, access ? access : ENG_SECURE_READ))
    return nullptr;
  return const_cast<void *>(clientAddress);
}

ENG_API BOOL EngSecuredRange(HANDLE hSecure, PVOID *base, ULONG *length, ULONG *access) {
  const Secured *s = secured().find(eng::handleValue(hSecure));
  if (!s)
    return FALSE;
  if (base)
    *base = reinterpret_cast<PVOID>(s->base);
  if (length)
    *length = static_cast<ULONG>(s->length);
  if (access)
    *access = s->access;
  return TRUE;
}
