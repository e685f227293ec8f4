// Palettes, palette objects and translation objects.
#include <algorithm>
#include <vector>

#include "engine_internal.h"

namespace {

struct Palette {
  ULONG mode;
  std::vector<ULONG> colors; // indexed palettes only
  FLONG masks[3];
};

// Palettes are reached by handle value only, so a deleted one is not found instead of being
// followed as a stale pointer.
eng::HandleTable<Palette> &palettes() {
  static eng::HandleTable<Palette> table;
  return table;
}

// Holds the palette's handle value, not its address: once the palette is deleted,
// PALOBJ_cGetColors finds nothing and returns 0.
struct PaletteObject {
  PALOBJ pub;
  uint32_t palette;
};

// pub.pulXlate points into table, so the table must keep its size after creation.
struct Translation {
  XLATEOBJ pub;
  std::vector<ULONG> table;
};

// Indexed palettes larger than this are refused.
constexpr ULONG kMaxPaletteColors = 65536;

} // namespace

namespace eng {
ULONG paletteCount() { return static_cast<ULONG>(palettes().size()); }
} // namespace eng

ENG_API HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                  FLONG flBlue) {
  if (eng::failHere(ENG_FAIL_CREATE_PALETTE))
    return nullptr;
  // Allocated before the mode is checked, so each refusal below has to delete it; the table owns
  // it only after add.
  auto *p = new Palette{iMode, {}, {flRed, flGreen, flBlue}};
  switch (iMode) {
  case PAL_INDEXED:
    if (cColors == 0 || cColors > kMaxPaletteColors) {
      delete p;
      return nullptr;
    }
    // Without a colour array the entries stay 0.
    p->colors.assign(cColors, 0);
    if (pulColors)
      std::copy(pulColors, pulColors + cColors, p->colors.begin());
    break;
  // These modes keep no colour list, so PALOBJ_cGetColors returns 0 for them.
  case PAL_BITFIELDS:
  case PAL_RGB:
  case PAL_BGR:
    break;
  default:
    delete p;
    return nullptr;
  }
  return eng::makeHandle<HPALETTE>(palettes().add(p));
}

ENG_API BOOL EngDeletePalette(HPALETTE hpal) {
  Palette *p = palettes().remove(eng::handleValue(hpal));
  if (!p) {
    // Every handle that is not found counts as a bad free; there is no exception for null as in
    // eng_freeObject.
    eng::countBadFree();
    return FALSE;
  }
  delete p;
  return TRUE;
}

ENG_API PALOBJ *eng_createPalobj(HPALETTE hpal) {
  if (!palettes().find(eng::handleValue(hpal)))
    return nullptr;
  auto *o = new PaletteObject{{0}, eng::handleValue(hpal)};
  eng::registerObject(o, eng::ObjectKind::Palobj, [](void *x) { delete static_cast<PaletteObject *>(x); });
  return &o->pub;
}

ENG_API ULONG PALOBJ_cGetColors(PALOBJ *ppalo, ULONG iStart, ULONG cColors, ULONG *pulColors) {
  if (!ppalo || !pulColors || !eng::isObject(ppalo, eng::ObjectKind::Palobj))
    return 0;
  Palette *p = palettes().find(reinterpret_cast<PaletteObject *>(ppalo)->palette);
  if (!p || iStart >= p->colors.size())
    return 0;
  // Cut to what is left: 16 colours, start 10, 20 asked gives 6. The check of iStart above keeps
  // the subtraction from wrapping.
  ULONG n = std::min<ULONG>(cColors, static_cast<ULONG>(p->colors.size()) - iStart);
  std::copy(p->colors.begin() + iStart, p->colors.begin() + iStart + n, pulColors);
  return n;
}

// Without a vector the translation is trivial and XLATEOBJ_iXlate returns colours unchanged. The
// vector is copied, so the caller keeps its own.
ENG_API XLATEOBJ *eng_createXlate(const ULONG *vector, ULONG count, ULONG srcType, ULONG dstType) {
  auto *t = new Translation;
  t->pub = XLATEOBJ{0, XO_TRIVIAL, static_cast<USHORT>(srcType), static_cast<USHORT>(dstType), 0, nullptr};
  if (vector && count) {
    t->table.assign(vector, vector + count);
    t->pub.flXlate = XO_TABLE;
    t->pub.cEntries = count;
    t->pub.pulXlate = t->table.data();
  }
  eng::registerObject(t, eng::ObjectKind::Xlate, [](void *x) { delete static_cast<Translation *>(x); });
  return &t->pub;
}

ENG_API ULONG *XLATEOBJ_piVector(XLATEOBJ *pxlo) {
  if (!pxlo || !(pxlo->flXlate & XO_TABLE))
    return nullptr;
  return pxlo->pulXlate;
}

ENG_API ULONG XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor) {
  if (!pxlo || !(pxlo->flXlate & XO_TABLE) || !pxlo->pulXlate)
    return iColor;
  // An index past the table gives 0 instead of reading beyond it.
  return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0;
}
