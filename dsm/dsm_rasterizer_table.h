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

// The context's copy of the table; rows whose program is named in
// VTOGL_CORVAN_DISABLE_RASTERIZERS are marked in the static table first, so
// that they can never qualify again in the process. Also sets the face
// words' texture and accelerator bits from the device.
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

// The disabled-program list from VTOGL_CORVAN_DISABLE_RASTERIZERS: names
// split at commas, white space ending a name, empty names dropped, at most
// 100 kept. Unset: nothing is disabled.
void vtCorvanDSM_readDisabledRasterizers(void);
// Whether a geometry-processor program name is on the list (exact match).
bool vtCorvanDSM_isRasterizerDisabled(const char *program);

// Puts the binders back into the slots of every class whose rows test a
// changed bit of the words requested (0x4 REMF, 0x2 RMMF, 0x8 VDF: front
// and back; 0x10 BFD front, 0x20 BFD back: that slot only), then clears the
// requested changed words.
void vtCorvanDSM_invalidateRasterizerSlots(DsmPrivateContext *context, uint32_t request);

// The debug check of the table: prints, for every combination of the bits
// the rows test and every class 1-9, the states that no row serves.
void vtCorvanDSM_verifyRasterizerSelection(const DsmPrivateContext *context);
void vtCorvanDSM_printRmmfFlags(uint32_t bits);
void vtCorvanDSM_printRemfFlags(uint32_t bits);
void vtCorvanDSM_printVdfFlags(uint32_t bits);
void vtCorvanDSM_printBfdFlags(uint32_t bits);
