// The immediate per-vertex entries, expanded from the families of
// pcm_immediate_entries.h. The v forms read their components and do what
// the scalar form does; every type converts through pcm_convert.
#include "pcm_immediate_entries.h"

#include "pcm_convert.h"
#include "pcm_pipeline.h"

using pcm_convert::component;
using pcm_convert::plain;

namespace {

// While one thread draws, the exported context pointer is that thread's
// context: read inline, as the device module's entries do, instead of
// through the runtime's per-thread callback on every call. Without an
// exported context the callback answers.
inline PcmVertexBuffer *currentBuffer() {
  PcmContext *pcm = __builtin_expect(vtOgl_singleThreaded != 0, 1) ? vtPcm_context : nullptr;
  if (__builtin_expect(!pcm, 0)) pcm = vtPcm_current();
  // A null result means no current context; the store helpers below then drop the call without an
  // error.
  return pcm ? pcm->vertexBuffer : nullptr;
}

inline void storeColor(float r, float g, float b, float a, uint32_t bits) {
  PcmVertexBuffer *buffer = currentBuffer();
  if (!buffer) return;
  // vertexCount is the number of closed vertices and so also the index of the open slot. It does
  // not move here, so a second colour before the next vertex overwrites the first.
  const uint32_t s = buffer->vertexCount;
  float *color = buffer->color[s];
  color[0] = r, color[1] = g, color[2] = b, color[3] = a;
  // The bits accumulate until the vertex closes: glColor4 followed by glColor3 leaves the alpha
  // bit set, with alpha 1 stored.
  buffer->setBits[s] |= bits;
}

inline void storeIndex(float index) {
  PcmVertexBuffer *buffer = currentBuffer();
  if (!buffer) return;
  const uint32_t s = buffer->vertexCount;
  // The index is stored as a float, without clamping or masking.
  buffer->colorIndex[s] = index;
  buffer->setBits[s] |= PCM_ATTR_INDEX;
}

inline void storeNormal(float x, float y, float z) {
  PcmVertexBuffer *buffer = currentBuffer();
  if (!buffer) return;
  const uint32_t s = buffer->vertexCount;
  float *normal = buffer->normal[s];
  // Stored as given, with no normalisation at this point.
  normal[0] = x, normal[1] = y, normal[2] = z;
  buffer->setBits[s] |= PCM_ATTR_NORMAL;
}

inline void storeTexCoord(float s0, float t, float r, float q, uint32_t bits) {
  PcmVertexBuffer *buffer = currentBuffer();
  if (!buffer) return;
  // The slot index takes the name s here, which is why the first coordinate is passed as s0.
  const uint32_t s = buffer->vertexCount;
  float *coords = buffer->texCoord[s];
  coords[0] = s0, coords[1] = t, coords[2] = r, coords[3] = q;
  buffer->setBits[s] |= bits;
}

// Closes the current slot. The buffer-full handling runs at the 256th vertex
// and always leaves fewer than 256, so no slot beyond the buffer is written.
inline void closeVertex(float x, float y, float z, float w, uint32_t bits) {
  PcmVertexBuffer *buffer = currentBuffer();
  if (!buffer) return;
  const uint32_t n = buffer->vertexCount;
  // The count goes up before the buffer-full handling, so that vtPcm_bufferFull sees the vertex
  // just closed as part of the batch. The slot written below is still n.
  buffer->vertexCount = n + 1;
  float *position = buffer->position[n];
  position[0] = x, position[1] = y, position[2] = z, position[3] = w;
  const uint32_t set = buffer->setBits[n] | bits;
  buffer->setBits[n] = set;
  // Folded in once per closed vertex: commonBits keeps what every vertex has, anyBits what at
  // least one has. A vertex with position and normal followed by one with position alone leaves
  // the position bits in commonBits, and position plus normal in anyBits.
  buffer->commonBits &= set;
  buffer->anyBits |= set;
  // Has to follow the folding above, or the batch handed on would lack the bits of its last
  // vertex.
  if (buffer->vertexCount >= PCM_BUFFER_SLOTS) vtPcm_bufferFull();
  // vertexCount is read again because the buffer-full handling may have changed it. Clearing the
  // word opens the next slot: values left there from an earlier batch do not count as set until an
  // entry marks them.
  buffer->setBits[buffer->vertexCount] = 0;
}

// Indexed by the number of components given, 1 to 4; element 0 only fills the place so that the
// index needs no adjustment.
constexpr uint32_t kTexBits[5] = {0, PCM_ATTR_S, PCM_ATTR_S | PCM_ATTR_T, PCM_ATTR_S | PCM_ATTR_T | PCM_ATTR_R,
                                  PCM_ATTR_TEXCOORD};

} // namespace

// The three-component forms store alpha 1 but mark only PCM_ATTR_RGB, so the bits still tell
// whether the application gave an alpha. The overload of component chosen by T does the scaling:
// glColor3ub(255, 0, 0) stores 1, 0, 0, 1.
#define PCM_DEFINE_COLOR(sfx, T)                                                                     \
  void vtPcm_glColor3##sfx(T red, T green, T blue) {                                                 \
    storeColor(component(red), component(green), component(blue), 1.0f, PCM_ATTR_RGB);              \
  }                                                                                                  \
  void vtPcm_glColor3##sfx##v(const T *v) { vtPcm_glColor3##sfx(v[0], v[1], v[2]); }                 \
  void vtPcm_glColor4##sfx(T red, T green, T blue, T alpha) {                                        \
    storeColor(component(red), component(green), component(blue), component(alpha), PCM_ATTR_COLOR); \
  }                                                                                                  \
  void vtPcm_glColor4##sfx##v(const T *v) { vtPcm_glColor4##sfx(v[0], v[1], v[2], v[3]); }
