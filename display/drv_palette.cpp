// Palettes: each device's default palette by the colour format of its mode,
// and palette changes of indexed devices loaded into the colour map.
#include <cstring>

#include "drv_internal.h"
#include "hw_module.h"

// Entries 0-9 and 246-255; red in bits 0-7, green 8-15, blue 16-23.
const uint32_t kDrvFixedColors[20] = {
    0x00000000, 0x00000080, 0x00008000, 0x00008080, 0x00800000, 0x00800080, 0x00808000,
    0x00C0C0C0, 0x00C0DCC0, 0x00F0CAA6, 0x00F0FBFF, 0x00A4A0A0, 0x00808080, 0x000000FF,
    0x0000FF00, 0x0000FFFF, 0x00FF0000, 0x00FF00FF, 0x00FFFF00, 0x00FFFFFF,
};

namespace {
constexpr uint32_t kPaletteEntries = 256;
}

BOOL vtDrv_createDefaultPalette(DrvPdev *device) {
  uint16_t format = vtDrv_modeRow(device->modeWord).colorFormat;
  HPALETTE palette = nullptr;
  if (format & 0x1300) {
    palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  } else if (format & 0x0080) {
    palette = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  } else if (format & 0x0440) {
    palette = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  } else {
    if (!device->paletteColors) {
      device->paletteColors = static_cast<uint32_t *>(
          EngAllocMem(FL_ZERO_MEMORY, kPaletteEntries * sizeof(uint32_t), DRV_POOL_TAG));
      if (!device->paletteColors)
        return FALSE;
    }
    std::memcpy(device->paletteColors, kDrvFixedColors, 10 * sizeof(uint32_t));
    std::memcpy(device->paletteColors + 246, kDrvFixedColors + 10, 10 * sizeof(uint32_t));
    palette = EngCreatePalette(PAL_INDEXED, kPaletteEntries, reinterpret_cast<ULONG *>(device->paletteColors), 0, 0,
                               0);
    if (!palette) {
      EngFreeMem(device->paletteColors);
      device->paletteColors = nullptr;
    }
  }
  device->defaultPalette = palette;
  return palette ? TRUE : FALSE;
}

void vtDrv_deleteDefaultPalette(DrvPdev *device) {
  if (device->defaultPalette)
    EngDeletePalette(device->defaultPalette);
  device->defaultPalette = nullptr;
  if (device->paletteColors)
    EngFreeMem(device->paletteColors);
  device->paletteColors = nullptr;
}

BOOL DrvSetPalette(DHPDEV dhpdev, PALOBJ *ppalo, FLONG, ULONG iStart, ULONG cColors) {
  DrvPdev *device = vtDrv_pdev(dhpdev);
  if (!device || !device->paletteColors)
    return FALSE;
  // Never past the end of the 256-entry table, here or in the colour map.
  uint32_t first = iStart & 0xFF;
  uint32_t count = cColors > kPaletteEntries - first ? kPaletteEntries - first : cColors;
  PALOBJ_cGetColors(ppalo, iStart, count, reinterpret_cast<ULONG *>(device->paletteColors + first));
  DrvBoardBlock *block = device->hwBlock.board;
  // A board that stopped answering refuses the load; the table keeps the
  // colours for the next full load.
  if (block->loadedPalette == device->paletteColors)
    return device->hwBlock.loadPalette(first, count, device->paletteColors + first) == 0 ? TRUE : FALSE;
  if (device->hwBlock.loadPalette(0, kPaletteEntries, device->paletteColors) != 0)
    return FALSE;
  block->loadedPalette = device->paletteColors;
  return TRUE;
}
