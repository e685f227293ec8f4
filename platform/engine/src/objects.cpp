// The objects the engine hands to drivers: clip objects, brushes, paths and
// strings (palette and translation objects live with the palettes), and the
// registry that recognises them.
#include <cstring>
#include <memory>

#include "engine_internal.h"
#include "region.h"

namespace {

// The deleter knows the real type behind the address, so eng_freeObject can release any kind
// through one void pointer.
struct Entry {
  eng::ObjectKind kind;
  void (*deleter)(void *);
};

// Keyed by address alone, so a pointer from a driver can be checked without reading what it points
// at.
struct Registry {
  std::mutex mutex;
  std::unordered_map<const void *, Entry> objects;
};

Registry &registry() {
  static Registry r;
  return r;
}

// The public part has to stay the first member, here and in the structs below: objects are
// registered by the address of the whole, looked up by the address of pub, and cast back from it.
struct Clip {
  CLIPOBJ pub;
  eng::ClipState state;
};

// The pattern and the translation are borrowed: deleteBrush frees the realization only, so both
// must outlive the brush's use.
struct Brush {
  BRUSHOBJ pub;
  SURFOBJ *pattern;
  XLATEOBJ *xlate;
  void *realization; // pool memory from BRUSHOBJ_pvAllocRbrush
};

// Subpaths refer to points by index, not by pointer, so they stay valid while the vector grows.
// The cursor is the next subpath to hand out.
struct Path {
  PATHOBJ pub;
  struct Subpath {
    size_t first, count;
    bool closed;
  };
  std::vector<POINTFIX> points;
  std::vector<Subpath> subpaths;
  size_t cursor = 0;
};

// pub.pgp points into glyphs, so that vector must not be resized once eng_createString has set it.
struct String {
  STROBJ pub;
  std::vector<GLYPHPOS> glyphs;
  // The string's own copies of the glyph definitions and bits.
  std::vector<std::unique_ptr<GLYPHDEF>> defs;
  std::vector<std::unique_ptr<uint8_t[]>> bits;
  size_t cursor = 0;
};

// A copy of a glyph's bits, padded so that a 32-bit read starting anywhere in
// its rows stays inside the copy (drivers read glyph rows as whole words).
GLYPHBITS *copyGlyphBits(const GLYPHBITS *glyph, std::vector<std::unique_ptr<uint8_t[]>> &store) {
  // Negative sizes count as zero, as they would otherwise turn into huge unsigned ones.
  size_t cx = glyph->sizlBitmap.cx > 0 ? size_t(glyph->sizlBitmap.cx) : 0;
  size_t cy = glyph->sizlBitmap.cy > 0 ? size_t(glyph->sizlBitmap.cy) : 0;
  size_t rows = (cx + 7) / 8 * cy;
  // At least 3 spare bytes follow the rows, and the total is a multiple of 4. With a header of 16
  // bytes and 10 bytes of rows: 16 + 10 + 6 = 32, so a 32-bit read at the last row byte, 25, ends
  // at 28.
  size_t bytes = (offsetof(GLYPHBITS, aj) + rows + 3 + 3) & ~size_t(3);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]());
  std::memcpy(copy.get(), glyph, offsetof(GLYPHBITS, aj));
  std::memcpy(copy.get() + offsetof(GLYPHBITS, aj), reinterpret_cast<const uint8_t *>(glyph) + offsetof(GLYPHBITS, aj),
              rows);
  auto *bits = reinterpret_cast<GLYPHBITS *>(copy.get());
  // Moving the owner into the store does not move the block, so bits stays valid.
  store.push_back(std::move(copy));
  return bits;
}

// Brushes whose pattern the driver realizes ask for a pattern realization.
constexpr ULONG kPatternHatch = 6;

} // namespace

namespace eng {

void registerObject(void *object, ObjectKind kind, void (*deleter)(void *)) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  r.objects[object] = Entry{kind, deleter};
}

// True only for a registered address of the right kind. The lock is gone on return, so the answer
// does not keep the object alive: the caller must not let it be freed while using it.
bool isObject(const void *object, ObjectKind kind) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.objects.find(object);
  return it != r.objects.end() && it->second.kind == kind;
}

// On a null or unknown brush *pxlo is left untouched, so callers should set it beforehand or test
// the result.
SURFOBJ *brushPattern(const BRUSHOBJ *pbo, XLATEOBJ **pxlo) {
  if (!pbo || !isObject(pbo, ObjectKind::Brush))
    return nullptr;
  auto *b = reinterpret_cast<const Brush *>(pbo);
  if (pxlo)
    *pxlo = b->xlate;
  return b->pattern;
}

} // namespace eng

