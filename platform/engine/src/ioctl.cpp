// Device I/O control: a miniport handle names the miniport the engine opened
// (or a test gave); the call goes straight to it, method-buffered.
#include "engine_internal.h"

namespace {

// A function-local static, so the table is built on first use and does not depend on the start-up
// order of other files.
eng::HandleTable<EngMiniport> &miniports() {
  static eng::HandleTable<EngMiniport> table;
  return table;
}

} // namespace

// The table owns a copy of the struct, so the caller's may go away afterwards, but the context
// pointer is copied as a pointer only. A miniport without an ioctl function is refused here
// because EngDeviceIoControl calls it unchecked.
ENG_API HANDLE eng_openMiniport(const EngMiniport *miniport) {
  if (!miniport || !miniport->ioctl)
    return nullptr;
  return eng::makeHandle<HANDLE>(miniports().add(new EngMiniport(*miniport)));
}

ENG_API void eng_closeMiniport(HANDLE handle) { delete miniports().remove(eng::handleValue(handle)); }

ENG_API DWORD EngDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                 LPVOID lpOutBuffer, DWORD nOutBufferSize, DWORD *lpBytesReturned) {
  DWORD returned = 0;
  // Cleared first, so that each early return below reports zero bytes.
  if (lpBytesReturned)
    *lpBytesReturned = 0;
  EngMiniport *miniport = miniports().find(eng::handleValue(hDevice));
  if (!miniport)
    return ENG_ERROR_INVALID_HANDLE;
  // A null buffer is accepted only together with a length of zero.
  if ((!lpInBuffer && nInBufferSize) || (!lpOutBuffer && nOutBufferSize))
    return ENG_ERROR_INVALID_PARAMETER;
  if (eng::failHere(ENG_FAIL_DEVICE_IO_CONTROL))
    return ENG_ERROR_INVALID_PARAMETER;
  DWORD result = miniport->ioctl(miniport->context, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                 nOutBufferSize, &returned);
  if (lpBytesReturned)
    *lpBytesReturned = returned;
  return result;
}
