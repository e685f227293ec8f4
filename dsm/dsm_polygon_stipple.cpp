// The polygon stipple's store and fetch. The pattern is kept in one fixed
// bit order, first column in the most significant bit of each byte,
// whatever the pixel-store modes; the pixel engine unpacks and packs it.
#include "dsm_texture_images.h"

#include <cstring>

namespace {

constexpr int32_t kSide = 32;
constexpr int32_t kRowBytes = 4;

// Modes under which the client's pattern already has the stored layout:
// rows of 4 bytes meet alignments of 1, 2 and 4 with no padding.
bool plain(const OglPixelStoreModes &m) {
  return !m.skipPixels && !m.skipRows && !m.rowLength && !m.lsbFirst && !m.swapBytes && m.alignment <= kRowBytes;
}

} // namespace

void vtCorvanDSM_storePolygonStipple(DsmPixelBuffer *source, DsmPixelBuffer *destination) {
  if (!source || !destination || !source->data || !destination->data) return;
  if (!vtCorvanDSM_beginTextureImage(DSM_STAGE_UNPACK | DSM_PATH_STIPPLE_IMAGE, DSM_STAGE_TRANSFER)) return;
  if (plain(*vtCorvanDSM_pixelEnv()->unpack)) {
    std::memcpy(destination->data, source->data, kSide * kRowBytes);
    return;
  }
  DsmPixelBuffer in = *source, out = *destination;
  in.width = in.height = out.width = out.height = kSide;
  in.format = out.format = GL_COLOR_INDEX;
  in.type = GL_BITMAP;
  out.bytesPerPixel = 1;
  out.rowBytes = kRowBytes;
  vtCorvanDSM_pixelTransferStore(&in, &out);
}

void vtCorvanDSM_getPolygonStipple(const uint32_t *stipple, GLubyte *mask) {
  if (!stipple || !mask) return;
  if (!vtCorvanDSM_beginTextureImage(DSM_STAGE_PACK | DSM_PATH_STIPPLE_IMAGE, DSM_STAGE_TRANSFER)) return;
  DsmPixelBuffer texels{const_cast<uint32_t *>(stipple), kSide, kSide, GL_COLOR_INDEX, GL_BITMAP, 1, kRowBytes, 0, 0};
  DsmPixelBuffer client{mask, kSide, kSide, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0};
  vtCorvanDSM_packTexelsToClient(&texels, &client);
}