// Indexes are converted without scaling, so an integer 7 is stored as 7.0.
#define PCM_DEFINE_INDEX(sfx, T)                       \
  void vtPcm_glIndex##sfx(T c) { storeIndex(plain(c)); } \
  void vtPcm_glIndex##sfx##v(const T *c) { vtPcm_glIndex##sfx(c[0]); }
// Integer normals follow the signed rule, in which zero is not exact: a byte 0 becomes 1/255, 127
// about 1 and -128 about -1.
#define PCM_DEFINE_NORMAL(sfx, T)                                                                        \
  void vtPcm_glNormal3##sfx(T nx, T ny, T nz) { storeNormal(component(nx), component(ny), component(nz)); } \
  void vtPcm_glNormal3##sfx##v(const T *v) { vtPcm_glNormal3##sfx(v[0], v[1], v[2]); }
// Missing components take the OpenGL defaults, 0 for t, r and z and 1 for q and w. The bits name
// only what was given, so PCM_ATTR_W appears just for the four-component vertices; the clipping
// stages read it from anyBits to choose homogeneous clipping.
#define PCM_DEFINE_COORDS(sfx, T)                                                                              \
  void vtPcm_glTexCoord1##sfx(T s) { storeTexCoord(plain(s), 0.0f, 0.0f, 1.0f, kTexBits[1]); }                 \
  void vtPcm_glTexCoord1##sfx##v(const T *v) { vtPcm_glTexCoord1##sfx(v[0]); }                                 \
  void vtPcm_glTexCoord2##sfx(T s, T t) { storeTexCoord(plain(s), plain(t), 0.0f, 1.0f, kTexBits[2]); }        \
  void vtPcm_glTexCoord2##sfx##v(const T *v) { vtPcm_glTexCoord2##sfx(v[0], v[1]); }                           \
  void vtPcm_glTexCoord3##sfx(T s, T t, T r) {                                                                 \
    storeTexCoord(plain(s), plain(t), plain(r), 1.0f, kTexBits[3]);                                            \
  }                                                                                                            \
  void vtPcm_glTexCoord3##sfx##v(const T *v) { vtPcm_glTexCoord3##sfx(v[0], v[1], v[2]); }                     \
  void vtPcm_glTexCoord4##sfx(T s, T t, T r, T q) {                                                            \
    storeTexCoord(plain(s), plain(t), plain(r), plain(q), kTexBits[4]);                                        \
  }                                                                                                            \
  void vtPcm_glTexCoord4##sfx##v(const T *v) { vtPcm_glTexCoord4##sfx(v[0], v[1], v[2], v[3]); }               \
  void vtPcm_glVertex2##sfx(T x, T y) { closeVertex(plain(x), plain(y), 0.0f, 1.0f, PCM_ATTR_XY); }             \
  void vtPcm_glVertex2##sfx##v(const T *v) { vtPcm_glVertex2##sfx(v[0], v[1]); }                               \
  void vtPcm_glVertex3##sfx(T x, T y, T z) {                                                                   \
    closeVertex(plain(x), plain(y), plain(z), 1.0f, PCM_ATTR_XY | PCM_ATTR_Z);                                 \
  }                                                                                                            \
  void vtPcm_glVertex3##sfx##v(const T *v) { vtPcm_glVertex3##sfx(v[0], v[1], v[2]); }                         \
  void vtPcm_glVertex4##sfx(T x, T y, T z, T w) {                                                              \
    closeVertex(plain(x), plain(y), plain(z), plain(w), PCM_ATTR_XY | PCM_ATTR_Z | PCM_ATTR_W);                \
  }                                                                                                            \
  void vtPcm_glVertex4##sfx##v(const T *v) { vtPcm_glVertex4##sfx(v[0], v[1], v[2], v[3]); }

// The lists supply the suffix and type pairs. The header expands the same lists for its
// declarations, so a type added to a list gets both its declaration and its definition.
OCM_COLOR_TYPES(PCM_DEFINE_COLOR)
OCM_INDEX_TYPES(PCM_DEFINE_INDEX)
OCM_NORMAL_TYPES(PCM_DEFINE_NORMAL)
OCM_COORD_TYPES(PCM_DEFINE_COORDS)

// Edge flags are kept as 0 or 1, whatever byte the application passed.
void vtPcm_glEdgeFlag(GLboolean flag) {
  PcmVertexBuffer *buffer = currentBuffer();
  if (!buffer) return;
  const uint32_t s = buffer->vertexCount;
  // A flag byte of 4 is stored as 1, for example.
  buffer->edgeFlag[s] = flag != 0 ? 1 : 0;
  buffer->setBits[s] |= PCM_ATTR_EDGE;
}

void vtPcm_glEdgeFlagv(const GLboolean *flag) { vtPcm_glEdgeFlag(flag[0]); }
