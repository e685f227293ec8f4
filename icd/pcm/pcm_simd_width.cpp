// The lane width the stages take, chosen at the first batch.
#include "pcm_simd_width.h"

#include <atomic>

namespace {

// 0 until the first batch asks the processor; then 4 or 8. Threads that
// race to set it set the same value.
std::atomic<uint32_t> laneWidth{0};

} // namespace

uint32_t vtPcm_setLaneWidth(uint32_t width) {
  const uint32_t wide = vtPcm_hasEightLanes() ? 8 : 4;
  const uint32_t taken = width == 4 || width == 8 ? (width < wide ? width : wide) : wide;
  laneWidth.store(taken, std::memory_order_relaxed);
  return taken;
}

uint32_t vtPcm_laneWidth() {
  const uint32_t width = laneWidth.load(std::memory_order_relaxed);
  return width ? width : vtPcm_setLaneWidth(0);
}
