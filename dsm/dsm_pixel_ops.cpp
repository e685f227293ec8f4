// glBitmap, glDrawPixels, glCopyPixels and glReadPixels as the device
// module runs them: the access mode, the colour and lane-select packets, the
// chain of the operation's class (chosen again only when what it tested
// changed) and, for reads, the kernel module's read with pack conversion.
#include "dsm_pixel_ops.h"

#include "dsm_access_modes.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_deferred_validation.h"
#include "dsm_fragment_layouts.h"
#include "dsm_fragment_ops.h"
#include "dsm_kernel_channel.h"
#include "pixel_engine.h"
#include "dsm_pixel_masks.h"
#include "dsm_pixel_paths.h"
#include "dsm_pixel_stages.h"
#include "dsm_predraw.h"
#include "dsm_raster_texel.h"
#include "dsm_selection_flags.h"
#include "depth_steps.h"
#include "ogl_colour_index.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {

// Bitmap, draw and copy follow one path: validate deferred state, restore the draw registers,
// rebuild the writer layout, describe both sides as DsmPixelBuffers, apply texture and fog at the
// raster position, then run the stage chain. Much of what the chain works from travels through the
// context, so the format mask, path flags and required stages are set before the chain is tested
// for staleness. Draw and copy put back lane selects and transient path flags at the end. Reading
// sets an access mode and hands the rectangle to the packed read, while setRasterPos converts the
// stored position in place.
constexpr int32_t kFbRowBytes = 8192; // 2048 four-byte pixels a row
constexpr uint32_t kStencilLanes = 0xE4E4E4E4;
constexpr uint32_t kColourWriteLanes = 0xC6C6C6C6;
constexpr uint32_t kColourReadLanes = 0x39393939;
constexpr float kFullLevel = 255.0f; // a channel's largest level in a colour word
constexpr uint32_t kCopyAndFogBits = DSM_PATH_COPY | DSM_PATH_INDEX_FOG;

// The ICD flag word's "access mode m is not current" bit.
uint32_t staleBit(int32_t mode) { return 0x100u << (mode - 1); }

void validateWhenDirty(DsmPrivateContext *c) {
  if (c->dirtyGroups) vtCorvanDSM_validateDeferredState(c);
}

// Images and bitmaps are fogged by the board's own fragment registers, not
// by those a run of the pipeline's device-coordinate primitives left.
void restoreDrawRegisters(DsmPrivateContext *c) { vtCorvanDSM_restoreDrawRegisters(c, vtCorvanDSM_currentDi()); }

// Sends the mode only when the thread's flag word marks it stale; without a current
// DiPublicContext nothing is sent.
void setModeWhenStale(DsmPrivateContext *c, int32_t mode) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (di && (di->flags & staleBit(mode))) vtCorvanDSM_setAccessMode(c, mode);
}

void packet(DsmPrivateContext *c, uint32_t address, uint32_t value) {
  vtCorvanDSM_writeRegister(c, address, value);
  vtCorvanDSM_padCommandStream(c);
}

// Rounds to nearest by adding a half and truncating, so 127.5 gives 128. Going through int64_t
// keeps the conversion of a negative value defined. There is no clamp, so a caller packing bytes
// must pass values that fit in one.
uint32_t toUnit(float v) { return uint32_t(int64_t(v + 0.5f)); }

// The raster position's fog value into the span and the fog factor of it.
void rasterFog(DsmPrivateContext *c, DsmSpanContext *span) {
  DiPublicContext *di = vtCorvanDSM_currentDi();
  // A missing service or context counts as fog value 0. The value has to be in the span before
  // computeFog is called on it.
  const float fog = di && di->contextServices.rasterPosFogValue ? di->contextServices.rasterPosFogValue() : 0.0f;
  span->attributes[DSM_ATTR_FOG] = fog;
  vtCorvanDSM_computeFog(c, span);
}

