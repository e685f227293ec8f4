// The pixel paths' life with the device context: the four pixel-stage
// chains set up at creation.
#pragma once

#include "dsm_private_context.h"

// The stages each class's chain must cover: read (get, transfer, pack), copy
// (get, transfer, zoom, fragment, put), draw (unpack, transfer, zoom,
// fragment, put), bitmap (unpack, fragment, put).
enum : uint32_t {
  DSM_PIXEL_READ_STAGES = 0x58,
  DSM_PIXEL_COPY_STAGES = 0x57,
  DSM_PIXEL_DRAW_STAGES = 0x37,
  DSM_PIXEL_BITMAP_STAGES = 0x23,
};

// The descriptor tables the chains choose from: the pixel table (read, copy
// and draw) and the bitmap table. Each ends with a row of zeros; the rows
// come with the pixel operations.
extern const PixelStageDescriptor vtCorvanDSM_pixelStageTable[];
extern const PixelStageDescriptor vtCorvanDSM_bitmapStageTable[];

// Sets one chain up over table: its required stages, its table, and the
// union of what the rows that fit within those stages test (stage bits left
// out of the path flags; the frame-buffer formats of rows that get or put).
void vtCorvanDSM_initPixelChain(PixelStageChain *chain, uint32_t requiredStages, const PixelStageDescriptor *table);
// Called last by device-context creation: the four chains in the order read,
// copy, draw, bitmap. The cached fields stay zero, so the first operation of
// each class selects.
void vtCorvanDSM_initPixelPaths(DsmPrivateContext *context);
// Called last by device-context destruction; does nothing.
void vtCorvanDSM_termPixelPaths(DsmPrivateContext *context);
