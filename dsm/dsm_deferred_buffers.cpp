// The pixel and buffer-select groups' deferred workers: the pixel-path bits
// and the colour and index write masks.
#include "dsm_deferred_validation.h"

#include "dsm_deferred_flags.h"
#include "dsm_selection_flags.h"

namespace {

// pixelPathFlags bits.
enum : uint32_t {
  PIXEL_TRANSFER = 0x10,
  PIXEL_STORE_PENDING = 0x400000,
  PIXEL_PACK_PLAIN = 0x800000,
  PIXEL_UNPACK_PLAIN = 0x1000000,
  PIXEL_MAP_STENCIL = 0x10000000,
  PIXEL_MAP_COLOR = 0x20000000,
};

bool plain(const OglPixelStoreModes &modes) { return !modes.swapBytes && !modes.lsbFirst; }

void setBits(uint32_t &word, uint32_t bits, bool on) { word = on ? word | bits : word & ~bits; }

} // namespace

void vtCorvanDSM_applyPixelState(DsmPrivateContext *c, const OglContext *gl, uint32_t kind) {
  if (!gl) return;
  uint32_t &flags = c->fragment.pixelPathFlags;
  switch (kind) {
  case 0:
    setBits(flags, PIXEL_PACK_PLAIN, plain(gl->pixelStore.pack));
    setBits(flags, PIXEL_UNPACK_PLAIN, plain(gl->pixelStore.unpack));
    flags &= ~PIXEL_STORE_PENDING;
    break;
  case 1:
    if (gl->pixelMode.pixelTransferActive) flags |= PIXEL_TRANSFER;
    else flags &= ~(PIXEL_TRANSFER | PIXEL_MAP_COLOR | PIXEL_MAP_STENCIL);
    vtCorvanDSM_applyPixelState(c, gl, 2);
    break;
  case 2:
    flags &= ~(PIXEL_MAP_COLOR | PIXEL_MAP_STENCIL);
    if (gl->pixelMode.mapColor) flags |= PIXEL_TRANSFER | PIXEL_MAP_COLOR;
    if (gl->pixelMode.mapStencil) flags |= PIXEL_TRANSFER | PIXEL_MAP_STENCIL;
    break;
  case DSM_KIND_PIXEL_ALL:
    for (uint32_t k = 0; k < DSM_KIND_PIXEL_ALL; ++k) vtCorvanDSM_applyPixelState(c, gl, k);
    break;
  default: break; // 3 (zoom) and anything outside
  }
}

void vtCorvanDSM_applyBufferSelectState(DsmPrivateContext *c, const OglContext *gl, uint32_t kind) {
  if (!gl) return;
  const bool index = c->colourMode == DSM_COLOUR_INDEX;
  switch (kind) {
  case 0: {
    // Stored red, blue, green, alpha.
    const uint8_t *mask = gl->colorBuffer.colorWritemask;
    const bool red = mask[0], blue = mask[1], green = mask[2], alpha = mask[3];
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_COLOR_MASK, !(red && green && blue && alpha));
    // The shadow is the colour mask only in a colour mode; the index mask
    // holds it in colour-index mode.
    if (!index)
      c->fragment.colourWriteMask = (red ? 0xFF0000u : 0) | (green ? 0xFF00u : 0) | (blue ? 0xFFu : 0) |
                                    (alpha && gl->alphaBits ? 0xFF000000u : 0);
    break;
  }
  case 1: {
    const uint32_t bits = gl->indexBits;
    const uint32_t all = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    dsmWriteFlag(c, DSM_WORD_RMMF, RMMF_INDEX_MASK, gl->colorBuffer.indexWritemask != all);
    if (index) c->fragment.colourWriteMask = gl->colorBuffer.indexWritemask;
    break;
  }
  case DSM_KIND_BUFFER_SELECT_ALL:
    for (uint32_t k = 0; k < DSM_KIND_BUFFER_SELECT_ALL; ++k) vtCorvanDSM_applyBufferSelectState(c, gl, k);
    break;
  default: break; // 2, 3 (draw and read buffer) and anything outside
  }
}