// The raster colour index fogged in software (colour-index contexts).
float foggedRasterIndex(DsmPrivateContext *c, const OglContext *gl) {
  // Works in the context's own span, overwriting its fog attribute and first colour component. The
  // index goes in just before applyFog and the fogged result is read back from the same place.
  DsmSpanContext &span = c->span;
  rasterFog(c, &span);
  span.color[0] = gl->current.currentRasterIndex;
  vtCorvanDSM_applyFog(c, &span);
  return span.color[0];
}

// The raster texel for the board: the texture-colour packet, which the
// board's texture environment takes for every pixel of a bitmap or image.
void sendRasterTexel(DsmPrivateContext *c, const OglContext *gl) {
  DsmSamplerState sampler{};
  TexelRgba texel{};
  if (vtCorvanDSM_rasterTexel(c, gl, &sampler, &texel))
    packet(c, DSM_REG_TEXTURE_COLOR, vtCorvanDSM_texelColourWord(c, texel));
}

// A bitmap colour word (A, R, G, B bytes) textured in software.
uint32_t texturedColourWord(DsmPrivateContext *c, const OglContext *gl, uint32_t word) {
  // The word keeps alpha on top while the array runs R, G, B, A: 0x80FF4000 becomes 255, 64, 0,
  // 128. The return statement reverses this order.
  float colour[4] = {float((word >> 16) & 0xFF), float((word >> 8) & 0xFF), float(word & 0xFF), float(word >> 24)};
  if (!vtCorvanDSM_textureRasterColour(c, gl, colour)) return word;
  // Clamps to 0..255 before converting, so no channel spills into its neighbour. Testing for v > 0
  // first also sends a NaN to 0.
  const auto byte = [](float v) { return v > 0.0f ? (v >= 255.0f ? 255u : uint32_t(v + 0.5f)) : 0u; };
  return byte(colour[3]) << 24 | byte(colour[0]) << 16 | byte(colour[1]) << 8 | byte(colour[2]);
}

// Texturing and fog of drawPixels and copyPixels at the raster position.
void rasterFragmentWork(DsmPrivateContext *c, const OglContext *gl, bool depth) {
  // Only the board's texturing is used on this path, so BFD_NO_HW_TEXTURE counts as texturing off.
  // Bitmaps differ: they have a software route for that case.
  const bool texturing = vtCorvanDSM_rasterTextured(c, gl) && !(c->bfdFront & BFD_NO_HW_TEXTURE);
  const bool fog = c->remf & REMF_FOG;
  if (!texturing && !fog) return;
  vtCorvanDSM_beginSpanFragment(c, &c->span);
  if (c->rmmf & RMMF_COLOR_RGBA) {
    if (texturing) sendRasterTexel(c, gl);
    if (fog) {
      rasterFog(c, &c->span);
      // The factor is sent as a level out of 255: 0.5 becomes 127.5 and rounds to 128.
      packet(c, DSM_REG_FOG_FACTOR, toUnit(c->span.fogFactor * 255.0f));
    }
  } else if (!fog) {
    // Colour-index pixels are not textured: with fog off there is nothing to do.
  } else if (depth) {
    // Replaces the unfogged index that the caller stored at its start, so this must run after that
    // assignment and before the chain.
    c->pixelRasterIndex = int32_t(oglNearestIndex(foggedRasterIndex(c, gl)));
  } else {
    // The kernel's software pass fogs with the span's fog value: store the
    // raster position's before asking for it.
    rasterFog(c, &c->span);
    // The flag is meant for one operation; drawPixels and copyPixels clear it once their chain has
    // run.
    c->fragment.pixelPathFlags |= DSM_PATH_INDEX_FOG;
  }
}

// Drops the transfer and zoom stages while the GL state has them inactive. With neither active, a
// draw asks only for unpack, fragment and put.
uint32_t requiredStages(uint32_t all, const OglContext *gl) {
  uint32_t stages = all;
  if (!gl->pixelMode.pixelTransferActive) stages &= ~DSM_STAGE_TRANSFER;
  if (!gl->pixelMode.pixelZoomActive) stages &= ~DSM_STAGE_ZOOM;
  return stages;
}

} // namespace

