// The primitive-rasterizer table: 26 static rows that say which classes a
// rasterizer serves under which selection state and with which bid, the
// per-context copy made at state initialisation, the choice of the best
// qualifying row and the binders that sit in the primitive slots until a
// choice is made.
#pragma once

#include "dsm_private_context.h"
#include "pcm_services.h"

// One static row.
struct RasterizerDescriptor {
  uint32_t classMask;
  uint32_t bid;
  PcmStageFn handler; // null until the rasterizer is built
  uint32_t remfOne, remfZero;
  uint32_t rmmfOne, rmmfZero;
  uint32_t vdfOne, vdfZero;
  uint32_t bfdOne, bfdZero;
  uint32_t reserved;
};

// {geometry-processor program name, rasterizer name} of each row.
struct RasterizerNames {
  const char *program;
  const char *rasterizer;
};

extern RasterizerDescriptor vtCorvanDSM_rasterizerDescriptors[DSM_RASTERIZER_ROWS];
extern const RasterizerNames vtCorvanDSM_rasterizerNames[DSM_RASTERIZER_ROWS];

void vtCorvanDSM_initRasterizerTable(DsmPrivateContext *context);
void vtCorvanDSM_computeClassSelectionMasks(DsmPrivateContext *context);
// The best qualifying row for class with the given BFD face word, or -1.
int32_t vtCorvanDSM_chooseRasterizer(const DsmPrivateContext *context, uint32_t primitiveClass, uint32_t bfd);

// The initial content of the front and back primitive slots: choose for the
// current class, store the row's handler in the slot and run it.
int32_t vtCorvanDSM_bindFrontRasterizer(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                                        PcmPrimHeader **prims);
int32_t vtCorvanDSM_bindBackRasterizer(uint32_t numVertices, PcmVertexPtrBlock *vertices, uint32_t numPrims,
                                       PcmPrimHeader **prims);
