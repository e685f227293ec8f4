// validateBeforeDraw and the pending draw-state work.
#include "dsm_predraw.h"

#include "dsm_access_modes.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_deferred_validation.h"
#include "dsm_rasterizer_table.h"

#include <initializer_list>
#include <utility>

namespace {

using Pair = std::pair<uint32_t, uint32_t>;

// One-word register packets after one page test (at most 16 of them).
void writeRegisters(DsmPrivateContext *c, std::initializer_list<Pair> registers) {
  uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
  for (const Pair &r : registers) {
    *p++ = dsmPacketHeader(1, r.first);
    *p++ = r.second;
  }
  c->cmdWritePtr = p;
}

void setBits(uint32_t &word, uint32_t bits, bool on) { word = on ? word | bits : word & ~bits; }

// The registers validateBeforeDraw points at device-coordinate primitives
// while the geometry accelerator is enabled. e: a colour mode with the
// accelerator disabled or without separate specular, which keeps more of
// the control bits. The flat-shading and polygon-offset bits of the format
// select are kept with e and in colour-index mode, where lighting and fog
// send every primitive down this path: the board takes a flat primitive's
// index from its provoking vertex, which the driver's clipping keeps.
void writeDeviceCoordinateRegisters(DsmPrivateContext *c, DiPublicContext *di) {
  const bool index = c->colourMode == DSM_COLOUR_INDEX;
  const bool e = !index && (c->optionWord & (DSM_OPTION_GA_DISABLED | DSM_OPTION_TEXTURE_NO_SEPARATE_SPECULAR));
  c->dcRasterControl = 0x400 | (c->rasterControl & (0x1000000 | 0x100 | 0x10 | 0x8 | 0x4));
  if (e)
    c->dcRasterControl |= c->rasterControl & (BOARD_RASTER_CONTROL_DRAW_MASK | 0x2000 | 0x400000 | 0x1000 | 0x2 | 0x1);
  uint32_t pipeline = (c->pipelineControl & 0x80000002) | 0x2;
  if (e) pipeline |= c->pipelineControl & 0x70000000;
  vtCorvanDSM_writeRegister(c, BOARD_REG_PIPELINE_CONTROL, pipeline);
  constexpr uint32_t kOffsets = BOARD_FORMAT_SELECT_OFFSET_FILL_MASK | BOARD_FORMAT_SELECT_OFFSET_LINE_MASK |
                                BOARD_FORMAT_SELECT_OFFSET_POINT_MASK;
  const uint32_t select[2] = {c->formatSelectData & (e || index ? BOARD_FORMAT_SELECT_FLAT_MASK | kOffsets : 0), 0};
  vtCorvanDSM_writePacket(c, c->formatSelectRegister, select, 2);
  if (!e)
    vtCorvanDSM_writeRegister(c, BOARD_REG_STREAM_PIXEL_ENABLE,
                              c->fragmentControl & ~BOARD_STREAM_PIXEL_ENABLE_FOG_MASK);
  vtCorvanDSM_padCommandStream(c);
  di->flags |= DSM_PENDING_DC_RESTORE;
}

} // namespace

void vtCorvanDSM_validateBeforeDraw(uint32_t primitiveClass, uint32_t *vertexContent) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (c && di && vertexContent) vtCorvanDSM_validateBeforeDrawOn(c, di, primitiveClass, *vertexContent);
}

