// Global memory blocks and storage media: plain heap blocks, counted so that
// tests can see a medium released.
#include "com/com.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> liveBlocks{0};
}

COM_API HANDLE GlobalAlloc(UINT, size_t bytes) {
  void *block = std::calloc(1, bytes ? bytes : 1);
  if (block)
    ++liveBlocks;
  return block;
}

COM_API HANDLE GlobalFree(HANDLE block) {
  if (block) {
    std::free(block);
    --liveBlocks;
  }
  return nullptr;
}

COM_API void ReleaseStgMedium(STGMEDIUM *medium) {
  if (!medium)
    return;
  if (medium->pUnkForRelease)
    medium->pUnkForRelease->Release();
  else if (medium->tymed == TYMED_HGLOBAL)
    GlobalFree(medium->hGlobal);
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

COM_API int com_liveGlobalBlocks(void) { return liveBlocks.load(); }
