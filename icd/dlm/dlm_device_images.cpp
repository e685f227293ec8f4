// Device images kept with a display list. Lookups take the store's lock:
// images are asked for only for primitives of hundreds of words, so one
// lock per primitive is small beside the copy it saves. An image is never
// changed or freed while its list lives, so a pointer handed out stays good
// without the lock.
#include "dlm/dlm_device_image_store.h"

#include "dlm_device_images.h"
#include "dlm_list.h"
#include "glob/glob_heap.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>

struct DlmDeviceImages {
  // One image per data and key: a device whose key changes (its packets go
  // to another address) keeps one more, and the keys a device can use are
  // few, so the store stays small.
  struct Place {
    const void *data;
    uint32_t key;
    bool operator==(const Place &) const = default;
  };
  struct PlaceHash {
    size_t operator()(const Place &p) const {
      return std::hash<const void *>()(p.data) ^ (size_t(p.key) * 0x9E3779B97F4A7C15ull);
    }
  };
  struct Image {
    uint32_t count;
    uint32_t *words; // the client driver's heap
  };
  std::mutex lock;
  std::unordered_map<Place, Image, PlaceHash> images;
};

namespace {

DisplayList *listOf(void *list) { return static_cast<DisplayList *>(list); }

// The list's store, made on first use; null when it cannot be allocated.
DlmDeviceImages *storeOf(DisplayList *list) {
  DlmDeviceImages *store = list->deviceImages.load(std::memory_order_acquire);
  if (store) return store;
  auto *made = new (std::nothrow) DlmDeviceImages;
  if (!made) return nullptr;
  if (list->deviceImages.compare_exchange_strong(store, made, std::memory_order_acq_rel)) return made;
  delete made; // another thread made it first
  return store;
}

} // namespace

void dlmFreeDeviceImages(DlmDeviceImages *images) {
  if (!images) return;
  for (auto &[place, image] : images->images) vtGlob_heap.free(image.words);
  delete images;
}

const uint32_t *vtDlm_deviceImage(void *list, const void *data, uint32_t key, uint32_t *count) {
  if (!list) return nullptr;
  DlmDeviceImages *store = listOf(list)->deviceImages.load(std::memory_order_acquire);
  if (!store) return nullptr;
  const std::lock_guard<std::mutex> hold(store->lock);
  const auto found = store->images.find({data, key});
  if (found == store->images.end()) return nullptr;
  if (count) *count = found->second.count;
  return found->second.words;
}

const uint32_t *vtDlm_keepDeviceImage(void *list, const void *data, uint32_t key, const uint32_t *words,
                                      uint32_t count) {
  if (!list || !words || count == 0) return nullptr;
  DlmDeviceImages *store = storeOf(listOf(list));
  if (!store) return nullptr;
  const std::lock_guard<std::mutex> hold(store->lock);
  if (const auto found = store->images.find({data, key}); found != store->images.end())
    return found->second.count == count ? found->second.words : nullptr;
  auto *copy = static_cast<uint32_t *>(vtGlob_heap.alloc(size_t(count) * 4));
  if (!copy) return nullptr;
  std::memcpy(copy, words, size_t(count) * 4);
  try {
    store->images.emplace(DlmDeviceImages::Place{data, key}, DlmDeviceImages::Image{count, copy});
  } catch (const std::bad_alloc &) {
    vtGlob_heap.free(copy);
    return nullptr;
  }
  return copy;
}
