// The format/type masks the pixel-stage rows describe their sides with.
#include "dsm_pixel_engine.h"
#include "dsm_pixel_paths.h"

namespace {

struct MaskBit {
  uint32_t code;
  uint32_t bit;
};

// In the priority order in which a mask names its format.
constexpr MaskBit kFormats[] = {
    {GL_COLOR_INDEX, 0x1},        {GL_RGB, 0x80},       {DSM_FORMAT_RGBX, 0x200},
    {GL_RGBA, 0x100},             {DSM_FORMAT_BGR, 0x2000}, {DSM_FORMAT_BGRA, 0x4000},
    {DSM_FORMAT_BGR_PACKED, 0x8000}, {GL_STENCIL_INDEX, 0x2}, {GL_DEPTH_COMPONENT, 0x4},
    {GL_RED, 0x8},                {GL_GREEN, 0x10},     {GL_BLUE, 0x20},
    {GL_ALPHA, 0x40},             {GL_LUMINANCE, 0x400}, {GL_LUMINANCE_ALPHA, 0x800},
    {GL_INTENSITY, 0x1000},
};

// In the priority order in which a mask names its type.
constexpr MaskBit kTypes[] = {
    {GL_UNSIGNED_BYTE, 0x200000}, {GL_BYTE, 0x100000},  {GL_SHORT, 0x400000},
    {GL_UNSIGNED_SHORT, 0x800000}, {GL_INT, 0x1000000}, {GL_UNSIGNED_INT, 0x2000000},
    {GL_FLOAT, 0x4000000},        {GL_BITMAP, 0x8000000}, {DSM_TYPE_4444, 0x80000},
    {DSM_TYPE_332, 0x10000000},
};

uint32_t bitOf(const MaskBit *table, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].bit;
  return 0;
}

} // namespace

uint32_t vtCorvanDSM_pixelFormatMask(uint32_t format, uint32_t type) {
  return bitOf(kFormats, std::size(kFormats), format) | bitOf(kTypes, std::size(kTypes), type);
}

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
  const uint32_t both = formats & current;
  const bool format = (both & DSM_MASK_FORMAT_PART) || !(required & DSM_MASK_FORMAT_PART);
  const bool type = (both & DSM_MASK_TYPE_PART) || !(required & DSM_MASK_TYPE_PART);
  return format && type;
}
