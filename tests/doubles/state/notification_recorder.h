// Records what the GL state setters tell the vertex pipeline and the device
// module, in order, in one log: vtPcm_stateChanged and
// vtPcm_colorMaterialChanged (wrapped at link time with
// --wrap of their linker names, _Z18vtPcm_stateChangedj and
// _Z26vtPcm_colorMaterialChangedj; the real
// entries still run) and every procedure slot of a DsmPublicContext the
// recorder fills.
#pragma once

#include "dsm_public_context.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace notification_recorder {

// Restored: vtPcm_currentValuesRestored (arg 1) or vtPcm_materialsRestored
// (arg 2), recorded by programs that wrap those entries too.
enum class To { Pipeline, ColorMaterial, Device, Restored };

struct Notification {
  To to;
  int32_t slot;  // device slot number; 0 for the pipeline
  uint64_t arg;  // the first argument (id, kind, flags), 0 when none
  bool operator==(const Notification &) const = default;
};
void PrintTo(const Notification &n, std::ostream *out);

inline Notification pipeline(uint32_t id) { return {To::Pipeline, 0, id}; }
inline Notification colorMaterial(uint32_t id) { return {To::ColorMaterial, 0, id}; }
inline Notification device(int32_t slot, uint64_t arg = 0) { return {To::Device, slot, arg}; }
inline Notification restored(uint64_t which) { return {To::Restored, 0, which}; }

const std::vector<Notification> &log();
void clear();
// Appends n, for the wrappers of a program of its own.
void record(const Notification &n);

// Every procedure slot of dsm records its call (and answers 0).
void fillDeviceSlots(DsmPublicContext *dsm);

} // namespace notification_recorder
