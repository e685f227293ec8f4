// The clip and depth-slope helpers of the software rasterizers: outcodes of
// a window position against the clip rectangle, the clipping of one run of
// line pixels (with the stipple position carried past the pixels skipped),
// and the depth slope of a polygon.
#pragma once

#include "dsm_private_context.h"
#include "pcm_services.h"

// Outcode bits.
enum : uint32_t {
  DSM_CLIP_XMIN = 0x1,
  DSM_CLIP_XMAX = 0x2,
  DSM_CLIP_YMAX = 0x4,
  DSM_CLIP_YMIN = 0x8,
  DSM_CLIP_OUTSIDE = 0x10, // with margin 0 only
};

// The vertex's window x and y (16.16) widened by margin (16.16) against the
// context's clip rectangle; the vertical bounds lie one pixel lower than
// stored.
uint32_t vtCorvanDSM_clipOutcode(const DsmPrivateContext *context, const PcmVertex *vertex, int32_t margin);

// Clips count pixels from (first, second) with per-pixel steps (16.16); yMajor
// says whether first is y. Writes the clipped start and count back, adds the
// pixels dropped at the end to *dropped, and with the line stipple on moves
// the stipple position past the pixels skipped at the start (adding them to
// *skipped). 1 when nothing of the run remains, else 0.
int32_t vtCorvanDSM_clipLineRun(const DsmPrivateContext *context, int32_t *first, int32_t *second, int32_t firstStep,
                                int32_t secondStep, uint32_t yMajor, uint32_t outcode, int32_t *count,
                                int32_t *dropped, int32_t *stippleBit, int32_t *stippleRepeat, float *skipped);

// The larger of |dz/dx| and |dz/dy| of the polygon's first triangle that
// covers a pixel centre row, stored in the context's span record; 32767 when
// none does. fixedPoint: the window x and y are 16.16.
void vtCorvanDSM_polygonDepthSlope(DsmPrivateContext *context, const PcmPrimHeader *prim,
                                   const PcmVertexPtrBlock *vertices, uint8_t fixedPoint);

// Window x and y from 16.16 to float (the fraction scaled by 1/65535); z as is.
void vtCorvanDSM_fixedToFloatVertex(const PcmVertex *source, PcmVertex *destination);