// The entry is taken out under the lock and the deleter runs after it is released, so a deleter
// may take other locks or come back to the registry. A second free of the same address no longer
// finds an entry and is counted as a bad free; null is ignored.
ENG_API void eng_freeObject(void *object) {
  Entry entry;
  {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.objects.find(object);
    if (it == r.objects.end()) {
      if (object)
        eng::countBadFree();
      return;
    }
    entry = it->second;
    r.objects.erase(it);
  }
  entry.deleter(object);
}

// Rectangles win over bounds when both are given; with neither the clip is trivial and no region
// is set.
ENG_API CLIPOBJ *eng_createClip(const RECTL *rects, ULONG count, const RECTL *bounds) {
  auto *c = new Clip;
  std::memset(&c->pub, 0, sizeof c->pub);
  eng::registerClip(&c->pub, &c->state);
  if (rects && count) {
    eng::setClipRegion(&c->pub, &c->state, std::vector<RECTL>(rects, rects + count));
  } else if (bounds) {
    eng::setClipRegion(&c->pub, &c->state, std::vector<RECTL>{*bounds});
    // Set after setClipRegion so that the clip reports exactly the given bounds as a single
    // rectangle, whatever the call left there.
    c->pub.rclBounds = *bounds;
    c->pub.iDComplexity = static_cast<BYTE>(DC_RECT);
  } else {
    c->pub.iDComplexity = static_cast<BYTE>(DC_TRIVIAL);
    c->pub.iMode = static_cast<BYTE>(TC_RECTANGLES);
  }
  eng::registerObject(c, eng::ObjectKind::Clip, [](void *x) {
    auto *clip = static_cast<Clip *>(x);
    // The clip was registered with pointers into this object, so it has to be unregistered before
    // the memory goes.
    eng::unregisterClip(&clip->pub);
    delete clip;
  });
  return &c->pub;
}

static void deleteBrush(void *x) {
  auto *b = static_cast<Brush *>(x);
  EngFreeMem(b->realization);
  delete b;
}

ENG_API BRUSHOBJ *eng_createSolidBrush(ULONG color) {
  auto *b = new Brush{{color, nullptr, 0}, nullptr, nullptr, nullptr};
  eng::registerObject(b, eng::ObjectKind::Brush, deleteBrush);
  return &b->pub;
}

// The colour 0xFFFFFFFF marks a brush that is not solid, which tells a driver to ask for a
// realization.
ENG_API BRUSHOBJ *eng_createPatternBrush(SURFOBJ *psoPattern, XLATEOBJ *pxlo) {
  if (!psoPattern)
    return nullptr;
  auto *b = new Brush{{0xFFFFFFFFu, nullptr, 0}, psoPattern, pxlo, nullptr};
  eng::registerObject(b, eng::ObjectKind::Brush, deleteBrush);
  return &b->pub;
}

// Called by the driver from within its DrvRealizeBrush. The new memory is obtained before the old
// is freed, so a failed allocation leaves the earlier realization usable.
ENG_API PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj) {
  if (!pbo || !eng::isObject(pbo, eng::ObjectKind::Brush))
    return nullptr;
  auto *b = reinterpret_cast<Brush *>(pbo);
  void *memory = EngAllocMem(FL_ZERO_MEMORY, cj, 0x72627247u /* "Grbr" */);
  if (!memory)
    return nullptr;
  if (b->realization) {
    // The public pointer must not keep naming memory about to be freed. It gets the new address
    // only once BRUSHOBJ_pvGetRbrush has seen the driver succeed.
    if (pbo->pvRbrush == b->realization)
      pbo->pvRbrush = nullptr;
    EngFreeMem(b->realization);
  }
  b->realization = memory;
  return memory;
}

// Realizes the brush on first use and answers the stored pointer from then on. After a failure
// pvRbrush stays null, so the next call asks the driver again.
ENG_API PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo) {
  if (!pbo || !eng::isObject(pbo, eng::ObjectKind::Brush))
    return nullptr;
  if (pbo->pvRbrush)
    return pbo->pvRbrush;
  auto *b = reinterpret_cast<Brush *>(pbo);
  auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(eng::driverFunction(INDEX_DrvRealizeBrush));
  if (!b->pattern || !realize)
    return nullptr;
  // Both are needed: the driver has to report success and to have allocated its realization
  // through BRUSHOBJ_pvAllocRbrush.
  if (realize(pbo, eng::routeSurface(), b->pattern, nullptr, b->xlate, kPatternHatch) && b->realization)
    pbo->pvRbrush = b->realization;
  return pbo->pvRbrush;
}

