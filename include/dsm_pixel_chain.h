// The device module's pixel-stage chains: one per pixel operation class
// (read, copy, draw, bitmap), each chosen from a table of stage descriptors
// and cached in the DsmPrivateContext until the state it tested changes.
#pragma once

#include <cstdint>

struct DsmPixelBuffer;

// Stage bits, most significant first: get from the frame buffer, unpack from
// client memory, transfer, pack into client memory, zoom, fragment
// operations, put into the frame buffer.
enum : uint32_t {
  DSM_STAGE_GET = 0x40,
  DSM_STAGE_UNPACK = 0x20,
  DSM_STAGE_TRANSFER = 0x10,
  DSM_STAGE_PACK = 0x08,
  DSM_STAGE_ZOOM = 0x04,
  DSM_STAGE_FRAGMENT = 0x02,
  DSM_STAGE_PUT = 0x01,
  DSM_STAGE_BITS = 0x7F,
};

// Operation classes, in the order the chains are kept.
enum : int {
  DSM_PIXEL_READ = 0,
  DSM_PIXEL_COPY = 1,
  DSM_PIXEL_DRAW = 2,
  DSM_PIXEL_BITMAP = 3,
  DSM_PIXEL_CLASSES = 4,
  DSM_PIXEL_CHAIN_STAGES = 5,
};

typedef int (*DsmPixelStageFn)(DsmPixelBuffer *input, DsmPixelBuffer *output);

// One row of a descriptor table; a stageMask of 0 ends the table. A row with
// no function leaves its stages to the board.
struct PixelStageDescriptor {
  uint32_t stageMask;
  uint32_t pathFlagsValue, pathFlagsMask;
  uint32_t remfValue, remfMask;
  uint32_t rmmfValue, rmmfMask;
  uint32_t bfdValue, bfdMask;
  uint32_t inputFormats, inputRequired;
  uint32_t outputFormats, outputRequired;
  DsmPixelStageFn stageFn;
  const char *name;
};

// The chain of one class: what the last selection saw (each masked by what
// the class's rows test), the rows it chose, and what the next selection
// must cover.
struct PixelStageChain {
  uint32_t cachedPathFlags;
  uint32_t cachedRemf, cachedRmmf, cachedBfd;
  uint32_t cachedFbFormat;
  uint32_t cachedFormat, cachedType;
  uint32_t selectedStages;
  uint32_t pathFlagsTested;
  uint32_t remfTested, rmmfTested, bfdTested;
  uint32_t fbFormatsTested;
  uint32_t stageCount;
  const PixelStageDescriptor *stages[DSM_PIXEL_CHAIN_STAGES];
  uint32_t requiredStages;
  const PixelStageDescriptor *descriptorTable;
};
