// The recording pipeline entries and device slots.
#include "doubles/state/notification_recorder.h"

#include <bit>
#include <string>
#include <type_traits>

// The linker's names of the wrapped entries (their mangled names).
extern "C" {
// Follows the linker's --wrap naming: calls to the entry land in the __wrap_ function, and __real_
// reaches the entry itself.
void __real__Z18vtPcm_stateChangedj(uint32_t id);
void __real__Z26vtPcm_colorMaterialChangedj(uint32_t id);
void __wrap__Z18vtPcm_stateChangedj(uint32_t id);
void __wrap__Z26vtPcm_colorMaterialChangedj(uint32_t id);
}

namespace notification_recorder {
namespace {

// One list for pipeline entries and device slots alike, so their relative order can be checked.
std::vector<Notification> entries;

// Floats are kept by their bits, so 1.0f becomes 0x3F800000; a negative integer is sign-extended
// to 64 bits.
template <typename T> uint64_t word(T value) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(value);
  else if constexpr (std::is_same_v<T, float>) return std::bit_cast<uint32_t>(value);
  else return uint64_t(value);
}

template <int Slot, typename Fn> struct Recorder;
template <int Slot, typename R, typename... A> struct Recorder<Slot, R (*)(A...)> {
  static R call(A... args) {
    uint64_t first = 0;
    // Only the first argument is kept; a slot without arguments logs 0.
    if constexpr (sizeof...(A) > 0) first = firstWord(args...);
    entries.push_back(device(Slot, first));
    return R();
  }
  template <typename T, typename... Rest> static uint64_t firstWord(T value, Rest...) { return word(value); }
};

} // namespace

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. A device
// entry shows its slot first, as in device(98, 0); the others show only the argument, as in
// pipeline(5).
void PrintTo(const Notification &n, std::ostream *out) {
  const char *to = n.to == To::Pipeline        ? "pipeline"
                   : n.to == To::ColorMaterial ? "colorMaterial"
                   : n.to == To::Restored      ? "restored"
                                               : "device";
  *out << to << "(" << (n.to == To::Device ? std::to_string(n.slot) + ", " : std::string()) << n.arg << ")";
}

const std::vector<Notification> &log() { return entries; }
void clear() { entries.clear(); }
// Lets other code put its own marks in the same sequence; Restored entries have no recorder here
// and can come in this way.
void record(const Notification &n) { entries.push_back(n); }

// Overwrites the procedure slots of dsm and leaves its data words alone.
void fillDeviceSlots(DsmPublicContext *dsm) {
#define RECORD_SLOT(slot, name, ret, params, preset) dsm->name = &Recorder<slot, DsmFn_##name>::call;
  DSM_PROCEDURE_SLOTS(RECORD_SLOT)
#undef RECORD_SLOT
}

} // namespace notification_recorder

void __wrap__Z18vtPcm_stateChangedj(uint32_t id) {
  // Logged before the real entry runs, so device calls made inside it appear after this
  // notification.
  notification_recorder::entries.push_back(notification_recorder::pipeline(id));
  __real__Z18vtPcm_stateChangedj(id);
}

void __wrap__Z26vtPcm_colorMaterialChangedj(uint32_t id) {
  notification_recorder::entries.push_back(notification_recorder::colorMaterial(id));
  // The real entry still runs, so the pipeline's state changes as it would without the recorder.
  __real__Z26vtPcm_colorMaterialChangedj(id);
}
