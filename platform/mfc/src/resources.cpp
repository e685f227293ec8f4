// Resource tables by module: what LoadIconA and the sheets look up.
#include "mfc/resources.h"

#include <map>
#include <mutex>

namespace {
// Finds icons, bitmaps and dialog templates by numeric id in tables registered per module. The map
// holds plain pointers, so a table must outlive its registration, and its images must outlive the
// handles made from them. Registering a module again replaces its table. The exported functions
// take the lock and the helpers below rely on that.
std::mutex lock;
std::map<HINSTANCE, const AfxResourceTable *> tables;

template <typename T> const T *findById(const T *items, size_t count, LPCSTR id) {
  // A pointer to a name matches nothing; only an id packed into the pointer value is looked up.
  if (!IS_INTRESOURCE(id))
    return nullptr;
  for (size_t i = 0; i < count; ++i)
    if (items[i].id == UINT(uintptr_t(id)))
      return &items[i];
  return nullptr;
}

// Call with lock held: std::mutex cannot be taken twice by one thread.
const AfxResourceTable *tableOf(HINSTANCE module) {
  auto it = tables.find(module);
  return it == tables.end() ? nullptr : it->second;
}
} // namespace

MFC_API void AfxRegisterResources(HINSTANCE module, const AfxResourceTable *table) {
  std::lock_guard<std::mutex> guard(lock);
  tables[module] = table;
}

MFC_API void AfxUnregisterResources(HINSTANCE module) {
  std::lock_guard<std::mutex> guard(lock);
  tables.erase(module);
}

MFC_API HICON LoadIconA(HINSTANCE module, LPCSTR id) {
  std::lock_guard<std::mutex> guard(lock);
  const AfxResourceTable *table = tableOf(module);
  if (!table)
    return nullptr;
  return reinterpret_cast<HICON>(const_cast<AfxImage *>(findById(table->icons, table->iconCount, id)));
}

MFC_API const AfxImage *AfxIconImage(HICON icon) { return reinterpret_cast<const AfxImage *>(icon); }

MFC_API const AfxImage *AfxFindBitmap(HINSTANCE module, LPCSTR id) {
  std::lock_guard<std::mutex> guard(lock);
  const AfxResourceTable *table = tableOf(module);
  return table ? findById(table->bitmaps, table->bitmapCount, id) : nullptr;
}

MFC_API const AfxDialogTemplate *AfxFindDialog(HINSTANCE module, LPCSTR id) {
  std::lock_guard<std::mutex> guard(lock);
  const AfxResourceTable *table = tableOf(module);
  return table ? findById(table->dialogs, table->dialogCount, id) : nullptr;
}
