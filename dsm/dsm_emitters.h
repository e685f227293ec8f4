// The device-coordinate rasterizers: they send the vertices of a run, already
// transformed, lit and clipped by the client driver's pipeline, to the board
// as window-coordinate vertex packets. Two emitters (colour index and RGBA),
// the fill, line and point wrappers that set the polygon mode first, and the
// outline handlers for polygons in line mode and line loops. All have the
// primitive-slot signature and answer 0.
#pragma once

#include "board_registers.h"
#include "dsm_private_context.h"
#include "pcm_services.h"

// Registers of the device-coordinate stream.
enum : uint32_t {
  DSM_DC_START = BOARD_REG_PRIMITIVE_START,  // 2: a new primitive starts
  DSM_DC_CONTROL = BOARD_REG_RASTER_CONTROL, // dcRasterControl
  DSM_DC_CLASS = BOARD_REG_BEGIN,            // currentClass
  DSM_DC_END = BOARD_REG_END,                // 0: the primitive ends
  DSM_DC_INDEX = BOARD_REG_COLOUR3,          // {0, 0, index}
  DSM_DC_EDGE_FLAG = BOARD_REG_EDGE_FLAG,
  DSM_DC_POSITION3 = BOARD_REG_VERTEX3,      // x, y, z
  DSM_DC_POSITION4 = BOARD_REG_VERTEX4,      // x q, y q, z q, q
  DSM_DC_SPECULAR = BOARD_REG_SPECULAR_COLOUR,
  DSM_DC_FOG = BOARD_REG_FOG_INTERPOLANT,
  DSM_DC_COLOUR = BOARD_REG_COLOUR4,
  DSM_DC_TEXTURE = BOARD_REG_TEXCOORD4,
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