// Picks a writer class from the exact channel sizes, fills shifts and maxima from the class table
// or by computation, then converts the GL write mask to that layout. The mask step reads the
// shifts and maxima, so it has to come last.
void vtCorvanDSM_setUpFragmentLayout(DsmPrivateContext *c) {
  DsmFragmentTarget &t = c->fragment.target;
  uint32_t writer = DSM_FB_GENERIC;
  if (c->colourMode == DSM_COLOUR_INDEX) {
    writer = c->colourBits == 12 ? DSM_FB_INDEX12 : c->colourBits == 8 ? DSM_FB_INDEX8
             : c->colourBits == 4 ? DSM_FB_INDEX4 : DSM_FB_GENERIC;
  } else if (c->redBits == 8 && c->greenBits == 8 && c->blueBits == 8) {
    // Only exact matches get a dedicated writer: 8-8-8 with 8 alpha bits is ARGB8888 and with none
    // RGB888, but with 2 alpha bits it falls to the generic class.
    writer = c->alphaBits == 8 ? DSM_FB_ARGB8888 : c->alphaBits == 0 ? DSM_FB_RGB888 : DSM_FB_GENERIC;
  } else if (c->redBits == 4 && c->greenBits == 4 && c->blueBits == 4) {
    writer = c->alphaBits == 4 ? DSM_FB_ARGB4444 : c->alphaBits == 0 ? DSM_FB_RGB444 : DSM_FB_GENERIC;
  } else if (c->redBits == 3 && c->greenBits == 3 && c->blueBits == 2 && c->alphaBits == 0) {
    writer = DSM_FB_RGB332;
  }
  t.writerClass = writer;
  if (writer < DSM_FB_GENERIC) {
    // The class doubles as the table index, so the classes below DSM_FB_GENERIC and the rows of
    // kDsmLayouts must stay in the same order.
    const DsmColourLayoutDesc &l = kDsmLayouts[writer];
    t.bytesPerPixel = l.bytes;
    for (int k = 0; k < 4; ++k) {
      t.channelShift[k] = l.shift[k];
      t.channelMax[k] = l.max[k];
    }
  } else {
    // Any other layout: channels packed blue lowest into 4-byte pixels.
    const uint32_t bits[4] = {c->redBits, c->greenBits, c->blueBits, c->alphaBits};
    // For 5-6-5 without alpha this gives red 11, green 5 and blue 0, and alpha takes the no-shift
    // marker.
    const uint32_t shifts[4] = {c->greenBits + c->blueBits, c->blueBits, 0,
                                c->alphaBits ? c->redBits + c->greenBits + c->blueBits : DSM_NO_ALPHA_SHIFT};
    t.bytesPerPixel = 4;
    for (int k = 0; k < 4; ++k) {
      t.channelShift[k] = shifts[k];
      // Shifting a 32-bit value by 32 or more is undefined, hence the separate case. Five bits
      // give 31, and an absent channel gives 0.
      t.channelMax[k] = bits[k] >= 32 ? 0xFFFFFFFFu : (1u << bits[k]) - 1;
    }
  }
  t.rowBytes = kFbRowBytes;
  // The GL colour mask (kept as 8-8-8-8 pixel bits, or the index mask) as
  // bits of this layout.
  const uint32_t gl = c->fragment.colourWriteMask;
  uint32_t mask = 0;
  if (c->colourMode == DSM_COLOUR_INDEX) {
    mask = gl & t.channelMax[0];
  } else {
    static const uint32_t kGlChannel[4] = {0xFFu << 16, 0xFFu << 8, 0xFFu, 0xFFu << 24};
    // A channel is writable as a whole if any of its eight GL mask bits is set. With 5-6-5 and
    // only red enabled, 31 shifted by 11 gives 0xF800. Channels with a shift of 32 or more
    // contribute nothing.
    for (int k = 0; k < 4; ++k)
      if ((gl & kGlChannel[k]) && t.channelShift[k] < 32) mask |= t.channelMax[k] << t.channelShift[k];
  }
  t.colorWriteMask = mask;
  t.depthScale = c->fragment.depthRange;
}

