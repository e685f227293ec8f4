// The primitive builder of the list compiler: packs the per-vertex calls of
// the list being compiled into packed vertex streams (dlm_vertex_format.h)
// and closes them into packed-primitive records.
//
// A record holds a run of vertices that all carry one attribute set. For
// those attributes the write positions aim at their places in the open
// vertex slot of the stream, so a value is stored once where it stays and a
// vertex call only moves the cursor; the other attributes wait in staging.
// When the attribute set changes the record is closed and the values are
// carried over through staging.
#pragma once

#include "dlm_vertex_format.h"

#include <cstdint>

struct DlmContext;

// The write-position entries, one per attribute bit.
enum DlmWriteEntry : uint8_t {
  DLM_WP_FRONT_COLOR_INDEXES,
  DLM_WP_FRONT_SHININESS,
  DLM_WP_FRONT_EMISSION,
  DLM_WP_FRONT_SPECULAR,
  DLM_WP_FRONT_DIFFUSE,
  DLM_WP_FRONT_AMBIENT,
  DLM_WP_BACK_COLOR_INDEXES,
  DLM_WP_BACK_SHININESS,
  DLM_WP_BACK_EMISSION,
  DLM_WP_BACK_SPECULAR,
  DLM_WP_BACK_DIFFUSE,
  DLM_WP_BACK_AMBIENT,
  DLM_WP_EDGE_FLAG,
  DLM_WP_TEXCOORD4,
  DLM_WP_TEXCOORD3,
  DLM_WP_TEXCOORD2,
  DLM_WP_TEXCOORD1,
  DLM_WP_INDEX,
  DLM_WP_COLOR3,
  DLM_WP_COLOR4,
  DLM_WP_NORMAL,
  DLM_WP_VERTEX2,
  DLM_WP_VERTEX3,
  DLM_WP_VERTEX4,
  DLM_WP_ENTRIES
};

enum : uint32_t {
  DLM_STAGING_WORDS = 59,
  DLM_NO_MODE = 0xFFFFFFFF,
  // Room for a section header and the largest vertex.
  DLM_VERTEX_ROOM = DLM_SECTION_HEADER_WORDS + DLM_VERTEX_MAX_WORDS,
  DLM_DATA_BLOCK_MIN = 512,
};

struct PrimitiveBuilder {
  uint32_t staging[DLM_STAGING_WORDS];
  uint32_t *writePos[DLM_WP_ENTRIES];
  DlmVertexFormat pendingFormat;
  DlmVertexFormat vertexFormat;
  uint32_t recordFlags;
  uint32_t recordMode;
  uint32_t mergeMode;
  uint32_t vertexCount;
  uint32_t vertexSize;
  uint32_t *recordStart;
  uint32_t *cursor;
  uint32_t roomWords;
  uint32_t *section;
  // Words a store may put at each write position: the whole sub-slot on
  // staging, the words its group occupies in the vertex layout in the
  // stream (so a form never writes past its group).
  uint8_t writeWords[DLM_WP_ENTRIES];
  // Vertices given since the last compiled glBegin while that primitive is
  // open; DLM_NO_MODE when no compiled glBegin is open (or a second one came
  // before its glEnd), so that no soft end joins vertices of two primitives.
  uint32_t beginVertices;
  // The context whose pools and compile vector the builder writes.
  DlmContext *dlm;

  void reset();
  void resetWritePositions();

  // The attribute protocol: words of one attribute (its whole sub-slot, the
  // defaults of shorter forms included) stored through its write position,
  // the rest into staging, and its bit marked pending.
  void store(DlmWriteEntry entry, const uint32_t *words);
  // A per-vertex attribute or vertex call after a compiled glEnd closes the
  // ended record first.
  void closeIfEnded() {
    if (recordFlags & DLM_VF_END_MARK) flushAndClose();
  }
  void closeOpenPrimitive() {
    if (recordFlags || pendingFormat) flushAndClose();
  }
  void flushAndClose();
  void releaseDataBlock();

  // Compiled glBegin, glEnd and vertex (after the position was stored).
  void begin(uint32_t mode);
  void end();
  void vertex();

  // Steps, public for the tests of the stream layout.
  bool openDataBlock();
  void writeSectionHeader(uint32_t kind);
  void layDownVertex();
  void saveOpenSlot();
  void moveOpenSlot();
  void commitVertex();
  void matchVertexFormat();
  void flushPendingAttributes();
  void closeRecord();

 private:
  void aimAtOpenSlot(DlmVertexFormat format);
};

// The staging sub-slot of a write entry and its size in words.
uint32_t dlmStagingOffset(DlmWriteEntry entry);
uint32_t dlmStagingWords(DlmWriteEntry entry);
