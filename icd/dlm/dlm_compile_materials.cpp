// Compiling glMaterial and the vertex-array calls. Materials become
// per-vertex attributes of the packed stream; bad arguments are recorded
// into the list. glArrayElement, glDrawArrays and glDrawElements expand at
// compile time into the per-vertex calls the arrays describe, made through
// the public entry points, so the list keeps the arrays' contents as they
// are now.
#include "ogl_int_colour.h"
#include "dlm/dlm_compile_entries.h"
#include "ogl_attrib.h"
#include "ogl_context.h"

#include <bit>
#include <cstring>

namespace {

bool isFace(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }

// The front entry of each material parameter; the back entry is 6 further.
DlmWriteEntry frontEntry(GLenum pname) {
  // GL_COLOR_INDEXES is reached through the default, so callers must check pname first.
  // GL_AMBIENT_AND_DIFFUSE has no entry of its own and must be split before it gets here.
  switch (pname) {
  case GL_AMBIENT: return DLM_WP_FRONT_AMBIENT;
  case GL_DIFFUSE: return DLM_WP_FRONT_DIFFUSE;
  case GL_SPECULAR: return DLM_WP_FRONT_SPECULAR;
  case GL_EMISSION: return DLM_WP_FRONT_EMISSION;
  case GL_SHININESS: return DLM_WP_FRONT_SHININESS;
  default: return DLM_WP_FRONT_COLOR_INDEXES;
  }
}
// setMaterial reaches the back face by adding 6, so renumbering the entries in a way that breaks
// this spacing stops the build.
static_assert(DLM_WP_BACK_AMBIENT - DLM_WP_FRONT_AMBIENT == 6 && DLM_WP_BACK_COLOR_INDEXES == 6);

// Sets the attribute of pname on the face(s), front before back.
void setMaterial(DlmContext *dlm, GLenum face, GLenum pname, const uint32_t *words) {
  // Needs a dlm with a builder. Materials go into the builder's vertex stream and append no
  // command record, unlike the errors recorded by the callers.
  PrimitiveBuilder &b = *dlm->builder;
  b.closeIfEnded();
  const DlmWriteEntry front = frontEntry(pname);
  if (face == GL_FRONT || face == GL_FRONT_AND_BACK) b.store(front, words);
  if (face == GL_BACK || face == GL_FRONT_AND_BACK) b.store(DlmWriteEntry(front + 6), words);
}

// Negative by its bit pattern, so -0.0 passes; an ordered comparison, so a
// positive NaN passes as well.
bool badShininess(GLfloat value) { return std::bit_cast<uint32_t>(value) > 0x80000000u || value > 128.0f; }
// Integers have no negative zero or NaN, so a plain range test is enough; 0 and 128 both pass.
bool badShininess(GLint value) { return value < 0 || value > 128; }

// Attributes travel as 32-bit words holding float bits. The colourWord overloads convert integers
// as colours, the plainWord overloads by value: an integer shininess of 64 becomes 64.0f, stored
// as 0x42800000.
uint32_t colourWord(GLfloat c) { return std::bit_cast<uint32_t>(c); }
uint32_t colourWord(GLint c) { return std::bit_cast<uint32_t>(oglIntColourToFloat(c)); }
uint32_t plainWord(GLfloat c) { return std::bit_cast<uint32_t>(c); }
uint32_t plainWord(GLint c) { return std::bit_cast<uint32_t>(float(c)); }

// The scalar calls accept GL_SHININESS alone, since every other material parameter takes several
// values. Face and name are judged before the value.
template <typename T> void compileMaterialScalar(DlmContext *dlm, GLenum face, GLenum pname, T param) {
  if (!dlm) return;
  if (!isFace(face) || pname != GL_SHININESS) return vtDlm_recordError(GL_INVALID_ENUM);
  if (badShininess(param)) return vtDlm_recordError(GL_INVALID_VALUE);
  const uint32_t word = plainWord(param);
  setMaterial(dlm, face, GL_SHININESS, &word);
}

// pname decides how much of params is read: four values for colours, one for shininess, three for
// colour indexes, none for an unknown name. Reading more could run past the caller's array.
template <typename T> void compileMaterialVector(DlmContext *dlm, GLenum face, GLenum pname, const T *params) {
  if (!dlm) return;
  if (!isFace(face)) return vtDlm_recordError(GL_INVALID_ENUM);
  // Only the leading words that pname needs are filled; the rest stay uninitialised and must not
  // be read.
  uint32_t words[4];
  switch (pname) {
  case GL_AMBIENT:
  case GL_DIFFUSE:
  case GL_SPECULAR:
  case GL_EMISSION:
  case GL_AMBIENT_AND_DIFFUSE:
    for (int i = 0; i < 4; ++i) words[i] = colourWord(params[i]);
    if (pname != GL_AMBIENT_AND_DIFFUSE) return setMaterial(dlm, face, pname, words);
    // One call becomes two attributes. With GL_FRONT_AND_BACK that makes four stores: front and
    // back ambient, then front and back diffuse.
    setMaterial(dlm, face, GL_AMBIENT, words);
    return setMaterial(dlm, face, GL_DIFFUSE, words);
  case GL_SHININESS:
    // The range is tested on the caller's value, before conversion, and a refused value leaves the
    // builder's attributes as they were.
    if (badShininess(params[0])) return vtDlm_recordError(GL_INVALID_VALUE);
    words[0] = plainWord(params[0]);
    return setMaterial(dlm, face, pname, words);
  case GL_COLOR_INDEXES:
    // The indexes are numbers, not intensities, so integers convert by value: 5 becomes 5.0f.
    for (int i = 0; i < 3; ++i) words[i] = plainWord(params[i]);
    return setMaterial(dlm, face, pname, words);
  default: return vtDlm_recordError(GL_INVALID_ENUM);
  }
}

// Calls fn with the element at address when the array's type has one.
template <typename Fn> void callElement(const void *address, Fn fn) {
  if (fn) fn(address);
}

using ElementCall = void (*)(const void *);
// Drops the element type so that calls for different types share one pointer type and one table.
// Whoever calls through it must pass the address of an element of the type that selected the call.
template <typename T> ElementCall element(void (*fn)(const T *)) { return reinterpret_cast<ElementCall>(fn); }

ElementCall normalCall(GLenum type) {
  switch (type) {
  case GL_BYTE: return element(&glNormal3bv);
  case GL_SHORT: return element(&glNormal3sv);
  case GL_INT: return element(&glNormal3iv);
  case GL_FLOAT: return element(&glNormal3fv);
  case GL_DOUBLE: return element(&glNormal3dv);
  default: return nullptr;
  }
}

ElementCall colorCall(GLenum type, int32_t size) {
  const bool four = size == 4;
  // four only tells 4 from everything else, so without this test a size of 2 would select the
  // three-component calls.
  if (size != 3 && size != 4) return nullptr;
  switch (type) {
  case GL_BYTE: return four ? element(&glColor4bv) : element(&glColor3bv);
  case GL_UNSIGNED_BYTE: return four ? element(&glColor4ubv) : element(&glColor3ubv);
  case GL_SHORT: return four ? element(&glColor4sv) : element(&glColor3sv);
  case GL_UNSIGNED_SHORT: return four ? element(&glColor4usv) : element(&glColor3usv);
  case GL_INT: return four ? element(&glColor4iv) : element(&glColor3iv);
  case GL_UNSIGNED_INT: return four ? element(&glColor4uiv) : element(&glColor3uiv);
  case GL_FLOAT: return four ? element(&glColor4fv) : element(&glColor3fv);
  case GL_DOUBLE: return four ? element(&glColor4dv) : element(&glColor3dv);
  default: return nullptr;
  }
}

ElementCall indexCall(GLenum type) {
  switch (type) {
  case GL_UNSIGNED_BYTE: return element(&glIndexubv);
  case GL_SHORT: return element(&glIndexsv);
  case GL_INT: return element(&glIndexiv);
  case GL_FLOAT: return element(&glIndexfv);
  case GL_DOUBLE: return element(&glIndexdv);
  default: return nullptr;
  }
}

// Texture coordinates (1 to 4) and vertices (2 to 4): one call per type and
// size, index [type][size - 1].
#define DLM_SIZED(prefix, T) \
  { element(&prefix##1##T##v), element(&prefix##2##T##v), element(&prefix##3##T##v), element(&prefix##4##T##v) }
// smallest is 1 for texture coordinates and 2 for vertices. The range test keeps size - 1 within 0
// to 3; GL_FLOAT with size 3 picks calls[2][2].
ElementCall sizedCall(const ElementCall (&calls)[4][4], GLenum type, int32_t size, int32_t smallest) {
  if (size < smallest || size > 4) return nullptr;
  switch (type) {
  case GL_SHORT: return calls[0][size - 1];
  case GL_INT: return calls[1][size - 1];
  case GL_FLOAT: return calls[2][size - 1];
  case GL_DOUBLE: return calls[3][size - 1];
  default: return nullptr;
  }
}

// The calls are chosen at every element: the arrays may change between
// compiled calls.
void expandElement(const OglContext &ogl, GLint i) {
  // The rows must stay in the order short, int, float, double, which is how sizedCall numbers
  // them.
  static const ElementCall texCoords[4][4] = {DLM_SIZED(glTexCoord, s), DLM_SIZED(glTexCoord, i),
                                              DLM_SIZED(glTexCoord, f), DLM_SIZED(glTexCoord, d)};
  // glVertex has no one-coordinate form; size 1 is refused before the table.
  static const ElementCall vertices[4][4] = {
      {nullptr, element(&glVertex2sv), element(&glVertex3sv), element(&glVertex4sv)},
      {nullptr, element(&glVertex2iv), element(&glVertex3iv), element(&glVertex4iv)},
      {nullptr, element(&glVertex2fv), element(&glVertex3fv), element(&glVertex4fv)},
      {nullptr, element(&glVertex2dv), element(&glVertex3dv), element(&glVertex4dv)}};
  const uint32_t enables = ogl.enableWords[OGL_ENABLE_WORD_CLIENT];
  const OglClientVertexArrayAttrib &arrays = ogl.vertexArrays;
  // Address of element i, computed in ptrdiff_t so that the product is not formed in int: element
  // 3 with a byteStride of 16 lies 48 bytes past the pointer. A negative i steps backwards.
  auto at = [i](const OglClientArray &array) {
    return static_cast<const void *>(static_cast<const uint8_t *>(array.pointer) +
                                     ptrdiff_t(i) * ptrdiff_t(array.byteStride));
  };
  // An array that is disabled, or whose type or size has no matching call, is skipped, so that
  // attribute keeps its current value.
  if (enables & OGL_ENABLE_NORMAL_ARRAY) callElement(at(arrays.normalPointer), normalCall(arrays.normalPointer.type));
  if (enables & OGL_ENABLE_COLOR_ARRAY)
    callElement(at(arrays.colorPointer), colorCall(arrays.colorPointer.type, arrays.colorPointer.size));
  if (enables & OGL_ENABLE_INDEX_ARRAY) callElement(at(arrays.indexPointer), indexCall(arrays.indexPointer.type));
  if (enables & OGL_ENABLE_TEXTURE_COORD_ARRAY)
    callElement(at(arrays.texCoordPointer),
                sizedCall(texCoords, arrays.texCoordPointer.type, arrays.texCoordPointer.size, 1));
  if (enables & OGL_ENABLE_EDGE_FLAG_ARRAY) callElement(at(arrays.edgeFlagPointer), element(&glEdgeFlagv));
  // The vertex goes last because glVertex takes the attributes current at that moment; anything
  // set after it would belong to the next vertex.
  if (enables & OGL_ENABLE_VERTEX_ARRAY)
    callElement(at(arrays.vertexPointer), sizedCall(vertices, arrays.vertexPointer.type, arrays.vertexPointer.size, 2));
}

// The common checks of glDrawArrays and glDrawElements; false once an error
// was recorded.
bool drawArgumentsValid(GLenum mode, GLsizei count) {
  // The primitive modes run from GL_POINTS (0) to GL_POLYGON (9) and GLenum is unsigned, so one
  // comparison covers the range.
  if (mode > GL_POLYGON) {
    vtDlm_recordError(GL_INVALID_ENUM);
    return false;
  }
  // A count of 0 passes and expands to a glBegin and glEnd pair with nothing between.
  if (count < 0) {
    vtDlm_recordError(GL_INVALID_VALUE);
    return false;
  }
  return true;
}

template <typename T> void expandIndexed(GLenum mode, GLsizei count, const void *indices) {
  glBegin(mode);
  for (GLsizei k = 0; k < count; ++k) {
    T index;
    // Copied bytewise because the caller's indices need not be aligned for T. With GLushort, k = 3
    // reads the two bytes at offset 6.
    std::memcpy(&index, static_cast<const uint8_t *>(indices) + size_t(k) * sizeof(T), sizeof(T));
    glArrayElement(GLint(index));
  }
  glEnd();
}

} // namespace

void vtDlm_compileMaterialf(GLenum face, GLenum pname, GLfloat param) {
  compileMaterialScalar(DLM_COMPILE_START(Materialf, face, pname, param), face, pname, param);
}
void vtDlm_compileMateriali(GLenum face, GLenum pname, GLint param) {
  compileMaterialScalar(DLM_COMPILE_START(Materiali, face, pname, param), face, pname, param);
}
void vtDlm_compileMaterialfv(GLenum face, GLenum pname, const GLfloat *params) {
  compileMaterialVector(DLM_COMPILE_START(Materialfv, face, pname, params), face, pname, params);
}
void vtDlm_compileMaterialiv(GLenum face, GLenum pname, const GLint *params) {
  compileMaterialVector(DLM_COMPILE_START(Materialiv, face, pname, params), face, pname, params);
}

// No immediate call of their own: the expanded calls do their own work.
void vtDlm_compileArrayElement(GLint i) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (record && record->oglContext) expandElement(*record->oglContext, i);
}

void vtDlm_compileDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!drawArgumentsValid(mode, count)) return;
  glBegin(mode);
  // The sum is formed in 64 bits, since first + k could overflow an int. first = 10 and count = 3
  // expand elements 10, 11 and 12.
  for (GLsizei k = 0; k < count; ++k) glArrayElement(GLint(int64_t(first) + k));
  glEnd();
}

void vtDlm_compileDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices) {
  if (!drawArgumentsValid(mode, count)) return;
  // The type is settled before any glBegin, so a bad one records just the error and leaves no
  // primitive open.
  switch (type) {
  case GL_UNSIGNED_BYTE: return expandIndexed<GLubyte>(mode, count, indices);
  case GL_UNSIGNED_SHORT: return expandIndexed<GLushort>(mode, count, indices);
  case GL_UNSIGNED_INT: return expandIndexed<GLuint>(mode, count, indices);
  default: return vtDlm_recordError(GL_INVALID_ENUM);
  }
}