void vtCorvanDSM_validateBeforeDrawOn(DsmPrivateContext *c, DiPublicContext *di, uint32_t primitiveClass,
                                      uint32_t vertexContent) {
  // The board keeps one edge flag, which hides a device-coordinate point or
  // segment while it is 0. Runs with per-vertex edge flags (a clipped run)
  // leave it at the last one sent; with the geometry accelerator the
  // device-direct entries set it too, whenever the application's flag or a
  // push of the current values reaches them, with or without a glBegin in
  // between. A run without per-vertex flags draws every edge, so it sets the
  // flag on first.
  const bool flagMayBeOff =
      (c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR) || (c->vdf & VDF_EDGE_FLAG_PER_VERTEX);
  if (!(vertexContent & VDF_EDGE_FLAG_PER_VERTEX) && flagMayBeOff)
    vtCorvanDSM_writePacket(c, BOARD_REG_EDGE_FLAG, &c->edgeFlagReset[1], 1);
  if (vertexContent != c->vdf) {
    c->vdfChanged = c->vdf ^ vertexContent;
    c->vdf = vertexContent;
    c->rasterizerInvalidation |= 0x8;
  }
  vtCorvanDSM_validateDeferredState(c);
  if (c->rasterizerInvalidation) vtCorvanDSM_invalidateRasterizerSlots(c, c->rasterizerInvalidation);
  c->rasterizerInvalidation = 0;
  if (di->flags & DSM_PENDING_BEFORE_DRAW)
    vtCorvanDSM_applyPendingDrawState(c, di, DSM_PENDING_BEFORE_DRAW, primitiveClass);
  if (di->flags & 0x100) vtCorvanDSM_setAccessMode(c, 1);
  if (c->deviceFlags & DSM_DEVICE_GEOMETRY_ACCELERATOR) writeDeviceCoordinateRegisters(c, di);
  c->currentClass = primitiveClass;
}

void vtCorvanDSM_applyPendingDrawState(DsmPrivateContext *c, DiPublicContext *di, uint32_t mask,
                                       uint32_t primitiveClass) {
  const uint32_t f = mask & di->flags;
  if (f & DSM_PENDING_LINE_STIPPLE) {
    setBits(c->primitiveControl, BOARD_STREAM_PRIMITIVE_CONTROL_STIPPLE_RESTART_MASK, primitiveClass == GL_LINES);
    writeRegisters(c, {{BOARD_REG_STREAM_PRIMITIVE_CONTROL, c->primitiveControl}, {BOARD_REG_PRIMITIVE_START, 2}});
  }
  if (f & DSM_PENDING_ALPHA_BLEND) {
    if (c->destAlphaMask & c->blendAlphaActive) {
      c->rasterControl |= 0x100;
      setBits(c->rasterModeWord, 0x20, c->rasterControl & 0x20);
    } else {
      c->rasterControl &= ~0x100u;
      c->rasterModeWord &= ~0x20u;
    }
    writeRegisters(c, {{BOARD_REG_RASTER_CONTROL, c->rasterControl}, {BOARD_REG_RASTER_MODE, c->rasterModeWord}});
    di->flags &= ~DSM_PENDING_ALPHA_BLEND;
  }
  if (f & DSM_PENDING_LINE_MODE) {
    const bool lineMode = primitiveClass < 32 && (c->lineModeClasses & (1u << primitiveClass));
    setBits(c->gpPolygonControl, 0x4, !lineMode);
    vtCorvanDSM_writeRegister(c, BOARD_REG_GP_POLYGON_CONTROL, c->gpPolygonControl);
  }
  if (f & DSM_PENDING_DC_RESTORE) {
    writeRegisters(c, {{BOARD_REG_RASTER_CONTROL, c->rasterControl},
                       {BOARD_REG_PIPELINE_CONTROL, c->pipelineControl},
                       {BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl}});
    uint32_t *p = vtCorvanDSM_packetSpace(c, c->cmdWritePtr);
    p[0] = dsmPacketHeader(2, c->formatSelectRegister);
    p[1] = c->formatSelectData;
    p[2] = 0;
    p[3] = 0;
    c->cmdWritePtr = p + 4;
    writeRegisters(c, {{BOARD_REG_VERTEX_STATE, 0},
                       {BOARD_REG_VERTEX_STATE + 4, 0},
                       {BOARD_REG_VERTEX_STATE + 8, 0},
                       {BOARD_REG_VERTEX_STATE + 12, 0}});
    di->flags &= ~DSM_PENDING_DC_RESTORE;
  }
  vtCorvanDSM_padCommandStream(c);
}

void vtCorvanDSM_restoreDrawRegisters(DsmPrivateContext *c, DiPublicContext *di) {
  if (c && di && (di->flags & DSM_PENDING_DC_RESTORE))
    vtCorvanDSM_applyPendingDrawState(c, di, DSM_PENDING_DC_RESTORE, c->currentClass);
}
