// glArrayElement, glDrawArrays' range and glDrawElements' index list in
// device-direct mode: interleaved arrays as packed vertices, other arrays
// element by element through the pointer-taking per-vertex entries.
#include "dsm_vertex_arrays.h"

#include "dsm_immediate_table.h"
#include "dsm_vertex_formats.h"
#include "dsm_vertex_packets.h"

namespace {

// The eight client-array types in table order.
constexpr GLenum kTypes[8] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                              GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_DOUBLE};

// The result is the column of arrayElementTable, so kTypes and the form lists above vEntry's
// callers must keep the same order. Other types give -1, and sendArray then sends nothing.
int typeSlot(GLenum type) {
  for (int t = 0; t < 8; ++t)
    if (kTypes[t] == type) return t;
  return -1;
}

// The v entry of a family for a type: the family's first entry and, per
// type, the form's position in its alphabetical list (-1: no such form).
int vEntry(int first, const int (&position)[8], int t) {
  // Each form takes two neighbouring entries, the plain one and then the v one, hence the 2 and
  // the 1. Shorts in glVertex2 have position 3, which gives first + 7.
  return position[t] < 0 ? -1 : first + 2 * position[t] + 1;
}
// d, f, i, s
constexpr int kCoordinateForms[8] = {-1, -1, 3, -1, 2, -1, 1, 0};
// b, d, f, i, s, ub, ui, us
constexpr int kColourForms[8] = {0, 5, 4, 7, 3, 6, 2, 1};
// b, d, f, i, s
constexpr int kNormalForms[8] = {0, -1, 4, -1, 3, -1, 2, 1};
// d, f, i, s, ub
constexpr int kIndexForms[8] = {-1, 4, 3, -1, 2, -1, 1, 0};

// The interleaved formats: GL name, format mask, words per vertex.
struct Interleaved {
  GLenum name;
  uint32_t format;
  // Counted in 32-bit words: GL_C4UB_V3F is one word of colour bytes and three floats, 4 in all.
  uint32_t words;
};
constexpr Interleaved kInterleaved[] = {
    {GL_V2F, 0x1, 2},          {GL_V3F, 0x2, 3},           {GL_C4UB_V2F, 0x81, 3},
    {GL_C4UB_V3F, 0x82, 4},    {GL_C3F_V3F, 0x12, 6},      {GL_N3F_V3F, 0xA, 6},
    {GL_C4F_N3F_V3F, 0x2A, 10}, {GL_T2F_V3F, 0x402, 5},    {GL_T4F_V4F, 0x1004, 8},
    {GL_T2F_C4UB_V3F, 0x482, 6}, {GL_T2F_C3F_V3F, 0x412, 8}, {GL_T2F_N3F_V3F, 0x40A, 8},
    {GL_T2F_C4F_N3F_V3F, 0x42A, 12}, {GL_T4F_C4F_N3F_V4F, 0x102C, 15},
};

const Interleaved *interleavedOf(GLenum name) {
  for (const Interleaved &row : kInterleaved)
    if (row.name == name) return &row;
  return nullptr;
}

using PointerEntry = void (*)(const void *);

// The row stands for the attribute and its size, the column for the type. A type without a form,
// such as unsigned byte normals, has a null entry and is skipped without an error.
void sendArray(const DsmPrivateContext *c, const OglClientArray &array, int row, GLint i) {
  const int t = typeSlot(array.type);
  if (t < 0 || !array.pointer) return;
  const auto fn = reinterpret_cast<PointerEntry>(c->arrayElementTable[row * 8 + t]);
  if (!fn) return;
  // The index is widened before the multiplication so that large offsets do not overflow an int.
  // byteStride is used as it is: a stride of 0 would send the same element for every i.
  fn(static_cast<const unsigned char *>(array.pointer) + ptrdiff_t(i) * array.byteStride);
}

struct ArrayContext {
  DsmPrivateContext *c;
  const OglContext *gl;
};

// Either pointer may be null, and the three public entries that use them test both before going
// on.
ArrayContext arrayContext() {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  return {vtCorvanDSM_current(), record ? record->oglContext : nullptr};
}

