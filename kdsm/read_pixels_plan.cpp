// Read pixels: the codes of the packer table, the conversion plan chosen
// once per command, and the client rows' geometry under the pack modes.
#include <GL/gl.h>

#include "image_layout.h"
#include "kdsm_pixels.h"

namespace {

bool byteType(uint32_t type) { return type == GL_BYTE || type == GL_UNSIGNED_BYTE || type == GL_BITMAP; }

// Luminance averages three components: from 8-bit ones it is an 8-bit value,
// which a wider type would widen without the precision it has room for.
bool luminanceFormat(uint32_t format) { return format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA; }

} // namespace

int32_t vtKdsm_formatCode(uint32_t format) {
  switch (format) {
  case GL_RGBA: return 0;
  case GL_BGRA_EXT: return 1;
  case GL_RGB: return 2;
  case GL_BGR_EXT: return 3;
  case GL_LUMINANCE_ALPHA: return 4;
  case GL_LUMINANCE: return 5;
  case GL_RED: return 6;
  case GL_GREEN: return 7;
  case GL_BLUE: return 8;
  case GL_ALPHA: return 9;
  case GL_COLOR_INDEX:
  case GL_STENCIL_INDEX: return 10;
  case GL_DEPTH_COMPONENT: return 11;
  default: return -1;
  }
}

int32_t vtKdsm_typeCode(uint32_t type) {
  switch (type) {
  case GL_BYTE: return 0;
  case GL_UNSIGNED_BYTE: return 1;
  case GL_SHORT: return 2;
  case GL_UNSIGNED_SHORT: return 3;
  case GL_INT: return 4;
  case GL_UNSIGNED_INT: return 5;
  case GL_FLOAT: return 6;
  case GL_BITMAP: return KDSM_TYPE_BITMAP;
  default: return -1;
  }
}

uint32_t vtKdsm_setupPackPlan(KdsmPackPlan &plan, const OglCmdReadPixelsPacked &r) {
  const int32_t format = vtKdsm_formatCode(r.format), type = vtKdsm_typeCode(r.type);
  if (format < 0 || type < 0)
    return 1;
  plan = KdsmPackPlan{};
  const bool transfer = r.transfer.transferTerms != 0;
  // A colour read of an index buffer becomes colours through the I_TO_R,
  // I_TO_G, I_TO_B and I_TO_A maps, with or without other transfer terms:
  // an index has no colour of its own.
  const bool indexToColour = r.accessMode == KDSM_READ_INDEX && format < vtKdsm_formatCode(GL_COLOR_INDEX);
  bool wide = !(byteType(r.type) && !transfer);
  switch (r.accessMode) {
  case KDSM_READ_INDEX:
  case KDSM_READ_STENCIL:
    plan.convertRow = vtKdsm_convertIndexBytes;
    wide = indexToColour && !byteType(r.type);
    break;
  case KDSM_READ_RGB332:
    plan.convertRow = wide ? vtKdsm_convertRgb332Wide : vtKdsm_convertRgb332;
    break;
  // Without a transfer the 8-bit components widen to every type exactly;
  // only luminance, taken before the widening, needs the wide form.
  case KDSM_READ_RGB444:
    wide = transfer || (wide && luminanceFormat(r.format));
    plan.convertRow = wide ? vtKdsm_convertRgb444Wide : vtKdsm_convertRgb444;
    break;
  case KDSM_READ_RGB888:
    wide = transfer || (wide && luminanceFormat(r.format));
    plan.convertRow = wide ? vtKdsm_convertRgb888Wide : vtKdsm_convertRgb888;
    break;
  case KDSM_READ_DEPTH:
    plan.convertRow = vtKdsm_convertDepth;
    wide = false;
    break;
  default:
    return 1;
  }
  plan.wide = wide;
  if (indexToColour) {
    plan.transferRow = wide ? vtKdsm_transferIndexToColorWide : vtKdsm_transferIndexToColor;
  } else if (transfer) {
    const bool mapColor = r.transfer.mapColor != 0;
    if (r.format == GL_COLOR_INDEX)
      plan.transferRow = mapColor ? vtKdsm_transferIndexMapped : vtKdsm_transferIndex;
    else if (r.format == GL_STENCIL_INDEX)
      plan.transferRow = r.transfer.mapStencil ? vtKdsm_transferStencilMapped : vtKdsm_transferIndex;
    else if (r.format == GL_DEPTH_COMPONENT)
      plan.transferRow = vtKdsm_transferDepth;
    else if (mapColor)
      plan.transferRow = wide ? vtKdsm_transferColorMappedWide : vtKdsm_transferColorMapped;
    else
      plan.transferRow = wide ? vtKdsm_transferColorWide : vtKdsm_transferColor;
  }
  if (type == KDSM_TYPE_BITMAP)
    plan.packRow = r.pack.lsbFirst ? vtKdsm_packBitmapLsbFirst : vtKdsm_packBitmapMsbFirst;
  else
    plan.packRow = vtKdsm_packer(uint32_t(format) * KDSM_PACK_TYPES + uint32_t(type) + (wide ? KDSM_PACK_HALF : 0));
  if (r.pack.swapBytes) {
    if (r.type == GL_SHORT || r.type == GL_UNSIGNED_SHORT)
      plan.swapRow = vtKdsm_swapRow16;
    else if (r.type == GL_INT || r.type == GL_UNSIGNED_INT || r.type == GL_FLOAT)
      plan.swapRow = vtKdsm_swapRow32;
  }
  // The whole-image path stores the board's words as they are, which is the
  // client's form only for the 24-bit buffer.
  if (!plan.swapRow && !plan.transferRow && r.type == GL_UNSIGNED_BYTE && r.accessMode == KDSM_READ_RGB888)
    plan.writeWhole = r.format == GL_RGBA ? KDSM_WHOLE_RGBA : r.format == GL_RGB ? KDSM_WHOLE_RGB : KDSM_WHOLE_NONE;
  return 0;
}

bool vtKdsm_packGeometry(const OglCmdReadPixelsPacked &r, KdsmPackGeometry &g) {
  const int32_t format = vtKdsm_formatCode(r.format), type = vtKdsm_typeCode(r.type);
  const OglPixelStoreWire &pack = r.pack;
  if (format < 0 || type < 0 || pack.rowLength < 0 || pack.skipRows < 0 || pack.skipPixels < 0)
    return false;
  const int32_t a = pack.alignment;
  if (a != 0 && a != 1 && a != 2 && a != 4 && a != 8)
    return false;
  const bool bitmap = type == KDSM_TYPE_BITMAP;
  g.components = uint32_t(vtPixels_formatComponents(r.format));
  g.elementBytes = bitmap ? 1 : uint32_t(vtPixels_typeBytes(r.type)); // a bitmap's elements are bits of bytes
  // A bitmap pixel is a bit per component, any other components x element bytes.
  const uint64_t pixelSize = bitmap ? g.components : uint64_t(g.components) * g.elementBytes;
  g.rowBytes = vtPixels_rowBytes(uint64_t(vtPixels_rowPixels(pack.rowLength, r.width)), pixelSize, bitmap, a);
  const PixelImageStart start =
      vtPixels_imageStart(g.rowBytes, uint64_t(pack.skipRows), uint64_t(pack.skipPixels), pixelSize, bitmap);
  g.skipBytes = start.skipBytes;
  g.firstBit = start.firstBit;
  const uint64_t rowElements = uint64_t(r.width) * g.components;
  g.rowExtent = bitmap ? (g.firstBit + rowElements + 7) / 8 : rowElements * g.elementBytes;
  return true;
}
