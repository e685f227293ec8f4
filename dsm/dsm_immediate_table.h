// The per-vertex table of device-direct mode (DsmImmediateTable): 120 entries
// in the order of the client driver's API table entries 0-119, and the
// latch-only variants that state initialisation patches into a context's
// copy (colour entries in colour-index mode, index entries in RGBA mode).
#pragma once

#include "api/ocm_api.h"
#include "lark_export.h"

#include <GL/gl.h>
#include <cstdint>

// Entries 2-115, exported as vtCorvanDSM_gl<Name>.
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) LARK_EXPORT_C ret vtCorvanDSM_##name params;
#include "dsm/dsm_vertex_entries.def"

// The 42 latch-only variants, exported as vtCorvanDSM_nop_gl<Name>.
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  LARK_EXPORT_C ret vtCorvanDSM_nop_##name params;
#include "dsm/dsm_latch_entries.def"

// Entries 0, 1 and 116-119.
void vtCorvanDSM_glBegin(GLenum mode);
void vtCorvanDSM_glArrayElement(GLint i);
void vtCorvanDSM_glEnd(void);
void vtCorvanDSM_arrayVertices(GLenum mode, GLint first, GLsizei count);
void vtCorvanDSM_arrayIndexedVertices(GLenum mode, GLsizei count, GLenum type, const void *indices);
void vtCorvanDSM_packedVertices(GLuint format, GLuint numWords, GLuint vertexSize, const GLuint *data, void *list);
// Loads a format if needed and sends vertices as data packets.
void vtCorvanDSM_packedCopy(GLuint format, GLuint vertexCount, GLuint wordsPerVertex, const GLuint *data);

// Slot 161: bit 0x1 the GL current attributes, bit 0x2 the materials of
// both faces, into the board (and the shadow of what it does not keep).
enum : uint32_t { DSM_PUSH_CURRENT_ATTRIBUTES = 0x1, DSM_PUSH_MATERIALS = 0x2 };
void vtCorvanDSM_pushCurrentState(uint32_t which);

enum : int {
  DSM_FIRST_COLOUR_ENTRY = 2,   // glColor3b .. glColor4usv: entries 2-33
  DSM_COLOUR_ENTRIES = 32,
  DSM_FIRST_INDEX_ENTRY = 36,   // glIndexd .. glIndexubv: entries 36-45
  DSM_INDEX_ENTRIES = 10,
};

// The module's one static table.
extern const OcmProc vtCorvanDSM_immediateTable[OCM_VERTEX_ENTRIES];
// The latch-only variant of table entry index (a colour or index entry), or
// null for any other entry.
OcmProc vtCorvanDSM_latchEntry(int index);