// Vertex i of the arrays.
void element(const ArrayContext &a, GLint i) {
  const OglClientVertexArrayAttrib &arrays = a.gl->vertexArrays;
  // Interleaved data replaces the separate arrays: their enables are not looked at, and a format
  // outside the table sends nothing.
  if (arrays.interleavedActive) {
    if (const Interleaved *f = interleavedOf(arrays.interleavedFormat)) {
      // The skip is the gap in bytes after each vertex: 12 bytes of GL_V3F with a skip of 4 start
      // a new vertex every 16 bytes.
      const int32_t stride = arrays.interleavedElementSize + arrays.interleavedSkip;
      const auto *at = static_cast<const unsigned char *>(arrays.interleavedPointer) + ptrdiff_t(i) * stride;
      a.c->packedCopy(f->format, 1, f->words, reinterpret_cast<const GLuint *>(at));
    }
    return;
  }
  const uint32_t enables = a.gl->enableWords[OGL_ENABLE_WORD_CLIENT];
  const auto size = [](const OglClientArray &array) { return array.size; };
  // The size selects the row, so the range test keeps the lookup within the texture-coordinate
  // rows: size 2 uses the second of them.
  if ((enables & OGL_ENABLE_TEXTURE_COORD_ARRAY) && size(arrays.texCoordPointer) >= 1 && size(arrays.texCoordPointer) <= 4)
    sendArray(a.c, arrays.texCoordPointer, DSM_ARRAY_TEXCOORD + size(arrays.texCoordPointer) - 1, i);
  if ((enables & OGL_ENABLE_COLOR_ARRAY) && (size(arrays.colorPointer) == 3 || size(arrays.colorPointer) == 4))
    sendArray(a.c, arrays.colorPointer, DSM_ARRAY_COLOUR + size(arrays.colorPointer) - 3, i);
  if (enables & OGL_ENABLE_INDEX_ARRAY) sendArray(a.c, arrays.indexPointer, DSM_ARRAY_INDEX, i);
  if ((enables & OGL_ENABLE_EDGE_FLAG_ARRAY) && arrays.edgeFlagPointer.pointer) {
    const auto *flags = static_cast<const unsigned char *>(arrays.edgeFlagPointer.pointer);
    // Edge flags have a single type and no row in arrayElementTable, so their entry comes straight
    // from the immediate table.
    const auto fn = reinterpret_cast<OcmFn_glEdgeFlagv>(a.c->immediateTable[OCM_IDX_glEdgeFlagv]);
    fn(flags + ptrdiff_t(i) * arrays.edgeFlagPointer.byteStride);
  }
  if (enables & OGL_ENABLE_NORMAL_ARRAY) sendArray(a.c, arrays.normalPointer, DSM_ARRAY_NORMAL, i);
  // Sent last, because the vertex call takes the current colour, normal and texture coordinates
  // with it. Moved earlier, it would use those of the previous element.
  if ((enables & OGL_ENABLE_VERTEX_ARRAY) && size(arrays.vertexPointer) >= 2 && size(arrays.vertexPointer) <= 4)
    sendArray(a.c, arrays.vertexPointer, DSM_ARRAY_VERTEX + size(arrays.vertexPointer) - 2, i);
}

} // namespace

// Copies the entry pointers as they are now. If immediateTable changes afterwards, this table
// still holds the old entries until it is built again.
void vtCorvanDSM_buildArrayElementTable(DsmPrivateContext *c) {
  const auto put = [c](int row, int first, const int (&forms)[8]) {
    for (int t = 0; t < 8; ++t) {
      const int index = vEntry(first, forms, t);
      c->arrayElementTable[row * 8 + t] = index < 0 ? nullptr : c->immediateTable[index];
    }
  };
  // Each size has 8 entries, four forms of two, so size 3 starts 8 after glVertex2d. The sizes
  // therefore have to follow one another in the immediate table.
  for (int size = 2; size <= 4; ++size) put(DSM_ARRAY_VERTEX + size - 2, OCM_IDX_glVertex2d + 8 * (size - 2), kCoordinateForms);
  for (int size = 1; size <= 4; ++size)
    put(DSM_ARRAY_TEXCOORD + size - 1, OCM_IDX_glTexCoord1d + 8 * (size - 1), kCoordinateForms);
  put(DSM_ARRAY_COLOUR, OCM_IDX_glColor3b, kColourForms);
  put(DSM_ARRAY_COLOUR + 1, OCM_IDX_glColor4b, kColourForms);
  put(DSM_ARRAY_NORMAL, OCM_IDX_glNormal3b, kNormalForms);
  put(DSM_ARRAY_INDEX, OCM_IDX_glIndexd, kIndexForms);
}

void vtCorvanDSM_glArrayElement(GLint i) {
  const ArrayContext a = arrayContext();
  if (a.c && a.gl) element(a, i);
}

void vtCorvanDSM_arrayVertices(GLenum, GLint first, GLsizei count) {
  const ArrayContext a = arrayContext();
  if (!a.c || !a.gl || count <= 0) return;
  const OglClientVertexArrayAttrib &arrays = a.gl->vertexArrays;
  const Interleaved *f = arrays.interleavedActive ? interleavedOf(arrays.interleavedFormat) : nullptr;
  // Without a gap the vertices are contiguous, so one packedCopy takes the whole range. With a
  // gap, or with separate arrays, the loop below sends them one at a time.
  if (f && arrays.interleavedSkip == 0) {
    const auto *at = static_cast<const unsigned char *>(arrays.interleavedPointer) +
                     ptrdiff_t(first) * arrays.interleavedElementSize;
    a.c->packedCopy(f->format, GLuint(count), f->words, reinterpret_cast<const GLuint *>(at));
    return;
  }
  for (GLint i = first; i < first + count; ++i) element(a, i);
}

void vtCorvanDSM_arrayIndexedVertices(GLenum, GLsizei count, GLenum type, const void *indices) {
  const ArrayContext a = arrayContext();
  // Any other index type gives 0, and the test below then returns before the list is read.
  const uint32_t bytes = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_INT ? 4 : 0;
  if (!a.c || !a.gl || !indices || !bytes || count <= 0) return;
  const auto *p = static_cast<const unsigned char *>(indices);
  for (GLsizei k = 0; k < count; ++k, p += bytes) {
    uint32_t index = 0;
    if (bytes == 1) index = *p;
    else if (bytes == 2) index = *reinterpret_cast<const GLushort *>(p);
    else index = *reinterpret_cast<const GLuint *>(p);
    // Each index sends its element in full, so a vertex named twice is sent twice.
    element(a, GLint(index));
  }
}
