// The device-coordinate rasterizers: they send the vertices of a run, already
// transformed, lit and clipped by the client driver's pipeline, to the board
// as window-coordinate vertex packets. Two emitters (colour index and RGBA),
// the fill, line and point wrappers that set the polygon mode first, and the
// outline handlers for polygons in line mode and line loops. All have the
// primitive-slot signature and answer 0.
#pragma once

#include "dsm_private_context.h"
#include "pcm_services.h"

// Registers of the device-coordinate stream.
enum : uint32_t {
  DSM_DC_START = 0xE00120,      // 2: a new primitive starts
  DSM_DC_CONTROL = 0xCB0008,    // dcRasterControl
  DSM_DC_CLASS = 0xCB0020,      // currentClass
  DSM_DC_END = 0xCA0800,        // 0: the primitive ends
  DSM_DC_INDEX = 0xCA2100,      // {0, 0, index + 1/32}
  DSM_DC_EDGE_FLAG = 0xCA0400,
  DSM_DC_POSITION3 = 0xCA2200,  // x, y, z
  DSM_DC_POSITION4 = 0xCA3200,  // x q, y q, z q, q
  DSM_DC_SPECULAR = 0xC80420,
  DSM_DC_FOG = 0xC8042C,
  DSM_DC_COLOUR = 0xCA3100,
  DSM_DC_TEXTURE = 0xCA3040,
};

// dcRasterControl bits 30-31: the polygon rasterization mode.
enum : uint32_t { DSM_DC_MODE_FILL = 0, DSM_DC_MODE_LINE = 1, DSM_DC_MODE_POINT = 2 };

#define DSM_DC_HANDLERS(X)                                                                             \
  X(indexLightFogEmit) X(indexLightFogFill) X(indexLightFogLine) X(indexLightFogPoint)                 \
  X(indexLightFogOutline) X(indexLightFogOutlineEdges) X(dcRgbaEmit) X(dcRgbaFill) X(dcRgbaLine)      \
  X(dcRgbaPoint) X(dcRgbaOutline) X(dcRgbaOutlineEdges)

#define DSM_DC_DECLARE(name)                                                                           \
  int32_t vtCorvanDSM_##name(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,     \
                             PcmPrimHeader **prims);
DSM_DC_HANDLERS(DSM_DC_DECLARE)
#undef DSM_DC_DECLARE

// The window position the emitters send for a vertex: the viewport
// transform of its normalised device coordinates, x and y snapped to the
// nearby whole pixel when they are within 1e-5 of it.
void vtCorvanDSM_dcWindowPosition(const DsmPrivateContext *context, const PcmVertex *vertex, float out[3]);
