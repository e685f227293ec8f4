// The client vertex-array pointers and glInterleavedArrays. A pointer moved
// without a change of format only tells the device module; a new format is a
// state change for the pipeline.
#include "ogl/ogl_call.h"
#include "ogl/ogl_transform.h"
#include "pcm_services.h"


namespace {

// One array pointer command: where its record is, which sizes and types it
// takes, and how a change is reported.
struct ArrayKind {
  // A pointer to member, so that one routine can serve every array of whichever context is
  // current.
  OglClientArray OglClientVertexArrayAttrib::*record;
  int32_t minSize, maxSize; // 0: the size is fixed and not compared
  // Stands in for the size when the byte stride of tightly packed data is worked out.
  int32_t fixedSize;
  // A full list has no terminator: the colour array uses all eight places, so a search has to stop
  // at the array's end.
  GLenum types[8];                   // the accepted types, 0-terminated
  bool typed;                        // false: no type (edge flags are bytes)
  // Sent to the device when only the address moved; stateId goes to the pipeline when the format
  // changed.
  uint32_t pointerBit;                 // to arrayPointerChanged
  uint32_t stateId;
};

const ArrayKind kVertex{&OglClientVertexArrayAttrib::vertexPointer, 2, 4, 0,
                        {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, true, 0x100, PCM_STATE_VERTEX_ARRAY_FORMAT};
const ArrayKind kNormal{&OglClientVertexArrayAttrib::normalPointer, 0, 0, 3,
                        {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, true, 0x200, PCM_STATE_VERTEX_ARRAY_FORMAT + 1};
const ArrayKind kColor{&OglClientVertexArrayAttrib::colorPointer, 3, 4, 0,
                       {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT,
                        GL_DOUBLE},
                       true, 0x400, PCM_STATE_VERTEX_ARRAY_FORMAT + 2};
const ArrayKind kIndex{&OglClientVertexArrayAttrib::indexPointer, 0, 0, 1,
                       {GL_UNSIGNED_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, true, 0x800,
                       PCM_STATE_VERTEX_ARRAY_FORMAT + 3};
const ArrayKind kTexCoord{&OglClientVertexArrayAttrib::texCoordPointer, 1, 4, 0,
                          {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, true, 0x1000, PCM_STATE_VERTEX_ARRAY_FORMAT + 4};
const ArrayKind kEdgeFlag{&OglClientVertexArrayAttrib::edgeFlagPointer, 0, 0, 1, {}, false, 0x2000,
                          PCM_STATE_VERTEX_ARRAY_FORMAT + 5};

// A bit apart from the single arrays' bits: it reports that all pointers of an interleaved layout
// moved together.
constexpr uint32_t kInterleavedPointerBit = 0x20000;

// The default covers the four-byte types GL_INT, GL_UNSIGNED_INT and GL_FLOAT. An unknown type
// would also give 4, so callers check the type first.
int32_t componentBytes(GLenum type) {
  switch (type) {
  case GL_BYTE:
  case GL_UNSIGNED_BYTE: return 1;
  case GL_SHORT:
  case GL_UNSIGNED_SHORT: return 2;
  case GL_DOUBLE: return 8;
  default: return 4;
  }
}

// Every argument is checked before anything is stored, so a call that records an error leaves the
// array as it was. After that the call ends in one of three ways: nothing new, a moved pointer
// told to the device, or a new format told to the pipeline.
void setArrayPointer(const ArrayKind &kind, GLint size, GLenum type, GLsizei stride, const void *pointer) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  const bool sized = kind.maxSize != 0;
  if (sized && (size < kind.minSize || size > kind.maxSize)) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  if (stride < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  const bool typed = kind.typed;
  bool known = !typed;
  // Unused places in the list hold 0; without the test for it, a type of 0 passed by the
  // application would match them.
  for (GLenum accepted : kind.types) known = known || (accepted != 0 && type == accepted);
  if (!known) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  OglClientVertexArrayAttrib &arrays = record->oglContext->vertexArrays;
  OglClientArray &array = arrays.*kind.record;
  // Kept as the application gave it, even when the format turns out to be the same: strides 0 and
  // 12 describe one layout for three floats but are different values.
  array.stride = stride;
  const int32_t components = sized ? size : kind.fixedSize;
  // Stride 0 means tightly packed: three GL_FLOAT components give 3 * 4 = 12 bytes, and an edge
  // flag gives 1.
  const int32_t byteStride = stride != 0 ? stride : components * (typed ? componentBytes(type) : 1);
  // While an interleaved layout is active no single array counts as unchanged, because the call
  // has to end that layout even if its own values match.
  const bool sameFormat = !arrays.interleavedActive && (!sized || array.size == size) &&
                          (!typed || array.type == type) && array.byteStride == byteStride;
  if (sameFormat) {
    if (array.pointer == pointer) return;
    array.pointer = pointer;
    vtOgl_callDevice(record, &DsmPublicContext::arrayPointerChanged, kind.pointerBit);
    return;
  }
  array.pointer = pointer;
  if (sized) array.size = size;
  if (typed) array.type = type;
  array.byteStride = byteStride;
  // Also makes a later glInterleavedArrays with the old arguments set its whole layout up again
  // instead of taking the short way.
  arrays.interleavedActive = 0;
  vtPcm_stateChanged(kind.stateId);
}

// The interleaved formats GL_V2F .. GL_T4F_C4F_N3F_V4F in enum order: the
// components and byte offsets of each array in one element (0 components:
// absent), the colour type and the element size.
struct InterleavedFormat {
  int32_t texCoords, colors, normals, vertices;
  // Texture coordinates need no offset field, as they start the element wherever they are present.
  // The offset of an absent array is 0 and is not used.
  int32_t colorOffset, normalOffset, vertexOffset;
  GLenum colorType;
  int32_t elementSize;
};
constexpr int32_t F = 4; // bytes of a float
constexpr int32_t UB4 = 4; // bytes of four unsigned-byte colour components
// Indexed by format - GL_V2F, so the rows must keep the enum's order. In GL_T2F_C4UB_V3F the
// texture coordinates take bytes 0 to 7, the colour 8 to 11 and the vertex 12 to 23, which gives
// an element size of 24.
constexpr InterleavedFormat kFormats[14] = {
    {0, 0, 0, 2, 0, 0, 0, GL_FLOAT, 2 * F},                                   // GL_V2F
    {0, 0, 0, 3, 0, 0, 0, GL_FLOAT, 3 * F},                                   // GL_V3F
    {0, 4, 0, 2, 0, 0, UB4, GL_UNSIGNED_BYTE, UB4 + 2 * F},                   // GL_C4UB_V2F
    {0, 4, 0, 3, 0, 0, UB4, GL_UNSIGNED_BYTE, UB4 + 3 * F},                   // GL_C4UB_V3F
    {0, 3, 0, 3, 0, 0, 3 * F, GL_FLOAT, 6 * F},                               // GL_C3F_V3F
    {0, 0, 3, 3, 0, 0, 3 * F, GL_FLOAT, 6 * F},                               // GL_N3F_V3F
    {0, 4, 3, 3, 0, 4 * F, 7 * F, GL_FLOAT, 10 * F},                          // GL_C4F_N3F_V3F
    {2, 0, 0, 3, 0, 0, 2 * F, GL_FLOAT, 5 * F},                               // GL_T2F_V3F
    {4, 0, 0, 4, 0, 0, 4 * F, GL_FLOAT, 8 * F},                               // GL_T4F_V4F
    {2, 4, 0, 3, 2 * F, 0, UB4 + 2 * F, GL_UNSIGNED_BYTE, UB4 + 5 * F},       // GL_T2F_C4UB_V3F
    {2, 3, 0, 3, 2 * F, 0, 5 * F, GL_FLOAT, 8 * F},                           // GL_T2F_C3F_V3F
    {2, 0, 3, 3, 0, 2 * F, 5 * F, GL_FLOAT, 8 * F},                           // GL_T2F_N3F_V3F
    {2, 4, 3, 3, 2 * F, 6 * F, 9 * F, GL_FLOAT, 12 * F},                      // GL_T2F_C4F_N3F_V3F
    {4, 4, 3, 4, 4 * F, 8 * F, 11 * F, GL_FLOAT, 15 * F},                     // GL_T4F_C4F_N3F_V4F
};

const void *offsetPointer(const void *base, int32_t offset) {
  // Client addresses: formed as integers so that a null base stays defined.
  return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(base) + uintptr_t(offset));
}

} // namespace

void vtOcm_glVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  setArrayPointer(kVertex, size, type, stride, pointer);
}
void vtOcm_glNormalPointer(GLenum type, GLsizei stride, const void *pointer) {
  // The 3 is not compared or stored, since this array's size is fixed; the index and edge flag
  // entries pass their 1 in the same way.
  setArrayPointer(kNormal, 3, type, stride, pointer);
}
void vtOcm_glColorPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  setArrayPointer(kColor, size, type, stride, pointer);
}
void vtOcm_glIndexPointer(GLenum type, GLsizei stride, const void *pointer) {
  setArrayPointer(kIndex, 1, type, stride, pointer);
}
void vtOcm_glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
  setArrayPointer(kTexCoord, size, type, stride, pointer);
}
void vtOcm_glEdgeFlagPointer(GLsizei stride, const void *pointer) {
  // Type 0 is accepted here only because the edge flag array is untyped, which skips the type
  // test.
  setArrayPointer(kEdgeFlag, 1, 0, stride, pointer);
}

