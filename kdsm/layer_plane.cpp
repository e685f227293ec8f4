// The overlay layer plane: its descriptor, the per-window overlay palettes,
// realizing them in the overlay colour map (or the soft double-buffered
// overlay's map), the soft overlay flip and the layer swap.
#include "kdsm_objects.h"

namespace {

constexpr int64_t kSoftOverlayEntries = 16;
constexpr int64_t kOverlayEntries = 256;

uint32_t rgbOf(uint32_t colorref) {
  return (colorref & 0xFFu) << 16 | (colorref & 0xFF00u) | (colorref >> 16 & 0xFFu);
}

} // namespace

// The map of window w's palette, the hardware acquired: the soft overlay's
// from the palette kept for it, else colour map 3 from all 256 entries.
static void loadOverlayMap(const KdsmWindow *w) {
  if (kdsmModule()->softImageOverlay) {
    vtKdsm_loadSoftOverlayMap();
    return;
  }
  vtKdsm_writeReg(BOARD_REG_CMAP_INDEX, 0x40003000);
  for (uint32_t i = 0; i < 256; ++i)
    vtKdsm_writeReg(BOARD_REG_CMAP_DATA, rgbOf(w->overlayPalette[i]));
  vtKdsm_fifoDone();
}

void vtKdsm_loadSoftOverlayMap() {
  const DrvModulePrivate *module = kdsmModule();
  vtKdsm_writeReg(BOARD_REG_CMAP_INDEX, 0x40003000);
  for (uint32_t i = 0; i < 256; ++i)
    vtKdsm_writeReg(BOARD_REG_CMAP_DATA, module->softOverlayPalette[module->overlayFrontIndex == 1 ? i >> 4 : i & 15]);
  vtKdsm_fifoDone();
}

ULONG vtKdsm_describeLayerPlane(const OglCmdDescribeLayerPlane &record) {
  if (record.layerPlane != 1 || record.bytes != sizeof(LAYERPLANEDESCRIPTOR))
    return 0;
  DrvModulePrivate *module = kdsmModule();
  module->softImageOverlay = vtKdsm_readSwitch(KDSM_SWITCH_SoftImageOverlay);
  LAYERPLANEDESCRIPTOR d{};
  d.nSize = sizeof(LAYERPLANEDESCRIPTOR);
  d.nVersion = 1;
  d.dwFlags = module->softImageOverlay ? 0x1021 : 0x1020;
  d.iPixelType = PFD_TYPE_COLORINDEX;
  d.cColorBits = module->softImageOverlay ? 1 : 8;
  d.iLayerPlane = 1;
  void *const client = reinterpret_cast<void *>(record.descriptor);
  HANDLE secured = EngSecureMemAccess(client, sizeof d, ENG_SECURE_WRITE);
  if (secured) {
    EngSecureWrite(secured, client, &d, sizeof d);
    EngUnsecureMem(secured);
  }
  return 1;
}

ULONG vtKdsm_layerPalette(const OglCmdLayerPalette &record, WNDOBJ *window, bool set) {
  KdsmWindow *w = vtKdsm_windowOf(window);
  const int64_t limit = kdsmModule()->softImageOverlay ? kSoftOverlayEntries : kOverlayEntries;
  if (record.layerPlane != 1 || !w || record.first < 0 || record.count < 0 ||
      int64_t(record.first) + record.count > limit)
    return 0;
  if (record.count == 0)
    return 0;
  void *const client = reinterpret_cast<void *>(record.entries);
  const ULONG bytes = ULONG(record.count) * 4;
  HANDLE secured = EngSecureMemAccess(client, bytes, set ? ENG_SECURE_READ : ENG_SECURE_WRITE);
  if (!secured)
    return 0;
  uint32_t *entries = w->overlayPalette + record.first;
  const BOOL done = set ? EngSecureRead(secured, client, entries, bytes) : EngSecureWrite(secured, client, entries, bytes);
  EngUnsecureMem(secured);
  return done ? ULONG(record.count) : 0;
}

ULONG vtKdsm_realizeLayerPalette(const OglCmdRealizeLayerPalette &record, WNDOBJ *window) {
  if (record.layerPlane != 1)
    return 0;
  KdsmWindow *w = vtKdsm_windowOf(window);
  DrvModulePrivate *module = kdsmModule();
  if (!record.realize) {
    if (w && module->overlayPaletteOwner == w) {
      module->overlayPaletteOwner = nullptr;
      return 1;
    }
    return 0;
  }
  if (!w)
    return 0;
  const bool conformant = vtKdsm_readSwitch(KDSM_SWITCH_MS_Conformant_Overlays);
  if (module->overlayPaletteOwner && !record.foreground && !module->softImageOverlay && conformant)
    return 1; // another window keeps the overlay colour map
  if (!vtKdsm_acquireHardware())
    return 1;
  if (module->softImageOverlay) {
    module->softOverlayPalette[0] = 0x999999;
    for (uint32_t i = 1; i < 16; ++i)
      module->softOverlayPalette[i] = rgbOf(w->overlayPalette[i]);
  }
  loadOverlayMap(w);
  module->overlayPaletteOwner = w;
  return 1;
}

void vtKdsm_reloadOverlayMap() {
  const KdsmWindow *w = kdsmModule()->overlayPaletteOwner;
  if (w && vtKdsm_acquireHardware())
    loadOverlayMap(w);
}

void vtKdsm_flipSoftOverlay(WNDOBJ *window) {
  if (!vtKdsm_acquireHardware())
    return;
  DrvModulePrivate *module = kdsmModule();
  module->overlayDrawMask = module->overlayDrawMask == 15 ? 240 : 15;
  module->overlayFrontIndex = module->overlayFrontIndex ? 0 : 1;
  vtKdsm_loadSoftOverlayMap();
  if (window) {
    const RECTL &r = window->rclClient;
    vtKdsm_fillOverlay(r.left, r.top, r.right, r.bottom, 0, module->overlayFrontIndex == 1 ? 15 : 240);
  }
}

ULONG vtKdsm_swapLayerBuffers(uint32_t planes, WNDOBJ *window) {
  if (planes & 1u) {
    // As for the engine's swap: only a double-buffered format has a back
    // buffer to show (a single-buffered window would otherwise be left
    // drawing into a hidden buffer, or repainted with another ID).
    KdsmWindow *w = vtKdsm_windowOf(window);
    if (w && (w->descriptor.dwFlags & PFD_DOUBLEBUFFER))
      vtKdsm_swapWindow(w, window);
  }
  if ((planes & ~1u) && kdsmModule()->softImageOverlay)
    vtKdsm_flipSoftOverlay(window);
  return 1;
}
