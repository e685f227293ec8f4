// Texture names in use: disjoint ranges in ascending order of the names
// handed out and not yet deleted, and of the names a bind made an object for
// without their being handed out. glGenTextures takes the first gap that
// fits, or the names just below the first range; deleting names cuts them
// out again.
#include "alloc_tracker.h"
#include "ogl/ogl_textures.h"

namespace {

constexpr uint64_t kLastName = 0x7FFFFFFF;

// Only builds the node; the caller links it in. A null result has already raised GL_OUT_OF_MEMORY,
// so callers pass the failure on without setting an error themselves.
OglTextureNameRange *newRange(OglTextureNameRange *next, uint32_t first, uint32_t count) {
  auto *range = static_cast<OglTextureNameRange *>(vtGlob_alloc(sizeof(OglTextureNameRange), ALLOC_CLASS_PROCESS));
  if (!range) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return nullptr;
  }
  *range = {next, first, count};
  return range;
}

} // namespace

// False means that a range could not be allocated. When no run of n names is left up to kLastName,
// the result is true and names stays unwritten.
bool vtOgl_allocTextureNamesIn(OglTextureNamespace *ns, GLsizei n, GLuint *names) {
  const uint64_t want = uint64_t(n);
  OglTextureNameRange *range = ns->nameRanges;
  uint64_t start;
  if (!range) {
    if (want > kLastName) return true;
    if (!(ns->nameRanges = newRange(nullptr, 1, uint32_t(want)))) return false;
    start = 1;
  } else if (want < range->first) {
    // The strict test keeps name 0 out: with a first range at 10, a request for 3 lowers it to 7
    // and hands out 7 to 9, while a request for 10 goes on to the gaps.
    range->first -= uint32_t(want);
    range->count += uint32_t(want);
    start = range->first;
  } else {
    for (;;) {
      start = uint64_t(range->first) + range->count;
      const uint64_t end = start + want;
      if (end - 1 > kLastName) return true;
      OglTextureNameRange *next = range->next;
      if (!next || next->first > end) {
        range->count += uint32_t(want);
        break;
      }
      if (next->first == end) {
        // The gap is filled exactly, so both ranges become one. With (first, count) ranges (1, 3)
        // and (6, 2) and 2 names wanted, start is 4, end is 6 and (1, 7) remains.
        range->count += uint32_t(want) + next->count;
        range->next = next->next;
        vtGlob_free(next, ALLOC_CLASS_PROCESS);
        break;
      }
      range = next;
    }
  }
  for (uint64_t i = 0; i < want; ++i) names[i] = GLuint(start + i);
  return true;
}

bool vtOgl_reserveTextureNameIn(OglTextureNamespace *ns, uint32_t name) {
  // Allocation never reaches past the last name, so a name above it needs
  // no range.
  if (name == 0 || name > kLastName) return true;
  // After the loop, link is the place where a new node would be hooked in, and below is the last
  // range that starts at or before name.
  OglTextureNameRange **link = &ns->nameRanges;
  OglTextureNameRange *below = nullptr;
  while (*link && (*link)->first <= name) {
    below = *link;
    link = &below->next;
  }
  const uint64_t belowEnd = below ? uint64_t(below->first) + below->count : 0;
  if (below && belowEnd > name) return true; // handed out already
  OglTextureNameRange *above = *link;
  const bool joinsAbove = above && above->first == uint64_t(name) + 1;
  // Touching ranges are joined: reserving 5 between (1, 4) and (6, 2) leaves (1, 7). Only a name
  // that touches neither neighbour needs a new node.
  if (below && belowEnd == name) {
    ++below->count;
    if (joinsAbove) {
      below->count += above->count;
      below->next = above->next;
      vtGlob_free(above, ALLOC_CLASS_PROCESS);
    }
  } else if (joinsAbove) {
    --above->first;
    ++above->count;
  } else {
    OglTextureNameRange *range = newRange(above, name, 1);
    if (!range) return false;
    *link = range;
  }
  return true;
}

// The span may cross several ranges and gaps; names in it that are not in use are passed over. The
// 64-bit sums keep first + count from wrapping.
void vtOgl_freeTextureNamesIn(OglTextureNamespace *ns, uint32_t first, uint32_t count) {
  if (count == 0) return;
  uint64_t from = first;
  const uint64_t last = uint64_t(first) + count - 1;
  OglTextureNameRange **link = &ns->nameRanges;
  while (OglTextureNameRange *range = *link) {
    const uint64_t rangeFirst = range->first, rangeLast = rangeFirst + range->count - 1;
    if (rangeFirst > last) return;
    if (rangeLast < from) {
      link = &range->next;
      continue;
    }
    if (from < rangeFirst) from = rangeFirst;
    const uint64_t overlapEnd = last < rangeLast ? last : rangeLast;
    if (from == rangeFirst && overlapEnd == rangeLast) {
      *link = range->next;
      vtGlob_free(range, ALLOC_CLASS_PROCESS);
    } else if (from == rangeFirst) {
      range->first = uint32_t(overlapEnd + 1);
      range->count = uint32_t(rangeLast - overlapEnd);
      link = &range->next;
    } else if (overlapEnd == rangeLast) {
      range->count = uint32_t(from - rangeFirst);
      link = &range->next;
    } else {
      // Cutting out the middle takes a second node: freeing 4 to 6 from (1, 10) leaves (1, 3) and
      // (7, 4). It is allocated before range is shortened, so on failure the list is unchanged and
      // those names stay in use.
      OglTextureNameRange *tail = newRange(range->next, uint32_t(overlapEnd + 1), uint32_t(rangeLast - overlapEnd));
      if (!tail) return;
      range->count = uint32_t(from - rangeFirst);
      range->next = tail;
      link = &tail->next;
    }
    if (overlapEnd >= last) return;
    from = overlapEnd + 1;
  }
}

void vtOgl_freeTextureNames(uint32_t first, uint32_t count) {
  OglContext *ogl = vtOgl_currentState();
  if (ogl && ogl->textureNamespace) vtOgl_freeTextureNamesIn(ogl->textureNamespace, first, count);
}