void vtOcm_glInterleavedArrays(GLenum format, GLsizei stride, const void *pointer) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  if (stride < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  // The formats are consecutive, and this test is what keeps the table index below within 0 to 13.
  if (format < GL_V2F || format > GL_T4F_C4F_N3F_V4F) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  OglContext *ogl = record->oglContext;
  OglClientVertexArrayAttrib &arrays = ogl->vertexArrays;
  const InterleavedFormat &f = kFormats[format - GL_V2F];
  // The bytes between the end of one element and the start of the next: GL_V3F with stride 16
  // skips 4, while strides 0 and 12 both skip 0 and so count as the same layout.
  const int32_t skip = stride == 0 ? 0 : stride - f.elementSize;

  struct Member {
    OglClientArray *array;
    int32_t size, offset;
    GLenum type;
    uint32_t enableBit;
  };
  // Built for each call, because the entries point into the current context's arrays. A size of 0
  // marks an array the format lacks, and both loops below pass over it.
  const Member members[4] = {
      {&arrays.texCoordPointer, f.texCoords, 0, GL_FLOAT, OGL_ENABLE_TEXTURE_COORD_ARRAY},
      {&arrays.colorPointer, f.colors, f.colorOffset, f.colorType, OGL_ENABLE_COLOR_ARRAY},
      {&arrays.normalPointer, f.normals, f.normalOffset, GL_FLOAT, OGL_ENABLE_NORMAL_ARRAY},
      {&arrays.vertexPointer, f.vertices, f.vertexOffset, GL_FLOAT, OGL_ENABLE_VERTEX_ARRAY},
  };

  // The same layout at another address: the member pointers are moved and the device is told, with
  // no state change for the pipeline. Sizes, types, strides and enables are left as they stand.
  if (arrays.interleavedActive && arrays.interleavedFormat == format && arrays.interleavedSkip == skip) {
    if (arrays.interleavedPointer == pointer) return;
    arrays.interleavedPointer = pointer;
    for (const Member &m : members)
      if (m.size) m.array->pointer = offsetPointer(pointer, m.offset);
    vtOgl_callDevice(record, &DsmPublicContext::arrayPointerChanged, kInterleavedPointerBit);
    return;
  }
  arrays.interleavedActive = 1;
  arrays.interleavedFormat = format;
  arrays.interleavedElementSize = f.elementSize;
  arrays.interleavedPointer = pointer;
  arrays.interleavedSkip = skip;
  vtPcm_stateChanged(PCM_STATE_INTERLEAVED_ARRAYS);
  // Collected from nothing rather than from the current enables, so that arrays missing from the
  // format end up disabled.
  uint32_t enables = 0;
  for (const Member &m : members) {
    if (!m.size) continue;
    enables |= m.enableBit;
    m.array->pointer = offsetPointer(pointer, m.offset);
    m.array->size = m.size;
    m.array->type = m.type;
    // Adding the element size back gives the caller's stride, or the element size itself for
    // stride 0. Unlike the single-array calls, this stores the resolved value in both fields.
    m.array->byteStride = m.array->stride = skip + f.elementSize;
  }
  // Replaces the whole client word: after GL_V3F only the vertex array is enabled, whatever was
  // enabled before.
  ogl->enableWords[OGL_ENABLE_WORD_CLIENT] = enables;
}
