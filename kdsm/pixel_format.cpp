// The pixel-format tables of each mode with their registry patches,
// DrvDescribePixelFormat, DrvSetPixelFormat and WNDOBJ_SETUP.
#include "engine/boot.h"
#include "kdsm_objects.h"

namespace {

// X(flags, type, colour bits, red bits/shift, green, blue, depth is 24,
// stencil 4; accumulation 16/16/16 for RGBA formats, none for colour index).
constexpr PIXELFORMATDESCRIPTOR format(DWORD flags, BYTE type, BYTE colorBits, BYTE redBits, BYTE redShift,
                                       BYTE greenBits, BYTE greenShift, BYTE blueBits, BYTE blueShift) {
  PIXELFORMATDESCRIPTOR d{};
  d.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  d.nVersion = 2;
  d.dwFlags = flags;
  d.iPixelType = type;
  d.cColorBits = colorBits;
  d.cRedBits = redBits;
  d.cRedShift = redShift;
  d.cGreenBits = greenBits;
  d.cGreenShift = greenShift;
  d.cBlueBits = blueBits;
  d.cBlueShift = blueShift;
  // 48 is the sum of the three 16-bit channels. Accumulation alpha stays 0 unless
  // vtKdsm_patchPixelFormat adds it.
  if (type == PFD_TYPE_RGBA) {
    d.cAccumBits = 48;
    d.cAccumRedBits = d.cAccumGreenBits = d.cAccumBlueBits = 16;
  }
  d.cDepthBits = 24;
  d.cStencilBits = 4;
  d.bReserved = 1; // one overlay plane
  return d;
}

// Order matters in these tables: vtKdsm_pixelFormatCount hides entries by shortening the count, so
// the optional ones must come last. Here the two colour-index formats follow the two 3-3-2 RGBA
// ones.
constexpr PIXELFORMATDESCRIPTOR kTableA[] = {
    format(0x25, PFD_TYPE_RGBA, 8, 3, 5, 3, 2, 2, 0),
    format(0x24, PFD_TYPE_RGBA, 8, 3, 5, 3, 2, 2, 0),
    format(0x125, PFD_TYPE_COLORINDEX, 8, 0, 0, 0, 0, 0, 0),
    format(0x134, PFD_TYPE_COLORINDEX, 8, 0, 0, 0, 0, 0, 0),
};
// The last entry has the stereo flag (0x2 in 0x27) and is counted only when stereo is enabled.
constexpr PIXELFORMATDESCRIPTOR kTableB[] = {
    format(0x25, PFD_TYPE_RGBA, 32, 8, 16, 8, 8, 8, 0),
    format(0x34, PFD_TYPE_RGBA, 32, 8, 16, 8, 8, 8, 0),
    format(0x27, PFD_TYPE_RGBA, 32, 4, 8, 4, 4, 4, 0),
};
// The double-buffered entry has 4 bits per channel instead of 8, and is counted only with the
// ColorRecovery switch on.
constexpr PIXELFORMATDESCRIPTOR kTableC[] = {
    format(0x34, PFD_TYPE_RGBA, 32, 8, 16, 8, 8, 8, 0),
    format(0x25, PFD_TYPE_RGBA, 32, 4, 8, 4, 4, 4, 0),
};

DrvBoardRecord *boardOfDevice(DHPDEV device) {
  if (!device)
    return nullptr;
  // The chain is tested link by link, so a board whose module is absent or has no register base
  // counts as no board.
  DrvBoardRecord *board = reinterpret_cast<DrvPdev *>(device)->boardRecord;
  return board && board->block.modulePrivate && board->block.modulePrivate->registerBase ? board : nullptr;
}

} // namespace

const PIXELFORMATDESCRIPTOR *vtKdsm_formatTable() {
  const DrvModeEntry &mode = kdsmMode();
  if (mode.bitsPerPixel == 8)
    return kTableA;
  return mode.screenWidth == 1600 ? kTableC : kTableB;
}

