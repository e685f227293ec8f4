// The pixel paths' life with the device context.
#include "dsm_pixel_paths.h"

// The tested words are OR-ed onto what the chain already holds, so they must be zero on entry.
void vtCorvanDSM_initPixelChain(PixelStageChain *chain, uint32_t requiredStages, const PixelStageDescriptor *table) {
  chain->requiredStages = requiredStages;
  chain->descriptorTable = table;
  for (const PixelStageDescriptor *row = table; row->stageMask; ++row) {
    // A row may cover part of the required stages but none outside them: with 0x23 required, a
    // mask of 0x22 stays and 0x30 is skipped for its 0x10 bit.
    if (row->stageMask & ~requiredStages) continue;
    chain->pathFlagsTested |= row->pathFlagsMask & ~DSM_STAGE_BITS;
    chain->remfTested |= row->remfMask;
    chain->rmmfTested |= row->rmmfMask;
    chain->bfdTested |= row->bfdMask;
    if (row->stageMask & DSM_STAGE_GET) chain->fbFormatsTested |= row->inputRequired;
    if (row->stageMask & DSM_STAGE_PUT) chain->fbFormatsTested |= row->outputRequired;
  }
}

void vtCorvanDSM_initPixelPaths(DsmPrivateContext *c) {
  struct ChainSetUp {
    uint32_t stages;
    const PixelStageDescriptor *table;
  };
  // A row's position is the class number that indexes pixelChains, so the order must stay read,
  // copy, draw, bitmap.
  static const ChainSetUp kChains[DSM_PIXEL_CLASSES] = {
      {DSM_PIXEL_READ_STAGES, vtCorvanDSM_pixelStageTable},
      {DSM_PIXEL_COPY_STAGES, vtCorvanDSM_pixelStageTable},
      {DSM_PIXEL_DRAW_STAGES, vtCorvanDSM_pixelStageTable},
      {DSM_PIXEL_BITMAP_STAGES, vtCorvanDSM_bitmapStageTable},
  };
  for (int k = 0; k < DSM_PIXEL_CLASSES; ++k)
    vtCorvanDSM_initPixelChain(&c->pixelChains[k], kChains[k].stages, kChains[k].table);
}

void vtCorvanDSM_termPixelPaths(DsmPrivateContext *) {}
