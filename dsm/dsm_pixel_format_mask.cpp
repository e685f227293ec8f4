// The format/type masks the pixel-stage rows describe their sides with.
#include "pixel_engine.h"
#include "dsm_pixel_masks.h"
#include "dsm_pixel_paths.h"

namespace {

// Translates between GL or module-specific format and type codes and a single mask word that
// carries a format bit and a type bit, and tests such masks against one another. Both directions
// read the same two tables, so a code and its bit stay paired. Table order matters when a mask
// with several bits is turned back into codes. Nothing here keeps state between calls.
struct MaskBit {
  uint32_t code;
  uint32_t bit;
};

// In the priority order in which a mask names its format.
constexpr MaskBit kFormats[] = {
    {GL_COLOR_INDEX, DSM_MASK_COLOR_INDEX},
    {GL_RGB, DSM_MASK_RGB},
    {DSM_FORMAT_RGBX, DSM_MASK_RGBX},
    {GL_RGBA, DSM_MASK_RGBA},
    {GL_BGR_EXT, DSM_MASK_BGR},
    {GL_BGRA_EXT, DSM_MASK_BGRA},
    {DSM_FORMAT_BGR_PACKED, DSM_MASK_BGR_PACKED},
    {GL_STENCIL_INDEX, DSM_MASK_STENCIL_INDEX},
    {GL_DEPTH_COMPONENT, DSM_MASK_DEPTH_COMPONENT},
    {GL_RED, DSM_MASK_RED},
    {GL_GREEN, DSM_MASK_GREEN},
    {GL_BLUE, DSM_MASK_BLUE},
    {GL_ALPHA, DSM_MASK_ALPHA},
    {GL_LUMINANCE, DSM_MASK_LUMINANCE},
    {GL_LUMINANCE_ALPHA, DSM_MASK_LUMINANCE_ALPHA},
    {GL_INTENSITY, DSM_MASK_INTENSITY},
};

// In the priority order in which a mask names its type.
constexpr MaskBit kTypes[] = {
    {GL_UNSIGNED_BYTE, DSM_MASK_UNSIGNED_BYTE}, {GL_BYTE, DSM_MASK_BYTE},
    {GL_SHORT, DSM_MASK_SHORT},                 {GL_UNSIGNED_SHORT, DSM_MASK_UNSIGNED_SHORT},
    {GL_INT, DSM_MASK_INT},                     {GL_UNSIGNED_INT, DSM_MASK_UNSIGNED_INT},
    {GL_FLOAT, DSM_MASK_FLOAT},                 {GL_BITMAP, DSM_MASK_BITMAP},
    {DSM_TYPE_4444, DSM_MASK_TYPE_4444},        {DSM_TYPE_332, DSM_MASK_TYPE_332},
};

uint32_t bitOf(const MaskBit *table, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].bit;
  // A code missing from the table adds no bit, so the mask simply lacks that part.
  return 0;
}

} // namespace

uint32_t vtCorvanDSM_pixelFormatMask(uint32_t format, uint32_t type) {
  return bitOf(kFormats, std::size(kFormats), format) | bitOf(kTypes, std::size(kTypes), type);
}

// Each output is written only if its part of the mask has a listed bit, so callers initialise both
// first. With several format bits the earlier entry wins: RGB and RGBA together give GL_RGB.
void vtCorvanDSM_pixelFormatFromMask(uint32_t mask, uint32_t *format, uint32_t *type) {
  for (const MaskBit &f : kFormats)
    if (mask & f.bit) {
      *format = f.code;
      break;
    }
  for (const MaskBit &t : kTypes)
    if (mask & t.bit) {
      *type = t.code;
      break;
    }
}

bool vtCorvanDSM_pixelRowFits(uint32_t formats, uint32_t required, uint32_t current) {
  // A part passes if the row and the current mask share a bit in it, or if the required mask
  // leaves that part empty.
  const uint32_t both = formats & current;
  const bool format = (both & DSM_MASK_FORMAT_PART) || !(required & DSM_MASK_FORMAT_PART);
  const bool type = (both & DSM_MASK_TYPE_PART) || !(required & DSM_MASK_TYPE_PART);
  return format && type;
}