// Its branches must match those of vtKdsm_formatTable, and no count may exceed the chosen table's
// length, because vtKdsm_pixelFormatEntry indexes the table on the strength of this number alone.
uint32_t vtKdsm_pixelFormatCount() {
  const DrvModeEntry &mode = kdsmMode();
  if (mode.bitsPerPixel == 8)
    return vtKdsm_readSwitch(KDSM_SWITCH_ColorIndexAcceleration) ? 4 : 2;
  if (mode.screenWidth == 1600)
    return vtKdsm_readSwitch(KDSM_SWITCH_ColorRecovery) ? 2 : 1;
  return kdsmModule()->stereoEnabled ? 3 : 2;
}

const PIXELFORMATDESCRIPTOR *vtKdsm_pixelFormatEntry(LONG index) {
  // Format indices start at 1. Testing for less than 1 first keeps a negative index from turning
  // into a large unsigned one.
  if (index < 1 || uint32_t(index) > vtKdsm_pixelFormatCount())
    return nullptr;
  return &vtKdsm_formatTable()[index - 1];
}

// Works on a copy, leaving the constant tables as they are; the switches are read again on each
// call.
PIXELFORMATDESCRIPTOR vtKdsm_patchPixelFormat(const PIXELFORMATDESCRIPTOR &entry) {
  PIXELFORMATDESCRIPTOR d = entry;
  if (d.dwFlags & PFD_DOUBLEBUFFER) {
    // A stereo format gets the exchange flag even with FastBufferSwaps off.
    const bool exchange = vtKdsm_readSwitch(KDSM_SWITCH_FastBufferSwaps) || (d.dwFlags & PFD_STEREO);
    d.dwFlags |= exchange ? PFD_SWAP_EXCHANGE : PFD_SWAP_COPY;
  }
  if (vtKdsm_readSwitch(KDSM_SWITCH_PixelFormatDepth32))
    d.cDepthBits = 32;
  // More than 3 red bits leaves out the 3-3-2 formats and the colour-index ones, which have 0.
  // Alpha goes directly above red: 8 bits at shift 16 put it at 24, and 4 bits at shift 8 put it
  // at 12.
  if (vtKdsm_readSwitch(KDSM_SWITCH_PixelFormatAlpha) && d.cRedBits > 3) {
    d.cAlphaBits = d.cRedBits;
    d.cAlphaShift = BYTE(d.cRedBits + d.cRedShift);
    d.cAccumAlphaBits = 16;
  }
  return d;
}

LONG vtKdsm_describePixelFormat(DHPDEV device, LONG index, ULONG bytes, PIXELFORMATDESCRIPTOR *pfd) {
  DrvBoardRecord *board = boardOfDevice(device);
  if (!board)
    return 0;
  g_kdsmBoard = board;
  const LONG count = LONG(vtKdsm_pixelFormatCount());
  // With no descriptor to fill, this is a query for the count, answered before the index is looked
  // at.
  if (!pfd || bytes == 0)
    return count;
  const PIXELFORMATDESCRIPTOR *entry = vtKdsm_pixelFormatEntry(index);
  // A larger buffer is accepted, but only one PIXELFORMATDESCRIPTOR is written to it.
  if (bytes < sizeof(PIXELFORMATDESCRIPTOR) || !entry)
    return 0;
  *pfd = vtKdsm_patchPixelFormat(*entry);
  return count;
}

BOOL vtKdsm_setPixelFormat(SURFOBJ *surface, LONG index, HWND window) {
  DrvBoardRecord *board = surface ? boardOfDevice(surface->dhpdev) : nullptr;
  if (!board)
    return FALSE;
  g_kdsmBoard = board;
  const PIXELFORMATDESCRIPTOR *entry = vtKdsm_pixelFormatEntry(index);
  if (!entry)
    return FALSE;
  // The window is set up from the table entry itself, without the registry patches that
  // vtKdsm_describePixelFormat applies.
  return vtKdsm_setupWindow(surface, window, index, *entry);
}

// Leaves g_kdsmBoard as it is, where vtKdsm_setPixelFormat first sets it from the surface's
// device.
ULONG vtKdsm_wndobjSetup(SURFOBJ *surface, const OglWndobjSetup &setup) {
  const PIXELFORMATDESCRIPTOR *entry = vtKdsm_pixelFormatEntry(setup.pixelFormat);
  if (!entry)
    return 0;
  return vtKdsm_setupWindow(surface, reinterpret_cast<HWND>(setup.window), setup.pixelFormat, *entry) ? 1 : 0;
}
