// glCallLists: each element of the array, converted by its type and offset
// by the list base, names a list that glCallList runs.
#include "dlm_list.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "ogl_error.h"

#include <cstring>

namespace {

template <typename T> T elementAt(const uint8_t *bytes, GLsizei i) {
  T value;
  std::memcpy(&value, bytes + size_t(i) * sizeof(T), sizeof(T));
  return value;
}

// Big-endian byte groups: b0 is the first byte in memory.
uint32_t byteGroup(const uint8_t *bytes, GLsizei i, int width) {
  uint32_t value = 0;
  for (int b = 0; b < width; ++b) value = value << 8 | bytes[size_t(i) * width + b];
  return value;
}

// The float element plus the base in single precision, truncated toward
// zero; a value that is no unsigned 32-bit number (negative, NaN, too large)
// names no list and gives 0, which glCallList refuses.
uint32_t floatName(float element, uint32_t base) {
  const float value = element + static_cast<float>(base);
  return value >= 0.0f && value < 4294967296.0f ? static_cast<uint32_t>(value) : 0;
}

// The name of element i, the base included.
uint32_t nameAt(GLenum type, const uint8_t *bytes, GLsizei i, uint32_t base) {
  switch (type) {
  case GL_BYTE: return uint32_t(int32_t(elementAt<int8_t>(bytes, i))) + base;
  case GL_UNSIGNED_BYTE: return elementAt<uint8_t>(bytes, i) + base;
  case GL_SHORT: return uint32_t(int32_t(elementAt<int16_t>(bytes, i))) + base;
  case GL_UNSIGNED_SHORT: return elementAt<uint16_t>(bytes, i) + base;
  case GL_INT: return uint32_t(elementAt<int32_t>(bytes, i)) + base;
  case GL_UNSIGNED_INT: return elementAt<uint32_t>(bytes, i) + base;
  case GL_FLOAT: return floatName(elementAt<float>(bytes, i), base);
  case GL_2_BYTES: return byteGroup(bytes, i, 2) + base;
  case GL_3_BYTES: return byteGroup(bytes, i, 3) + base;
  default: return byteGroup(bytes, i, 4) + base; // GL_4_BYTES
  }
}

} // namespace

void vtDlm_glCallLists(GLsizei n, GLenum type, const GLvoid *lists) {
  GlobContextRecord *record = vtGlob_currentRecord();
  if (!record || !record->dlmContext) return;
  const uint32_t base = record->oglContext->listBase;
  if (type < GL_BYTE || type > GL_4_BYTES) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  if (n < 0) {
    vtOgl_setError(GL_INVALID_VALUE);
    return;
  }
  const auto *bytes = static_cast<const uint8_t *>(lists);
  for (GLsizei i = 0; i < n; ++i) vtDlm_glCallList(nameAt(type, bytes, i, base));
}
