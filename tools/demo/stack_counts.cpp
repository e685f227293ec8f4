#include "stack_counts.h"

#include <vector>

#include "boardsvc/boardsvc.h"
#include "drv_board.h"
#include "engine/boot.h"
#include "registry/registry.h"

namespace {

// Takes every free id from the board service and gives it back.
uint64_t freeHardwareIds(const DrvBoardService &service) {
  std::vector<uint32_t> taken;
  uint32_t type = DRV_CONTEXT_TYPE_OPENGL, id = 0;
  while (taken.size() <= BOARDSVC_MAX_CONTEXT_IDS && service.allocateContextId(service.idCookie, &type, &id) == 0)
    taken.push_back(id);
  for (uint32_t t : taken) service.freeContextId(service.idCookie, t);
  return taken.size();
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
  if (m.service.allocateContextId) c.hardwareIds = BOARDSVC_MAX_CONTEXT_IDS - freeHardwareIds(m.service);
  for (uint8_t used : m.windowIdInUse) c.windowIds += used;
  c.windowObjects = eng_liveObjects(ENG_OBJ_WNDOBJ);
  c.driverObjects = eng_liveObjects(ENG_OBJ_DRIVEROBJ);
  c.poolBlocks = eng_liveObjects(ENG_OBJ_POOL);
  c.poolBytes = eng_poolBytesInUse();
  c.dmaBuffers = vtUtils_liveBuffers();
  c.registryKeys = uint64_t(reg_openKeyCount());
  eng_unlock();
  return c;
}

void demo_printCounts(FILE *out, const char *const *titles, const StackCounts *const *columns, int count) {
  std::fprintf(out, "  %-34s", "");
  for (int i = 0; i < count; ++i) std::fprintf(out, " %14s", titles[i]);
  std::fputc('\n', out);
#define DEMO_PRINT_ROW(name, label)                                                                                  \
  std::fprintf(out, "  %-34s", label);                                                                               \
  for (int i = 0; i < count; ++i) std::fprintf(out, " %14llu", (unsigned long long)columns[i]->name);              \
  std::fputc('\n', out);
  DEMO_STACK_COUNTS(DEMO_PRINT_ROW)
#undef DEMO_PRINT_ROW
}
