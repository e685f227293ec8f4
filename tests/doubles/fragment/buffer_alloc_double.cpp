// The recording drawable-buffer allocator.
#include "doubles/fragment/buffer_alloc_double.h"

// Declarations are enough here, since both records are passed by pointer and never opened.
struct SumColorBufferRecord;
struct SumAncillaryRecord;

// C linkage keeps this name exactly as spelled, which the linker's --wrap needs to redirect calls
// to it.
extern "C" int32_t __wrap__Z27vtGlob_allocDrawableBuffersjjP20SumColorBufferRecordP18SumAncillaryRecord(
    uint32_t colorBits, uint32_t ancillaryBits, SumColorBufferRecord *, SumAncillaryRecord *);

namespace buffer_alloc_double {
namespace {
std::vector<Request> log;
bool failing = false;
} // namespace

const std::vector<Request> &requests() { return log; }
// Also ends failing, so a test that set it does not affect the next.
void reset() {
  log.clear();
  failing = false;
}
void setFailing(bool on) { failing = on; }

} // namespace buffer_alloc_double

extern "C" int32_t __wrap__Z27vtGlob_allocDrawableBuffersjjP20SumColorBufferRecordP18SumAncillaryRecord(
    uint32_t colorBits, uint32_t ancillaryBits, SumColorBufferRecord *, SumAncillaryRecord *) {
  // Logged before the answer is chosen, so failed requests appear too.
  buffer_alloc_double::log.push_back({colorBits, ancillaryBits});
  return buffer_alloc_double::failing ? -1 : 0;
}
