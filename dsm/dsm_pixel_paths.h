// The pixel paths' life with the device context: the four pixel-stage
// chains set up at creation.
#pragma once

#include "dsm_pixel_buffer.h"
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

// A (format, type) pair folded into one mask: a format bit in the low 19
// bits, a type bit in the high 13. Formats and types outside the table add
// no bit.
inline constexpr uint32_t DSM_MASK_FORMAT_PART = 0x7FFFF;
inline constexpr uint32_t DSM_MASK_TYPE_PART = 0xFFF80000;
uint32_t vtCorvanDSM_pixelFormatMask(uint32_t format, uint32_t type);
// The format of the first format bit of mask and the type of its first type
// bit, each in its own priority order; a part with no bit leaves its output
// alone.
void vtCorvanDSM_pixelFormatFromMask(uint32_t mask, uint32_t *format, uint32_t *type);

// Does a row's side (formats, selector) fit the current mask?
bool vtCorvanDSM_pixelRowFits(uint32_t formats, uint32_t required, uint32_t current);
// Chooses the rows of a class's chain for (format, type) under the
// context's current selection words, and stores what it saw. No row fitting
// records GL_OUT_OF_MEMORY and leaves the chain empty.
void vtCorvanDSM_choosePixelStages(DsmPrivateContext *context, int pixelClass, uint32_t format, uint32_t type);
// Is the class's cached choice stale for (format, type) and the context's
// current words?
bool vtCorvanDSM_pixelChainStale(const DsmPrivateContext *context, int pixelClass, uint32_t format, uint32_t type);
// Runs the class's chain from source to destination through the two stage
// buffers.
void vtCorvanDSM_runPixelStages(DsmPrivateContext *context, DsmPixelBuffer *source, DsmPixelBuffer *destination,
                                int pixelClass);
