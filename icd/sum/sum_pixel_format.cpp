// The pixel format of a context as read at creation.
#include "glob_entry_points.h"
#include "ogl/ogl_state.h"
#include "sum/sum_window.h"

// Reads a window's pixel format through the Windows descriptors and turns it into the driver's own
// records. vtSum_describePixelFormat picks the main or layer plane descriptor and passes it to
// describe, which derives flags and channel masks; vtSum_copyPixelFormat then carries part of that
// result into a SumPixelFormat. Separately, vtSum_modeFormat takes a small summary of a format
// index, and vtSum_formatInMode compares a fresh summary with the one held in the context.
uint32_t vtSum_channelMask(uint32_t bits, uint32_t shift) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts give 0. For 5 bits
  // at shift 11 the mask is 0xF800.
  return shift >= 32 ? 0 : vtOgl_bitMask(bits) << shift;
}

namespace {
// The descriptor fields both kinds of descriptor share.
template <typename Descriptor> void describe(const Descriptor &d, SumFormatDescription *out) {
  out->rgba = d.iPixelType == PFD_TYPE_RGBA ? 1 : 0;
  out->redBits = d.cRedBits;
  out->greenBits = d.cGreenBits;
  out->blueBits = d.cBlueBits;
  out->alphaBits = d.cAlphaBits;
  out->accumRedBits = d.cAccumRedBits;
  out->accumGreenBits = d.cAccumGreenBits;
  out->accumBlueBits = d.cAccumBlueBits;
  out->accumAlphaBits = d.cAccumAlphaBits;
  out->redMask = vtSum_channelMask(d.cRedBits, d.cRedShift);
  out->greenMask = vtSum_channelMask(d.cGreenBits, d.cGreenShift);
  out->blueMask = vtSum_channelMask(d.cBlueBits, d.cBlueShift);
  out->alphaMask = vtSum_channelMask(d.cAlphaBits, d.cAlphaShift);
  // The layer descriptor's own double-buffer and stereo flags have the same values as these PFD
  // ones, so one test serves both types.
  out->doubleBuffer = (d.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0;
  out->stereo = (d.dwFlags & PFD_STEREO) ? 1 : 0;
  out->colorBits = d.cColorBits;
  out->depthBits = d.cDepthBits;
  out->stencilBits = d.cStencilBits;
  out->twelveBitColor = d.cColorBits == 12 ? 1 : 0;
  out->depthMask = vtOgl_bitMask(d.cDepthBits);
  out->stencilMask = vtOgl_bitMask(d.cStencilBits);
  out->auxBuffers = d.cAuxBuffers;
}
} // namespace

void vtSum_describePixelFormat(HDC dc, SumFormatDescription *description, int32_t layerPlane, uint8_t *swapCopy) {
  *description = SumFormatDescription{};
  const int format = GetPixelFormat(dc);
  description->pixelFormat = uint32_t(format);
  if (layerPlane == 0) {
    // Zeroed beforehand because the call's result is not checked.
    PIXELFORMATDESCRIPTOR pfd{};
    DescribePixelFormat(dc, format, sizeof pfd, &pfd);
    describe(pfd, description);
    *swapCopy = (pfd.dwFlags & PFD_SWAP_COPY) ? 1 : 0;
  } else {
    LAYERPLANEDESCRIPTOR lpd{};
    DrvDescribeLayerPlane(dc, format, layerPlane, sizeof lpd, &lpd);
    describe(lpd, description);
    *swapCopy = 0;
  }
  // Underlay planes have negative numbers, so plane -1 is stored as 0xFFFFFFFF.
  description->layerPlane = uint32_t(layerPlane);
}

SumModeFormat vtSum_modeFormat(HDC dc, int32_t index) {
  SumModeFormat mode{};
  mode.index = index;
  PIXELFORMATDESCRIPTOR pfd{};
  // An index of 0 or less is rejected before the system is asked. On either failure the result
  // carries the index with described still 0.
  if (index <= 0 || DescribePixelFormat(dc, index, sizeof pfd, &pfd) == 0) return mode;
  mode.described = 1;
  mode.pixelType = pfd.iPixelType;
  mode.colorBits = pfd.cColorBits;
  mode.redBits = pfd.cRedBits;
  mode.redShift = pfd.cRedShift;
  mode.greenBits = pfd.cGreenBits;
  mode.greenShift = pfd.cGreenShift;
  mode.blueBits = pfd.cBlueBits;
  mode.blueShift = pfd.cBlueShift;
  // Other descriptor flags are dropped, so a difference in them does not affect the comparison in
  // vtSum_formatInMode.
  mode.kindFlags = pfd.dwFlags & (PFD_DOUBLEBUFFER | PFD_STEREO | PFD_SUPPORT_GDI | PFD_NEED_PALETTE);
  return mode;
}

bool vtSum_formatInMode(HDC dc, const SumContext *sum) {
  // A format the window system did not describe at creation is not judged.
  return !sum->modeFormat.described || vtSum_modeFormat(dc, sum->modeFormat.index) == sum->modeFormat;
}

// The channel, depth and stencil masks, the format index and twelveBitColor are not carried over.
void vtSum_copyPixelFormat(SumPixelFormat *format, const SumFormatDescription *d) {
  *format = SumPixelFormat{};
  format->rgba = d->rgba;
  format->doubleBuffer = d->doubleBuffer;
  format->stereo = d->stereo;
  format->colorBits = d->colorBits;
  format->redBits = d->redBits;
  format->greenBits = d->greenBits;
  format->blueBits = d->blueBits;
  format->alphaBits = d->alphaBits;
  format->accumRedBits = d->accumRedBits;
  format->accumGreenBits = d->accumGreenBits;
  format->accumBlueBits = d->accumBlueBits;
  format->accumAlphaBits = d->accumAlphaBits;
  format->depthBits = d->depthBits;
  format->stencilBits = d->stencilBits;
  format->auxBuffers = d->auxBuffers;
  format->layerPlane = d->layerPlane;
}