uint32_t vtCorvanDSM_fbPixelCode(const DsmPrivateContext *c) { return (c->drawBufferWord >> 16) & 0x3F; }

uint32_t vtCorvanDSM_colorFbFormatMask(const DsmPrivateContext *c) {
  if (c->colourMode == DSM_COLOUR_INDEX) return DSM_FB_MASK_INDEX;
  return c->alphaBits ? DSM_FB_MASK_RGBA : DSM_FB_MASK_RGBX;
}

uint32_t vtCorvanDSM_bitmapColorWord(const DsmPrivateContext *c, const OglContext *gl) {
  const DsmFragmentState &f = c->fragment;
  switch (vtCorvanDSM_fbPixelCode(c)) {
  case 0:
  case 1:
  // For these codes the word is the rounded raster index itself, with no channel packing.
  case 2: return uint32_t(oglNearestIndex(gl->current.currentRasterIndex));
  case 4:
  case 5:
  case 7: {
    // Whole bytes: the board keeps the nearest step of a 3-3-2 or 4-4-4
    // buffer, so white is 0xFF there too, not the channel field's 0xE0.
    const float *rgba = gl->current.currentRasterColor;
    // Alpha is scaled by the context's own alpha maximum, the other channels by 255. With that
    // maximum at 255, the colour (1, 0.5, 0, 1) packs to 0xFFFF8000.
    return toUnit(rgba[3] * f.colourMax[3]) << 24 | toUnit(rgba[0] * kFullLevel) << 16 |
           toUnit(rgba[1] * kFullLevel) << 8 | toUnit(rgba[2] * kFullLevel);
  }
  default: return 0; // the pixel code derives no colour from the raster colour
  }
}

// In double: a float just above a half-way point must not round onto it.
int32_t vtCorvanDSM_rasterPixel(float v) {
  // Exact halves go down: a grid value of 10.5 gives ceil(11) - 1 = 10, while 10.6 gives
  // ceil(11.1) - 1 = 11.
  return vtPixels_clampedPixel(std::ceil(vtCorvanDSM_rasterGrid(v) + 0.5) - 1.0);
}

uintptr_t vtCorvanDSM_rasterFramebufferAddress(const DsmPrivateContext *c, const OglContext *gl) {
  float rx = gl->current.currentRasterPosition[0], ry = gl->current.currentRasterPosition[1];
  // Compares the bit pattern so that only values with the sign bit set pass, leaving out negative
  // zero, which is exactly 0x80000000. A zoom of -1 is 0xBF800000 and steps back.
  if (std::bit_cast<uint32_t>(gl->pixelMode.zoomX) > 0x80000000u) rx -= 1.0f;
  if (std::bit_cast<uint32_t>(gl->pixelMode.zoomY) > 0x80000000u) ry -= 1.0f;
  const intptr_t x = vtCorvanDSM_rasterPixel(rx), y = vtCorvanDSM_rasterPixel(ry);
  // Four bytes a pixel and 8192 a row, so pixel (10, 2) lies 40 + 16384 = 16424 bytes past the
  // base. The coordinates are signed, so a position left of or below the origin gives an address
  // before the base.
  return c->framebufferBase + uintptr_t(4 * x + 8192 * y);
}

void vtCorvanDSM_setRasterPos(void) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  OglContext *gl = record ? record->oglContext : nullptr;
  if (!c || !gl) return;
  validateWhenDirty(c);
  const DsmFragmentState &f = c->fragment;
  // The position is overwritten in place, from device coordinates to window coordinates. Each call
  // therefore needs a freshly stored position; a second call on the same one would transform it
  // twice.
  float *p = gl->current.currentRasterPosition;
  const float n = gl->viewport.depthRange[0], far = gl->viewport.depthRange[1];
  // Maps -1..1 onto the viewport: with a half width of 320 and an x origin of 10, a coordinate of
  // 0 lands at 330.
  p[0] = (p[0] + 1.0f) * f.viewportHalfWidth + float(f.viewportX);
  p[1] = (p[1] + 1.0f) * f.viewportHalfHeight + float(f.viewportY);
  // Maps -1 to the near value and 1 to the far value; with a depth range of 0 to 1, a z of 0
  // becomes 0.5.
  p[2] = (far - n) * p[2] * 0.5f + (n + far) * 0.5f;
  // The depth word of z: the step a polygon's fragment at z takes.
  packet(c, DSM_REG_RASTER_DEPTH, depthWordOf(p[2], c->depthMax));
}

