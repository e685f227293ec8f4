// Property-sheet page handles: each holds a copy of the record it was made
// from, as the shell's sheet reads it.
#include "com/com.h"

#include <mutex>
#include <set>

// Keeps heap-allocated page handles in a set of live ones, so a handle is looked up there before
// it is dereferenced; one mutex guards all state.
struct HPROPSHEETPAGE__ {
  PROPSHEETPAGEA record;
};

namespace {
std::mutex lock;
std::set<HPROPSHEETPAGE> livePages;
int failuresLeft = 0;
} // namespace

COM_API HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA *record) {
  std::lock_guard<std::mutex> guard(lock);
  if (!record || record->dwSize < sizeof(PROPSHEETPAGEA))
    return nullptr;
  // A rejected record uses up no failure: with a count of 2, the next two valid calls return null.
  if (failuresLeft > 0) {
    --failuresLeft;
    return nullptr;
  }
  HPROPSHEETPAGE page = new (std::nothrow) HPROPSHEETPAGE__{*record};
  if (page)
    livePages.insert(page);
  return page;
}

COM_API BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  std::lock_guard<std::mutex> guard(lock);
  // Null or a handle missing from the set stops here, before the delete.
  if (!livePages.erase(page))
    return FALSE;
  delete page;
  return TRUE;
}

COM_API const PROPSHEETPAGEA *com_pageRecord(HPROPSHEETPAGE page) {
  std::lock_guard<std::mutex> guard(lock);
  // Points into the page itself, so it lasts only until DestroyPropertySheetPage.
  return livePages.count(page) ? &page->record : nullptr;
}

COM_API int com_livePageCount(void) {
  std::lock_guard<std::mutex> guard(lock);
  return int(livePages.size());
}

COM_API void com_failPageCreations(int count) {
  std::lock_guard<std::mutex> guard(lock);
  failuresLeft = count;
}
