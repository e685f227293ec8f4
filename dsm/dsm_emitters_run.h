// What the emitters and the outline handlers share: one run of vertices
// written with the vertex writer of the colour mode.
#pragma once

#include "dsm_private_context.h"
#include "pcm_services.h"

// Writes the colour and position packets of each vertex of a list (entries
// without a vertex are passed over; a null list writes nothing).
typedef void (*DsmVertexWriter)(DsmPrivateContext *context, const OglContext *gl, uint32_t numVertices,
                                const PcmVertexPtrBlock *vertices);
extern const DsmVertexWriter vtCorvanDSM_indexVertexWriter;
extern const DsmVertexWriter vtCorvanDSM_rgbaVertexWriter;

// The start packet (unless headerFlags continues a primitive), control and
// class, the vertices, the end packet, then the 8-byte pad. A colour-index
// run under fog and flat shading is drawn as vtCorvanDSM_emitFlatFogIndexRun
// draws it, flatSource naming the vertex a polygon outline's pieces show.
void vtCorvanDSM_emitRun(DsmPrivateContext *context, DsmVertexWriter writer, uint32_t numVertices,
                         PcmVertexPtrBlock *vertices, uint32_t headerFlags, const PcmVertex *flatSource = nullptr);

// The flags of the run's first header; 0 when there is none.
inline uint32_t dsmFirstHeaderFlags(PcmPrimHeader **prims) { return prims && *prims ? (*prims)->flags : 0; }