// The last two float arguments, the raster move, are unnamed and unused, so the raster position is
// not advanced here.
void vtCorvanDSM_bitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat, GLfloat,
                        const GLubyte *bitmap) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  OglContext *gl = record ? record->oglContext : nullptr;
  if (!c || !gl) return;
  validateWhenDirty(c);
  restoreDrawRegisters(c);
  vtCorvanDSM_setUpFragmentLayout(c);
  // The origins are stored as float bit patterns, not converted integers: 1.0f is held as
  // 0x3F800000. The const_cast only fits the buffer's pointer type.
  DsmPixelBuffer source{const_cast<GLubyte *>(bitmap), width, height, GL_COLOR_INDEX, GL_BITMAP, 0, 0, 0, 0,
                        std::bit_cast<uint32_t>(xorig), std::bit_cast<uint32_t>(yorig)};

  // The plain colour is the starting point; software texturing or index fog may replace it before
  // it is sent, so the colour packet comes after both.
  uint32_t colour = vtCorvanDSM_bitmapColorWord(c, gl);
  const bool textured = vtCorvanDSM_rasterTextured(c, gl);
  if (textured || (c->remf & REMF_FOG)) {
    vtCorvanDSM_beginSpanFragment(c, &c->span);
    if (c->rmmf & RMMF_COLOR_RGBA) {
      if (textured) {
        // Software texturing changes the colour word itself, while the board's texturing leaves
        // the word alone and sends a texel packet beside it.
        if (c->bfdFront & BFD_NO_HW_TEXTURE) colour = texturedColourWord(c, gl, colour);
        else sendRasterTexel(c, gl);
      }
      if (c->remf & REMF_FOG) {
        rasterFog(c, &c->span);
        packet(c, DSM_REG_FOG_FACTOR, toUnit(c->span.fogFactor * 255.0f));
      }
    } else if (c->remf & REMF_FOG) { // colour-index bitmaps are fogged, never textured
      colour = uint32_t(oglNearestIndex(foggedRasterIndex(c, gl)));
    }
  }
  setModeWhenStale(c, 2);
  packet(c, DSM_REG_BITMAP_COLOR, colour);

  c->fbFormatMask = DSM_FB_MASK_BITMAP;
  if (vtCorvanDSM_pixelChainStale(c, DSM_PIXEL_BITMAP, GL_COLOR_INDEX, GL_BITMAP))
    vtCorvanDSM_choosePixelStages(c, DSM_PIXEL_BITMAP, GL_COLOR_INDEX, GL_BITMAP);
  // Room for one re-packed row of the software pass: a whole number of words.
  std::vector<uint32_t> scratch((size_t(width > 0 ? width : 0) + 31) / 32 + 1);
  // The destination points into the scratch vector, which must therefore stay alive until the
  // stages have run. It takes the same origins as the source.
  DsmPixelBuffer destination{scratch.data(), width, height, GL_COLOR_INDEX, GL_BITMAP, 1, kFbRowBytes,
                             0, 0, source.xOrigin, source.yOrigin};
  vtCorvanDSM_runPixelStages(c, &source, &destination, DSM_PIXEL_BITMAP);
}

