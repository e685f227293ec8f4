// The memory of the kernel-side images: every loaded segment (code,
// read-only data, data, bss) of each image the engine loaded, of the
// default miniport and of the engine itself is kernel memory, so that no
// client range can name a driver's globals.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "engine_internal.h"

namespace {

struct Segment {
  uintptr_t first, end; // [first, end)
};

// Per loaded image its segments and how many loads hold it (dlopen answers
// the same handle for a library loaded twice).
struct LoadedImage {
  const void *module;
  int loads;
  std::vector<Segment> segments;
};

struct ImageMemory {
  std::mutex mutex;
  std::vector<LoadedImage> images; // the engine's own first, module null
  bool engineAdded = false;
};

ImageMemory &imageMemory() {
  static ImageMemory memory;
  return memory;
}

// What dl_iterate_phdr looks for: the object loaded at bias `base` named
// `name`, or (name null) the object one of whose segments holds `inside`.
struct Search {
  uintptr_t base;
  const char *name;
  uintptr_t inside;
  std::vector<Segment> found;
};

int collectSegments(struct dl_phdr_info *info, size_t, void *data) {
  Search &s = *static_cast<Search *>(data);
  std::vector<Segment> segments;
  bool match = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || p.p_memsz == 0)
      continue;
    const uintptr_t first = info->dlpi_addr + p.p_vaddr;
    const uintptr_t end = first + p.p_memsz;
    segments.push_back({first, end});
    if (!s.name && s.inside >= first && s.inside < end)
      match = true;
  }
  if (s.name)
    match = info->dlpi_addr == s.base && info->dlpi_name && std::strcmp(info->dlpi_name, s.name) == 0;
  if (!match)
    return 0;
  s.found = std::move(segments);
  return 1;
}

void addImage(ImageMemory &m, const void *module, Search &search) {
  dl_iterate_phdr(collectSegments, &search);
  m.images.push_back({module, 1, std::move(search.found)});
}

// The engine's own image, added once.
void addEngineImage(ImageMemory &m) {
  if (m.engineAdded)
    return;
  m.engineAdded = true;
  Search search{0, nullptr, reinterpret_cast<uintptr_t>(&imageMemory), {}};
  addImage(m, nullptr, search);
}

} // namespace

namespace eng {

void addImageMemory(void *module) {
  struct link_map *map = nullptr;
  if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map)
    return;
  ImageMemory &m = imageMemory();
  std::lock_guard<std::mutex> guard(m.mutex);
  addEngineImage(m);
  for (LoadedImage &image : m.images)
    if (image.module == module) {
      ++image.loads;
      return;
    }
  Search search{uintptr_t(map->l_addr), map->l_name ? map->l_name : "", 0, {}};
  addImage(m, module, search);
}

void removeImageMemory(void *module) {
  if (!module)
    return;
  ImageMemory &m = imageMemory();
  std::lock_guard<std::mutex> guard(m.mutex);
  for (auto it = m.images.begin(); it != m.images.end(); ++it)
    if (it->module == module) {
      if (--it->loads == 0)
        m.images.erase(it);
      return;
    }
}

bool inImageMemory(uintptr_t first, uintptr_t end) {
  ImageMemory &m = imageMemory();
  std::lock_guard<std::mutex> guard(m.mutex);
  addEngineImage(m);
  for (const LoadedImage &image : m.images)
    for (const Segment &segment : image.segments)
      if (first < segment.end && end > segment.first)
        return true;
  return false;
}

} // namespace eng
