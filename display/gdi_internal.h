// What the hooked drawing functions share: how a surface handed to the
// driver is reached (its location code, the engine bitmap over its pixels,
// its offset in the frame buffer), the fall-back to the engine's own drawing,
// the clip walk, and the realized brush.
#pragma once

#include "drv_internal.h"
#include "drv_tables.h"
#include "hw_module.h"

// Location codes of the primitives (DrvBltParams srcCode / dstCode).
#define DRV_CODE_NONE 0u
#define DRV_CODE_SCREEN 1u
#define DRV_CODE_SYSTEM 2u

struct DrvDrawSurface {
  SURFOBJ *surface;        // as handed to the driver (null: none)
  SURFOBJ *engine;         // the engine bitmap over its pixels, for fall-backs, bits and stride
  uint32_t code;           // DRV_CODE_* or the id of the off-screen area holding it
  int32_t offsetX, offsetY; // where its pixel (0, 0) lies in the frame buffer
  DrvDeviceBitmap *bitmap; // the driver's record, null for an engine bitmap
};

inline bool vtDrv_onBoard(uint32_t code) { return code != DRV_CODE_NONE && code != DRV_CODE_SYSTEM; }

// A surface as drawn on. used: the operation reads it (a source the rop
// does not use is no source: code 0, no engine bitmap). A source that is the destination shares the
// destination's engine bitmap; another off-screen source gets its area's
// second bitmap.
DrvDrawSurface vtDrv_drawSurface(SURFOBJ *pso, bool source, bool used, bool sameAsDestination);

// Begin access before and end access after the engine draws, when board
// memory is touched. With retry, an answer of -3 (-4) moves the destination
// (source) bitmap to system memory and asks again; false when it cannot be
// moved.
bool vtDrv_beginEngineAccess(DrvDrawSurface &dst, DrvDrawSurface &src, bool retry, bool *bracketed);
void vtDrv_endEngineAccess(bool bracketed);

template <typename Draw>
BOOL vtDrv_fallBack(DrvDrawSurface dst, DrvDrawSurface src, bool retry, Draw draw) {
  bool bracketed = false;
  if (!vtDrv_beginEngineAccess(dst, src, retry, &bracketed))
    return FALSE;
  BOOL result = FALSE;
  if (dst.engine && (src.code == DRV_CODE_NONE || src.engine))
    result = draw(dst.engine, src.engine);
  vtDrv_endEngineAccess(bracketed);
  return result;
}

// The current device's primitives (null without a current device).
inline DrvPrimitiveTable *vtDrv_primitives(void) { return g_drv.currentPrimitives; }

// Walks the clip rectangles of a non-trivial clip: each cuts the target
// rectangle (the source point moves along), the offsets are added and the
// primitive drawn. On one surface the walk runs in the direction that lets a
// copy read every source pixel before it is overwritten. Answers 0, or the
// primitive's negative answer: -2 only when nothing was drawn yet.
int32_t vtDrv_enumClipRects(const RECTL &target, POINTL source, CLIPOBJ *pco, DrvBltFn primitive,
                            DrvBltParams *params, int32_t dstOffsetX, int32_t dstOffsetY, int32_t srcOffsetX,
                            int32_t srcOffsetY, bool sameSurface);

// Turns a primitive answer for the n-th primitive call of a drawing call
// (0-based) into the call's fate: -2 only for the first call.
inline int32_t vtDrv_callResult(int32_t result, uint32_t callsDone) {
  return result == DRV_PRIM_DECLINED && callsDone > 0 ? DRV_PRIM_LOST : result;
}

// The engine's realized-brush memory: a 16-byte head and the pattern.
#define DRV_BRUSH_MONO 1u
#define DRV_BRUSH_COLOR 2u
#define DRV_BRUSH_SOLID 4u // a solid colour: no realization
struct DrvRealizedBrush {
  uint32_t brushKind;       // DRV_BRUSH_*
  uint32_t brushBackground; // colour of 0 bits
  uint32_t brushForeground; // colour of 1 bits
  uint32_t unused;
  // The pattern follows: mono, 8 row bytes with bit 7 leftmost; colour, 8
  // rows of 8 device pixels.
};
static_assert(sizeof(DrvRealizedBrush) == 16);
inline uint8_t *vtDrv_brushPattern(DrvRealizedBrush *brush) { return reinterpret_cast<uint8_t *>(brush + 1); }
inline const uint8_t *vtDrv_brushPattern(const DrvRealizedBrush *brush) {
  return reinterpret_cast<const uint8_t *>(brush + 1);
}

// Pattern bytes of a realized brush for a target format (8 bytes at 1 bpp,
// 8 rows of 8 pixels otherwise).
uint32_t vtDrv_brushBytes(ULONG targetFormat);
// Realizes an 8 by 8 pattern (or, for a negative hatch, the dither of the
// colour in its low 24 bits) into brush, which holds vtDrv_brushBytes.
BOOL vtDrv_realizeBrush(DrvPdev *device, ULONG targetFormat, SURFOBJ *pattern, XLATEOBJ *pxlo, ULONG hatch,
                        DrvRealizedBrush *brush);

// The brush part of a fill's parameters: a solid colour (flags 4) or the
// realized pattern (flags 1 mono, 2 colour) with its origin. Answers the
// brush kind set, or 0 when the brush cannot be realized.
uint32_t vtDrv_setBrush(DrvBltParams *params, BRUSHOBJ *pbo, const POINTL *origin, int32_t offsetX, int32_t offsetY);

// Enumerates a path: the number of batches the polyline primitive can draw,
// 0 when the engine must draw the path.
uint32_t vtDrv_checkPath(PATHOBJ *ppo, PATHDATA *pd, const DrvRect *clip, int32_t offsetX, int32_t offsetY);
