// Clip objects: the region behind each CLIPOBJ the engine made (in y-x
// bands), and its rectangle enumeration in the direction the driver asks
// for.
#include <algorithm>
#include <cstring>

#include "engine_internal.h"
#include "region.h"

namespace {

struct ClipRegistry {
  std::mutex mutex;
  std::unordered_map<const CLIPOBJ *, eng::ClipState *> states;
  ULONG uniq = 1;
};

ClipRegistry &registry() {
  static ClipRegistry r;
  return r;
}

eng::ClipState *stateOf(const CLIPOBJ *pco) {
  ClipRegistry &r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.states.find(pco);
  return it == r.states.end() ? nullptr : it->second;
}

// Enumeration state of clip objects the engine does not know (their bounds
// only), per thread.
thread_local eng::ClipState strayState;

} // namespace

namespace eng {

void registerClip(CLIPOBJ *pco, ClipState *state) {
  ClipRegistry &r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.states[pco] = state;
}

void unregisterClip(CLIPOBJ *pco) {
  ClipRegistry &r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.states.erase(pco);
}

void setClipRegion(CLIPOBJ *pco, ClipState *state, const std::vector<RECTL> &rects) {
  // Whatever the caller's rectangles, the object holds bands: the driver's
  // walk of an overlapping copy in one direction is right only over those.
  state->rects = regionBanded(rects);
  state->order.clear();
  state->cursor = 0;
  pco->rclBounds = regionBounds(state->rects);
  size_t n = state->rects.size();
  pco->iDComplexity = static_cast<BYTE>(n <= 1 ? DC_RECT : DC_COMPLEX);
  pco->iFComplexity = static_cast<BYTE>(n <= 1 ? FC_RECT : n <= 4 ? FC_RECT4 : FC_COMPLEX);
  pco->iMode = static_cast<BYTE>(TC_RECTANGLES);
  pco->fjOptions = 0;
  ClipRegistry &r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  pco->iUniq = r.uniq++;
}

std::vector<RECTL> clipRectangles(const CLIPOBJ *pco, const RECTL &limit) {
  std::vector<RECTL> out;
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    if (!rectEmpty(limit))
      out.push_back(limit);
    return out;
  }
  ClipState *state = pco->iDComplexity == DC_COMPLEX ? stateOf(pco) : nullptr;
  if (state)
    return regionIntersect(state->rects, limit);
  RECTL r = rectIntersect(pco->rclBounds, limit);
  if (!rectEmpty(r))
    out.push_back(r);
  return out;
}

} // namespace eng

ENG_API ULONG CLIPOBJ_cEnumStart(CLIPOBJ *pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  if (!pco)
    return 0;
  eng::ClipState *state = stateOf(pco);
  if (!state) {
    state = &strayState;
    state->rects.clear();
    if (!eng::rectEmpty(pco->rclBounds))
      state->rects.push_back(pco->rclBounds);
  }
  eng::Region source;
  if (pco->iDComplexity == DC_COMPLEX)
    source = state->rects;
  else if (!eng::rectEmpty(pco->rclBounds))
    source.push_back(pco->rclBounds);
  state->order = eng::regionOrdered(source, iDirection);
  state->cursor = 0;
  ULONG count = static_cast<ULONG>(state->order.size());
  return (cLimit && count > cLimit) ? 0xFFFFFFFFu : count;
}

ENG_API BOOL CLIPOBJ_bEnum(CLIPOBJ *pco, ULONG cj, ULONG *pv) {
  if (!pco)
    return FALSE;
  eng::ClipState *state = stateOf(pco);
  if (!state)
    state = &strayState;
  if (!pv || cj < sizeof(ULONG))
    return state->cursor < state->order.size();
  // The rectangles run past the record's one-element array: write them as
  // bytes at their offsets.
  auto *bytes = reinterpret_cast<unsigned char *>(pv);
  size_t room = cj >= offsetof(ENUMRECTS, arcl) ? (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL) : 0;
  size_t n = std::min(room, state->order.size() - state->cursor);
  if (n)
    std::memcpy(bytes + offsetof(ENUMRECTS, arcl), &state->order[state->cursor], n * sizeof(RECTL));
  ULONG c = static_cast<ULONG>(n);
  std::memcpy(bytes + offsetof(ENUMRECTS, c), &c, sizeof c);
  state->cursor += n;
  return state->cursor < state->order.size();
}