void vtCorvanDSM_drawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  OglContext *gl = record ? record->oglContext : nullptr;
  if (!c || !gl) return;
  // Stored before any fog work, because a fogged depth image in a colour-index context overwrites
  // it with the fogged index.
  c->pixelRasterIndex = int32_t(oglNearestIndex(gl->current.currentRasterIndex));
  validateWhenDirty(c);
  restoreDrawRegisters(c);
  vtCorvanDSM_setUpFragmentLayout(c);

  int32_t mode;
  DsmPixelBuffer destination{};
  std::vector<uint8_t> scratch;
  if (format == GL_STENCIL_INDEX) {
    mode = 5;
    c->fbFormatMask = DSM_FB_MASK_STENCIL;
    destination.bytesPerPixel = 1;
    // Stencil goes to a buffer of one byte a pixel, not to a frame-buffer address. Negative sizes
    // count as 0 and four spare bytes are added, so 5 by 3 takes 19 bytes and an empty image still
    // has storage.
    scratch.resize(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) + 4);
    destination.data = scratch.data();
    packet(c, DSM_REG_WRITE_LANE_SELECT, kStencilLanes);
  } else if (format == GL_DEPTH_COMPONENT) {
    mode = 4;
    c->fbFormatMask = DSM_FB_MASK_DEPTH;
    destination.bytesPerPixel = 4;
    destination.data = reinterpret_cast<void *>(vtCorvanDSM_rasterFramebufferAddress(c, gl));
  } else {
    // Colour-index contexts keep their current write lanes here; the restoring packet at the end
    // is sent in either case.
    if (c->colourMode != DSM_COLOUR_INDEX) packet(c, DSM_REG_WRITE_LANE_SELECT, kColourWriteLanes);
    mode = 3;
    c->fbFormatMask = vtCorvanDSM_colorFbFormatMask(c);
    destination.bytesPerPixel = 4;
    destination.data = reinterpret_cast<void *>(vtCorvanDSM_rasterFramebufferAddress(c, gl));
  }
  DsmPixelBuffer source{const_cast<void *>(pixels), width, height, format, type, 0, 0, 0, 0};
  // Comes before the staleness test because it may set the index-fog path flag.
  rasterFragmentWork(c, gl, format == GL_DEPTH_COMPONENT);
  setModeWhenStale(c, mode);

  PixelStageChain &chain = c->pixelChains[DSM_PIXEL_DRAW];
  // Worked out again on each call, since transfer and zoom can change between draws, and stored
  // before the chain is tested or chosen.
  chain.requiredStages = requiredStages(DSM_STAGE_UNPACK | DSM_STAGE_TRANSFER | DSM_STAGE_ZOOM |
                                            DSM_STAGE_FRAGMENT | DSM_STAGE_PUT, gl);
  if (vtCorvanDSM_pixelChainStale(c, DSM_PIXEL_DRAW, format, type))
    vtCorvanDSM_choosePixelStages(c, DSM_PIXEL_DRAW, format, type);
  destination.width = width;
  destination.height = height;
  // Turns the mask set above back into one format and one type: the RGBA mask gives GL_RGBA and
  // GL_UNSIGNED_BYTE.
  vtCorvanDSM_pixelFormatFromMask(c->fbFormatMask, &destination.format, &destination.type);
  destination.rowBytes = kFbRowBytes;
  vtCorvanDSM_runPixelStages(c, &source, &destination, DSM_PIXEL_DRAW);

  // Without this the flag would stay set for later operations that did not ask for index fog.
  c->fragment.pixelPathFlags &= ~DSM_PATH_INDEX_FOG;
  packet(c, DSM_REG_WRITE_LANE_SELECT, c->writeLaneSelect);
}

