/*
 * Takes one snapshot of the resource counts under the engine lock, and prints finished snapshots
 * side by side. Most figures are read from a counter, but the hardware ids are measured by using
 * up the board service's free ids and giving them back, so the reading briefly changes what it
 * measures. Printing needs neither the lock nor a device.
 */
#include "stack_counts.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "boardsvc/boardsvc.h"
#include "drv_board.h"
#include "engine/boot.h"
#include "engine/eng.h"
#include "registry/registry.h"

namespace {

// Takes every free id from the board service and gives it back.
uint64_t freeHardwareIds(const DrvBoardService &service) {
  std::vector<uint32_t> taken;
  uint32_t type = DRV_CONTEXT_TYPE_OPENGL, id = 0;
  // The size test ends the loop even if the service never refuses.
  while (taken.size() <= BOARDSVC_MAX_CONTEXT_IDS && service.allocateContextId(service.idCookie, &type, &id) == 0)
    taken.push_back(id);
  // Ids go back only after the loop; freed inside it, the same id could be handed out again and
  // again.
  for (uint32_t t : taken) service.freeContextId(service.idCookie, t);
  return taken.size();
}

// The kernel module's count of its texture objects, by process.
typedef uint32_t (*TextureCountsFn)(uint32_t *processIds, uint32_t *counts, uint32_t capacity);
constexpr uint32_t kMostCountedProcesses = 64;

void readTextureObjects(const DrvBoardRecord &record, StackCounts *c) {
  auto counts = record.openGLImage ? reinterpret_cast<TextureCountsFn>(
                                         EngFindImageProcAddress(record.openGLImage, "vtKdsm_textureObjectCounts"))
                                   : nullptr;
  if (!counts) return;
  uint32_t ids[kMostCountedProcesses], objects[kMostCountedProcesses];
  // The answer is cut to the capacity, so a larger number cannot send the loop past the two
  // arrays.
  const uint32_t n = std::min(counts(ids, objects, kMostCountedProcesses), kMostCountedProcesses);
  for (uint32_t i = 0; i < n; ++i) {
    c->texturesByProcess[ids[i]] = objects[i];
    c->textureObjects += objects[i];
  }
}

} // namespace

StackCounts demo_stackCounts() {
  StackCounts c;
  const EngDevice *device = eng_device();
  if (!device) return c;
  eng_lock();
  const DrvPdev *pdev = reinterpret_cast<const DrvPdev *>(device->dhpdev);
  const DrvModulePrivate &m = *pdev->boardRecord->block.modulePrivate;
  c.kernelContexts = m.kernelContextCount;
  c.kernelWindows = m.windowCount;
  // With 3 ids held by contexts the service can hand out the maximum less 3, and the subtraction
  // gives 3.
  if (m.service.allocateContextId) c.hardwareIds = BOARDSVC_MAX_CONTEXT_IDS - freeHardwareIds(m.service);
  // Adds the flag bytes themselves, so a slot in use has to hold exactly 1.
  for (uint8_t used : m.windowIdInUse) c.windowIds += used;
  c.windowObjects = eng_liveObjects(ENG_OBJ_WNDOBJ);
  c.driverObjects = eng_liveObjects(ENG_OBJ_DRIVEROBJ);
  c.poolBlocks = eng_liveObjects(ENG_OBJ_POOL);
  c.poolBytes = eng_poolBytesInUse();
  c.dmaBuffers = vtUtils_liveBuffers();
  c.registryKeys = uint64_t(reg_openKeyCount());
  readTextureObjects(*pdev->boardRecord, &c);
  eng_unlock();
  return c;
}

void demo_printCounts(FILE *out, const char *const *titles, const StackCounts *const *columns, int count) {
  std::fprintf(out, "  %-34s", "");
  for (int i = 0; i < count; ++i) std::fprintf(out, " %14s", titles[i]);
  std::fputc('\n', out);
// The name picks the field, so a row added to DEMO_STACK_COUNTS gets its field and its printed
// line together.
#define DEMO_PRINT_ROW(name, label)                                                                                  \
  std::fprintf(out, "  %-34s", label);                                                                               \
  for (int i = 0; i < count; ++i) std::fprintf(out, " %14llu", (unsigned long long)columns[i]->name);              \
  std::fputc('\n', out);
  DEMO_STACK_COUNTS(DEMO_PRINT_ROW)
#undef DEMO_PRINT_ROW
  std::set<uint32_t> owners;
  // The union over the columns gives one row a process, in ascending id order.
  for (int i = 0; i < count; ++i)
    for (const auto &[pid, objects] : columns[i]->texturesByProcess) owners.insert(pid);
  for (uint32_t pid : owners) {
    const std::string label = "  texture objects of process " + std::to_string(pid);
    std::fprintf(out, "  %-34s", label.c_str());
    for (int i = 0; i < count; ++i) {
      // A process missing from this column prints 0.
      const auto found = columns[i]->texturesByProcess.find(pid);
      std::fprintf(out, " %14llu",
                   (unsigned long long)(found == columns[i]->texturesByProcess.end() ? 0 : found->second));
    }
    std::fputc('\n', out);
  }
}
