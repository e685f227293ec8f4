/*
 * Fills a DsmPublicContext with functions that write into a Device. The slots carry no pointer to
 * that Device, so the recorders find it through active, which is per thread: install only fills
 * the slots, and activate must run on the thread that draws. With no active device, calls leave no
 * trace and still answer 0.
 */
#include "doubles/pipeline/recording_device.h"

#include <utility>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace recording_device {
namespace {

thread_local Device *active = nullptr;

void record(const char *name) {
  if (active) active->calls.emplace_back(name);
}

// One recorder per procedure slot, answering 0.
#define RECORDER(slot, name, ret, params, preset) \
  ret record_##name params {                      \
    record(#name);                                \
    return ret();                                 \
  }
DSM_PROCEDURE_SLOTS(RECORDER)
#undef RECORDER

void recordValidation(uint32_t primitiveClass, uint32_t *vertexContent) {
  // Logged twice, by name in calls and with its arguments in validations; a null content pointer
  // is kept as 0.
  record("validateBeforeDraw");
  if (active) active->validations.push_back({primitiveClass, vertexContent ? *vertexContent : 0});
}

// A null list gives an empty copy, and an entry without a vertex keeps its index with a zeroed
// vertex.
std::vector<ListEntry> copyList(const PcmVertexPtrBlock *list, uint32_t count) {
  std::vector<ListEntry> copy;
  for (uint32_t k = 0; k < count && list; ++k)
    copy.push_back({list[k].index, list[k].vertex ? *list[k].vertex : PcmVertex{}});
  return copy;
}

// Slot tells apart draw functions that share one signature: front index 4 records 168 + 4 = 172,
// back index 4 records 178 + 4 = 182.
template <uint32_t Slot>
int32_t recordDraw(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims, PcmPrimHeader **cursor) {
  if (!active) return 0;
  Draw draw{Slot, copyList(vertices, numVertices), {}};
  // The headers are read through the caller's cursor without advancing it.
  for (uint32_t p = 0; p < numPrims && cursor && *cursor; ++p) {
    const PcmPrimHeader &header = (*cursor)[p];
    draw.primitives.push_back({header, copyList(header.vertices, header.numVertices)});
  }
  active->draws.push_back(std::move(draw));
  return 0;
}

template <uint32_t... I> void fillDraws(DsmPublicContext &slots, std::integer_sequence<uint32_t, I...>) {
  ((slots.drawFrontPrimitives[I] = &recordDraw<DSM_FIRST_DRAW_SLOT + I>), ...);
}

template <uint32_t... I> void fillBackDraws(DsmPublicContext &slots, std::integer_sequence<uint32_t, I...>) {
  ((slots.drawBackPrimitives[I] = &recordDraw<DSM_FIRST_DRAW_SLOT + DSM_FRONT_DRAW_SLOTS + I>), ...);
}

} // namespace

void install(Device &device, uint32_t capabilities, uint32_t capabilitiesExtra) {
  DsmPublicContext &slots = device.slots;
  slots.capabilities = capabilities;
  slots.capabilitiesExtra = capabilitiesExtra;
// The slots with recorders of their own are assigned after this fill, so that it cannot replace
// them.
#define FILL(slot, name, ret, params, preset) slots.name = &record_##name;
  DSM_PROCEDURE_SLOTS(FILL)
#undef FILL
  slots.validateBeforeDraw = &recordValidation;
  fillDraws(slots, std::make_integer_sequence<uint32_t, DSM_FRONT_DRAW_SLOTS>{});
  fillBackDraws(slots, std::make_integer_sequence<uint32_t, DSM_BACK_DRAW_SLOTS>{});
}

void activate(Device *device) { active = device; }

} // namespace recording_device
