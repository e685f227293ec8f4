// The array workers' conversions: one loop per destination, component count,
// type and rule, picked from the array's size and type.
#include "pcm_arrays_convert.h"

#include "pcm_convert.h"

#include <cstring>

namespace pcm_arrays {
namespace {

// The element's address: pointer + e * effective stride. Client addresses
// are formed as integers; the data itself is trusted as client memory.
inline const uint8_t *elementAt(const OglClientArray &array, uint64_t e) {
  const uint64_t stride = array.byteStride > 0 ? uint64_t(array.byteStride) : 0;
  return reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(array.pointer) + uintptr_t(e * stride));
}

// Destinations: the slot's row and its width in floats.
struct PositionDest {
  static constexpr uint32_t width = 4;
  static float *at(PcmVertexBuffer &b, uint32_t s) { return b.position[s]; }
};
struct NormalDest {
  static constexpr uint32_t width = 3;
  static float *at(PcmVertexBuffer &b, uint32_t s) { return b.normal[s]; }
};
struct ColorDest {
  static constexpr uint32_t width = 4;
  static float *at(PcmVertexBuffer &b, uint32_t s) { return b.color[s]; }
};
struct IndexDest {
  static constexpr uint32_t width = 1;
  static float *at(PcmVertexBuffer &b, uint32_t s) { return &b.colorIndex[s]; }
};
struct TexCoordDest {
  static constexpr uint32_t width = 4;
  static float *at(PcmVertexBuffer &b, uint32_t s) { return b.texCoord[s]; }
};

// What a missing component becomes: z = 0 and w = 1, t = r = 0 and q = 1,
// alpha = 1.
constexpr float kFill[4] = {0.0f, 0.0f, 0.0f, 1.0f};

template <typename T, uint32_t N, typename Dest, bool Normalised>
void convertRows(const OglClientArray &array, const uint64_t *elements, uint32_t n, PcmVertexBuffer &buffer,
                 uint32_t slot) {
  float *out = Dest::at(buffer, slot);
  for (uint32_t k = 0; k < n; ++k, out += Dest::width) {
    const uint8_t *element = elementAt(array, elements[k]);
    for (uint32_t c = 0; c < N; ++c) {
      T value;
      std::memcpy(&value, element + c * sizeof(T), sizeof value); // client data need not be aligned
      out[c] = Normalised ? pcm_convert::component(value) : pcm_convert::plain(value);
    }
    for (uint32_t c = N; c < Dest::width; ++c) out[c] = kFill[c];
  }
}

// Edge flags: one unsigned byte an element, kept as 0 or 1 like the
// per-vertex entry keeps them.
void convertEdgeFlags(const OglClientArray &array, const uint64_t *elements, uint32_t n, PcmVertexBuffer &buffer,
                      uint32_t slot) {
  for (uint32_t k = 0; k < n; ++k) buffer.edgeFlag[slot + k] = *elementAt(array, elements[k]) != 0 ? 1u : 0u;
}

template <typename T, uint32_t N, typename Dest, bool Normalised> constexpr Convert sized() {
  if constexpr (N <= Dest::width) return &convertRows<T, N, Dest, Normalised>;
  else return nullptr;
}

template <typename T, typename Dest, bool Normalised> Convert bySize(int32_t size) {
  switch (size) {
  case 1: return sized<T, 1, Dest, Normalised>();
  case 2: return sized<T, 2, Dest, Normalised>();
  case 3: return sized<T, 3, Dest, Normalised>();
  case 4: return sized<T, 4, Dest, Normalised>();
  default: return nullptr;
  }
}

// Positions and texture coordinates: signed integers and floats, plainly.
template <typename Dest> Convert chooseCoords(GLenum type, int32_t size) {
  switch (type) {
  case GL_SHORT: return bySize<GLshort, Dest, false>(size);
  case GL_INT: return bySize<GLint, Dest, false>(size);
  case GL_FLOAT: return bySize<GLfloat, Dest, false>(size);
  case GL_DOUBLE: return bySize<GLdouble, Dest, false>(size);
  default: return nullptr;
  }
}

Convert chooseNormal(GLenum type, int32_t size) {
  switch (type) {
  case GL_BYTE: return bySize<GLbyte, NormalDest, true>(size);
  case GL_SHORT: return bySize<GLshort, NormalDest, true>(size);
  case GL_INT: return bySize<GLint, NormalDest, true>(size);
  case GL_FLOAT: return bySize<GLfloat, NormalDest, true>(size);
  case GL_DOUBLE: return bySize<GLdouble, NormalDest, true>(size);
  default: return nullptr;
  }
}

Convert chooseColor(GLenum type, int32_t size) {
  switch (type) {
  case GL_BYTE: return bySize<GLbyte, ColorDest, true>(size);
  case GL_UNSIGNED_BYTE: return bySize<GLubyte, ColorDest, true>(size);
  case GL_SHORT: return bySize<GLshort, ColorDest, true>(size);
  case GL_UNSIGNED_SHORT: return bySize<GLushort, ColorDest, true>(size);
  case GL_INT: return bySize<GLint, ColorDest, true>(size);
  case GL_UNSIGNED_INT: return bySize<GLuint, ColorDest, true>(size);
  case GL_FLOAT: return bySize<GLfloat, ColorDest, true>(size);
  case GL_DOUBLE: return bySize<GLdouble, ColorDest, true>(size);
  default: return nullptr;
  }
}

Convert chooseIndex(GLenum type, int32_t size) {
  switch (type) {
  case GL_UNSIGNED_BYTE: return bySize<GLubyte, IndexDest, false>(size);
  case GL_SHORT: return bySize<GLshort, IndexDest, false>(size);
  case GL_INT: return bySize<GLint, IndexDest, false>(size);
  case GL_FLOAT: return bySize<GLfloat, IndexDest, false>(size);
  case GL_DOUBLE: return bySize<GLdouble, IndexDest, false>(size);
  default: return nullptr;
  }
}

Convert chooseEdgeFlag(GLenum, int32_t) { return &convertEdgeFlags; }

// One client array: its record, enable bit, accepted sizes (a fixed size is
// used whatever the record holds), set bits by size and conversion chooser.
struct ArrayKind {
  OglClientArray OglClientVertexArrayAttrib::*array;
  uint32_t enableBit;
  int32_t minSize, maxSize;
  uint32_t bits[5]; // by component count; the bits of a count are cumulative
  Convert (*choose)(GLenum type, int32_t size);
};

constexpr uint32_t XY = PCM_ATTR_XY, XYZ = XY | PCM_ATTR_Z, XYZW = XYZ | PCM_ATTR_W;
constexpr uint32_t S = PCM_ATTR_S, ST = S | PCM_ATTR_T, STR = ST | PCM_ATTR_R, STRQ = STR | PCM_ATTR_Q;

// Vertex first; then the order in which the attributes are converted.
constexpr ArrayKind kArrays[6] = {
    {&OglClientVertexArrayAttrib::vertexPointer, OGL_ENABLE_VERTEX_ARRAY, 2, 4, {0, 0, XY, XYZ, XYZW},
     &chooseCoords<PositionDest>},
    {&OglClientVertexArrayAttrib::normalPointer, OGL_ENABLE_NORMAL_ARRAY, 3, 3, {0, 0, 0, PCM_ATTR_NORMAL, 0},
     &chooseNormal},
    {&OglClientVertexArrayAttrib::colorPointer, OGL_ENABLE_COLOR_ARRAY, 3, 4, {0, 0, 0, PCM_ATTR_RGB, PCM_ATTR_COLOR},
     &chooseColor},
    {&OglClientVertexArrayAttrib::indexPointer, OGL_ENABLE_INDEX_ARRAY, 1, 1, {0, PCM_ATTR_INDEX, 0, 0, 0},
     &chooseIndex},
    {&OglClientVertexArrayAttrib::texCoordPointer, OGL_ENABLE_TEXTURE_COORD_ARRAY, 1, 4, {0, S, ST, STR, STRQ},
     &chooseCoords<TexCoordDest>},
    {&OglClientVertexArrayAttrib::edgeFlagPointer, OGL_ENABLE_EDGE_FLAG_ARRAY, 1, 1, {0, PCM_ATTR_EDGE, 0, 0, 0},
     &chooseEdgeFlag},
};

} // namespace

ArrayPlan planArrays(const OglClientVertexArrayAttrib &arrays, uint32_t enables) {
  ArrayPlan plan{};
  for (const ArrayKind &kind : kArrays) {
    if (!(enables & kind.enableBit)) continue;
    const OglClientArray &array = arrays.*kind.array;
    const int32_t size = kind.minSize == kind.maxSize ? kind.minSize : array.size;
    // A size outside the array's range names no components: nothing to
    // convert and no bits.
    if (size < kind.minSize || size > kind.maxSize) continue;
    const uint32_t bits = kind.bits[size];
    plan.plan[plan.count++] = {&array, kind.choose(GLenum(array.type), size), bits};
    plan.mask |= bits;
    if (kind.enableBit == OGL_ENABLE_VERTEX_ARRAY) plan.vertex = true;
  }
  return plan;
}

} // namespace pcm_arrays