// The points of all subpaths lie one after another. Counts of 4 and 3 give subpaths starting at 0
// and 4, and cCurves = 3 + 2 = 5; closing lines are not counted. A null closed array leaves every
// subpath open.
ENG_API PATHOBJ *eng_createPath(const POINTFIX *points, const ULONG *counts, const BOOL *closed, ULONG subpaths) {
  auto *p = new Path;
  p->pub = PATHOBJ{0, 0};
  size_t total = 0;
  for (ULONG i = 0; points && counts && i < subpaths; ++i) {
    p->subpaths.push_back(Path::Subpath{total, counts[i], closed && closed[i]});
    p->points.insert(p->points.end(), points + total, points + total + counts[i]);
    total += counts[i];
    p->pub.cCurves += counts[i] > 0 ? counts[i] - 1 : 0;
  }
  eng::registerObject(p, eng::ObjectKind::Path, [](void *x) { delete static_cast<Path *>(x); });
  return &p->pub;
}

ENG_API void PATHOBJ_vEnumStart(PATHOBJ *ppo) {
  if (ppo && eng::isObject(ppo, eng::ObjectKind::Path))
    reinterpret_cast<Path *>(ppo)->cursor = 0;
}

// Hands out one whole subpath per call and answers whether more remain. The last one therefore
// comes with FALSE, and callers must use the data before testing the result; a count of 0 is left
// when there is nothing.
ENG_API BOOL PATHOBJ_bEnum(PATHOBJ *ppo, PATHDATA *ppd) {
  if (!ppd)
    return FALSE;
  *ppd = PATHDATA{0, 0, nullptr};
  if (!ppo || !eng::isObject(ppo, eng::ObjectKind::Path))
    return FALSE;
  auto *p = reinterpret_cast<Path *>(ppo);
  if (p->cursor >= p->subpaths.size())
    return FALSE;
  const Path::Subpath &s = p->subpaths[p->cursor++];
  ppd->flags = PD_BEGINSUBPATH | PD_ENDSUBPATH | (s.closed ? PD_CLOSEFIGURE : 0);
  ppd->count = static_cast<ULONG>(s.count);
  // An empty subpath may start at the end of the points, where indexing would be out of range.
  ppd->pptfx = s.count ? &p->points[s.first] : nullptr;
  return p->cursor < p->subpaths.size();
}

ENG_API STROBJ *eng_createString(const GLYPHPOS *glyphs, ULONG count, const RECTL *background, ULONG charInc,
                                 FLONG flAccel) {
  auto *s = new String;
  std::memset(&s->pub, 0, sizeof s->pub);
  if (glyphs && count)
    s->glyphs.assign(glyphs, glyphs + count);
  // Taken by reference, so each pgdf is turned from the caller's definition to the string's own
  // copy; the caller may release its glyphs afterwards.
  for (GLYPHPOS &glyph : s->glyphs) {
    if (!glyph.pgdf)
      continue;
    auto def = std::make_unique<GLYPHDEF>();
    def->pgb = glyph.pgdf->pgb ? copyGlyphBits(glyph.pgdf->pgb, s->bits) : nullptr;
    glyph.pgdf = def.get();
    s->defs.push_back(std::move(def));
  }
  s->pub.cGlyphs = static_cast<ULONG>(s->glyphs.size());
  s->pub.flAccel = flAccel;
  s->pub.ulCharInc = charInc;
  if (background)
    s->pub.rclBkGround = *background;
  s->pub.pgp = s->glyphs.empty() ? nullptr : s->glyphs.data();
  eng::registerObject(s, eng::ObjectKind::String, [](void *x) { delete static_cast<String *>(x); });
  return &s->pub;
}

ENG_API void STROBJ_vEnumStart(STROBJ *pstro) {
  if (pstro && eng::isObject(pstro, eng::ObjectKind::String))
    reinterpret_cast<String *>(pstro)->cursor = 0;
}

// FALSE means that no further batch follows, not that this one is empty. Another call without
// STROBJ_vEnumStart gets a count of 0.
ENG_API BOOL STROBJ_bEnum(STROBJ *pstro, ULONG *pc, GLYPHPOS **ppgpos) {
  if (pc)
    *pc = 0;
  if (ppgpos)
    *ppgpos = nullptr;
  if (!pstro || !pc || !ppgpos || !eng::isObject(pstro, eng::ObjectKind::String))
    return FALSE;
  auto *s = reinterpret_cast<String *>(pstro);
  // Every glyph in one batch.
  *pc = static_cast<ULONG>(s->glyphs.size() - s->cursor);
  *ppgpos = *pc ? &s->glyphs[s->cursor] : nullptr;
  s->cursor = s->glyphs.size();
  return FALSE;
}
