// Surfaces as the drawing functions reach them, and the brackets around the
// engine's own drawing on the engine bitmap that lies over the same memory
// (the screen bitmap, the area bitmap of an off-screen bitmap pointed at its
// pixels, or the system-memory copy of a moved one).
#include "gdi_internal.h"

DrvDrawSurface vtDrv_drawSurface(SURFOBJ *pso, bool source, bool used, bool sameAsDestination) {
  DrvDrawSurface s = {pso, nullptr, DRV_CODE_NONE, 0, 0, nullptr};
  if (!pso || !used)
    return s;
  auto *bitmap = reinterpret_cast<DrvDeviceBitmap *>(pso->dhsurf);
  if (!bitmap) {
    s.engine = pso;
    s.code = DRV_CODE_SYSTEM;
    return s;
  }
  s.bitmap = bitmap;
  switch (bitmap->location) {
  case DRV_LOC_SCREEN:
    s.engine = bitmap->systemSurface;
    s.code = DRV_CODE_SCREEN;
    break;
  case DRV_LOC_OFFSCREEN: {
    const DrvOffscreenBlock *block = bitmap->block;
    SURFOBJ *area = source && !sameAsDestination ? bitmap->areaState->srcSurface : bitmap->areaState->dstSurface;
    vtDrv_pointAreaSurface(area, bitmap->pixels, bitmap->width, bitmap->height);
    s.engine = area;
    s.code = block->areaId;
    s.offsetX = static_cast<int32_t>(block->x);
    s.offsetY = static_cast<int32_t>(block->y);
    break;
  }
  default:
    s.engine = bitmap->systemSurface;
    s.code = DRV_CODE_SYSTEM;
    break;
  }
  return s;
}

bool vtDrv_beginEngineAccess(DrvDrawSurface &dst, DrvDrawSurface &src, bool retry, bool *bracketed) {
  DrvPrimitiveTable *table = vtDrv_primitives();
  *bracketed = table && (vtDrv_onBoard(dst.code) || vtDrv_onBoard(src.code));
  if (!*bracketed)
    return true;
  for (uint32_t attempt = 0; attempt < 3; ++attempt) {
    int32_t answer = table->beginAccess(dst.code, src.code);
    if (!retry || (answer != -3 && answer != -4))
      return true;
    DrvDeviceBitmap *moved = answer == -3 ? dst.bitmap : src.bitmap;
    if (!moved || !vtDrv_moveToSystem(moved->owner, moved)) {
      *bracketed = false;
      return false;
    }
    bool same = src.surface == dst.surface;
    dst = vtDrv_drawSurface(dst.surface, false, true, false);
    if (src.surface)
      src = vtDrv_drawSurface(src.surface, true, src.code != DRV_CODE_NONE, same);
  }
  return true;
}

void vtDrv_endEngineAccess(bool bracketed) {
  if (bracketed)
    vtDrv_primitives()->endAccess();
}