void vtCorvanDSM_copyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  OglContext *gl = record ? record->oglContext : nullptr;
  if (!c || !gl) return;
  c->pixelRasterIndex = int32_t(oglNearestIndex(gl->current.currentRasterIndex));
  validateWhenDirty(c);
  restoreDrawRegisters(c);
  vtCorvanDSM_setUpFragmentLayout(c);

  DsmPixelBuffer source{}, destination{};
  std::vector<uint8_t> scratch;
  const bool colourIndex = c->colourMode == DSM_COLOUR_INDEX;
  if (type == GL_STENCIL) {
    scratch.resize(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) + 4);
    destination.data = scratch.data();
    destination.bytesPerPixel = 1;
    // Stencil rows are rounded up to a multiple of four bytes, so a width of 5 takes 8. Depth and
    // colour rows use four bytes a pixel and need no rounding.
    source.rowBytes = (width + 3) & ~3;
    c->fbFormatMask = DSM_FB_MASK_STENCIL;
    packet(c, DSM_REG_WRITE_LANE_SELECT, kStencilLanes);
    packet(c, DSM_REG_READ_LANE_SELECT, kStencilLanes);
  } else if (type == GL_DEPTH) {
    destination.bytesPerPixel = 4;
    source.rowBytes = 4 * width;
    destination.data = reinterpret_cast<void *>(vtCorvanDSM_rasterFramebufferAddress(c, gl));
    c->fbFormatMask = DSM_FB_MASK_DEPTH;
  } else {
    if (!colourIndex) {
      packet(c, DSM_REG_WRITE_LANE_SELECT, kColourWriteLanes);
      // A copy also reads the frame buffer, so it selects read lanes as well as write lanes, and
      // both are restored at the end.
      packet(c, DSM_REG_READ_LANE_SELECT, kColourReadLanes);
    }
    destination.bytesPerPixel = 4;
    source.rowBytes = 4 * width;
    destination.data = reinterpret_cast<void *>(vtCorvanDSM_rasterFramebufferAddress(c, gl));
    c->fbFormatMask = vtCorvanDSM_colorFbFormatMask(c);
  }
  uint32_t format = 0, pixelType = 0;
  // Source and destination share this one pair, since both sides of a copy are the frame buffer's
  // own format.
  vtCorvanDSM_pixelFormatFromMask(c->fbFormatMask, &format, &pixelType);
  source.width = width;
  source.height = height;
  source.format = format;
  source.type = pixelType;
  // The source has no data pointer; it is described by its frame-buffer coordinates, and the get
  // stage takes the place a draw gives to unpack.
  source.sourceX = x;
  source.sourceY = y;
  source.bytesPerPixel = destination.bytesPerPixel;
  rasterFragmentWork(c, gl, type == GL_DEPTH);

  // Set before the chain is tested and chosen, and cleared after the run together with the
  // index-fog flag.
  c->fragment.pixelPathFlags |= DSM_PATH_COPY;
  PixelStageChain &chain = c->pixelChains[DSM_PIXEL_COPY];
  chain.requiredStages = requiredStages(DSM_STAGE_GET | DSM_STAGE_TRANSFER | DSM_STAGE_ZOOM |
                                            DSM_STAGE_FRAGMENT | DSM_STAGE_PUT, gl);
  if (vtCorvanDSM_pixelChainStale(c, DSM_PIXEL_COPY, format, pixelType))
    vtCorvanDSM_choosePixelStages(c, DSM_PIXEL_COPY, format, pixelType);
  destination.width = width;
  destination.height = height;
  destination.format = format;
  destination.type = pixelType;
  destination.rowBytes = kFbRowBytes;
  vtCorvanDSM_runPixelStages(c, &source, &destination, DSM_PIXEL_COPY);

  c->fragment.pixelPathFlags &= ~kCopyAndFogBits;
  packet(c, DSM_REG_WRITE_LANE_SELECT, c->writeLaneSelect);
  packet(c, DSM_REG_READ_LANE_SELECT, c->readLaneSelect);
}

void vtCorvanDSM_readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                            void *pixels) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!c) return;
  validateWhenDirty(c);
  // Colour reads use mode 15 for index contexts and 12 for the others; stencil and depth reads
  // override either choice.
  int32_t mode = c->colourMode == DSM_COLOUR_INDEX ? 15 : 12;
  if (format == GL_STENCIL_INDEX) mode = 14;
  else if (format == GL_DEPTH_COMPONENT) mode = 13;
  vtCorvanDSM_setAccessMode(c, mode);
  // 0x1F00 is the stale bits of modes 1 to 5 together, 0x100 up to 0x1000, so the next bitmap,
  // draw or copy sets its mode afresh.
  if (DiPublicContext *di = vtCorvanDSM_currentDi()) di->flags |= 0x1F00; // every write mode must be set again
  // The sizes are cast to unsigned, so width and height must not be negative by this point.
  vtCorvanDSM_readPixelsPacked(c, x, y, uint32_t(width), uint32_t(height), format, type, pixels);
}
