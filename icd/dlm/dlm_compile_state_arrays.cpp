// Compiling the state calls that pass their values through a pointer: fog,
// light model, lights, texture environment, coordinate generation and
// parameters, clip planes, matrices and the polygon stipple. The values are
// copied into the record now (the application may reuse its memory), in the
// class of the float form: integer forms convert colours by (2i + 1) /
// (2^32 - 1) and everything else directly, double forms round to float;
// only glClipPlane keeps doubles. How many values are read depends on the
// parameter name; an unknown name reads none and is replayed for the entry
// point to refuse.
#include "dlm/dlm_compile_family.h"
#include "dlm_pixels.h"
#include "ocm_context.h"

#include <algorithm>

namespace {

enum class DlmConvert { PLAIN, COLOUR, INDEX };
struct DlmValues {
  int count;
  DlmConvert kind;
};
constexpr DlmValues kNone{0, DlmConvert::PLAIN};
constexpr DlmValues one(DlmConvert kind = DlmConvert::PLAIN) { return {1, kind}; }
constexpr DlmValues four(DlmConvert kind = DlmConvert::PLAIN) { return {4, kind}; }

DlmValues fogValues(GLenum pname) {
  switch (pname) {
  case GL_FOG_INDEX: return one(DlmConvert::INDEX);
  case GL_FOG_DENSITY: case GL_FOG_START: case GL_FOG_END: case GL_FOG_MODE: return one();
  case GL_FOG_COLOR: return four(DlmConvert::COLOUR);
  default: return kNone;
  }
}

DlmValues lightModelValues(GLenum pname) {
  switch (pname) {
  case GL_LIGHT_MODEL_LOCAL_VIEWER: case GL_LIGHT_MODEL_TWO_SIDE: return one();
  case GL_LIGHT_MODEL_AMBIENT: return four(DlmConvert::COLOUR);
  default: return kNone;
  }
}

DlmValues lightValues(GLenum pname) {
  switch (pname) {
  case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: return four(DlmConvert::COLOUR);
  case GL_POSITION: return four();
  case GL_SPOT_DIRECTION: return {3, DlmConvert::PLAIN};
  case GL_SPOT_EXPONENT: case GL_SPOT_CUTOFF: case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION:
  case GL_QUADRATIC_ATTENUATION: return one();
  default: return kNone;
  }
}

constexpr GLenum kTextureLightingMode = 0x8167;

DlmValues texEnvValues(GLenum pname) {
  switch (pname) {
  case GL_TEXTURE_ENV_MODE: case kTextureLightingMode: return one();
  case GL_TEXTURE_ENV_COLOR: return four(DlmConvert::COLOUR);
  default: return kNone;
  }
}

// The plane coefficients of glTexGeniv are plain integers, not colours.
DlmValues texGenValues(GLenum pname) {
  switch (pname) {
  case GL_TEXTURE_GEN_MODE: return one();
  case GL_OBJECT_PLANE: case GL_EYE_PLANE: return four();
  default: return kNone;
  }
}

DlmValues texParameterValues(GLenum pname) {
  switch (pname) {
  case GL_TEXTURE_BORDER_COLOR: return four(DlmConvert::COLOUR);
  case GL_TEXTURE_MAG_FILTER: case GL_TEXTURE_MIN_FILTER: case GL_TEXTURE_WRAP_S: case GL_TEXTURE_WRAP_T:
  case GL_TEXTURE_PRIORITY:
  case 0x8072: // GL_TEXTURE_WRAP_R_EXT
  case 0x8191: // GL_GENERATE_MIPMAP_SGIS
  case 0x819A: // GL_TEXTURE_COMPARE_SGIX
  case 0x819B: // GL_TEXTURE_COMPARE_OPERATOR_SGIX
    return one();
  default: return kNone;
  }
}

uint32_t indexMask() {
  GlobContextRecord *record = vtGlob_currentRecord();
  return record && record->ocmContext ? record->ocmContext->indexMax : 0;
}

float toFloat(GLfloat value, DlmConvert) { return value; }
float toFloat(GLdouble value, DlmConvert) { return float(value); }
float toFloat(GLint value, DlmConvert kind) {
  switch (kind) {
  case DlmConvert::COLOUR: return float((double(value) * 2.0 + 1.0) * 2.3283064370807974e-10);
  case DlmConvert::INDEX: return float(uint32_t(value) & indexMask());
  default: return float(value);
  }
}

template <typename R, typename T> void fillValues(R *record, DlmValues (*values)(GLenum), const T *params) {
  const DlmValues shape = values(record->pname);
  for (int i = 0; i < shape.count; ++i) record->params[i] = toFloat(params[i], shape.kind);
}

// The name fields (the light, target or coordinate, then pname) come first
// and are stored as received.
template <typename R, typename Fn, int Index, DlmValues (*Values)(GLenum), DlmFlush F> struct DlmArrayCompile;
template <typename R, typename T, int Index, DlmValues (*Values)(GLenum), DlmFlush F>
struct DlmArrayCompile<R, void (*)(GLenum, const T *), Index, Values, F> {
  static void run(GLenum pname, const T *params) {
    DlmContext *dlm = dlmCompileStart<void (*)(GLenum, const T *)>(Index, pname, params);
    R *record = dlm ? dlmPlaceRecord<R>(dlm) : nullptr;
    if (!record) return;
    record->pname = pname;
    fillValues(record, Values, params);
    dlmAppendRecord(dlm, record, F);
  }
};
template <typename R, typename T, int Index, DlmValues (*Values)(GLenum), DlmFlush F>
struct DlmArrayCompile<R, void (*)(GLenum, GLenum, const T *), Index, Values, F> {
  static void run(GLenum name, GLenum pname, const T *params) {
    DlmContext *dlm = dlmCompileStart<void (*)(GLenum, GLenum, const T *)>(Index, name, pname, params);
    R *record = dlm ? dlmPlaceRecord<R>(dlm) : nullptr;
    if (!record) return;
    record->*std::get<0>(DlmFields<R>::value) = name; // light, target or coord
    record->pname = pname;
    fillValues(record, Values, params);
    dlmAppendRecord(dlm, record, F);
  }
};

// The sixteen elements of a matrix, in the caller's order.
template <typename R, typename T, int Index> void compileMatrix(const T *m) {
  DlmContext *dlm = dlmCompileStart<void (*)(const T *)>(Index, m);
  R *record = dlm ? dlmPlaceRecord<R>(dlm) : nullptr;
  if (!record) return;
  std::transform(m, m + 16, record->m, [](T v) { return float(v); });
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}

} // namespace

// gl<Call>: (compile function, record class, values by pname, flush pending
// texture images).
#define DLM_ARRAY_glFogfv DLM_MARKED_WITH((Fogfv, Fogfv, fogValues, NO))
#define DLM_ARRAY_glFogiv DLM_MARKED_WITH((Fogiv, Fogfv, fogValues, NO))
#define DLM_ARRAY_glLightModelfv DLM_MARKED_WITH((LightModelfv, LightModelfv, lightModelValues, NO))
#define DLM_ARRAY_glLightModeliv DLM_MARKED_WITH((LightModeliv, LightModelfv, lightModelValues, NO))
#define DLM_ARRAY_glLightfv DLM_MARKED_WITH((Lightfv, Lightfv, lightValues, NO))
#define DLM_ARRAY_glLightiv DLM_MARKED_WITH((Lightiv, Lightfv, lightValues, NO))
#define DLM_ARRAY_glTexEnvfv DLM_MARKED_WITH((TexEnvfv, TexEnvfv, texEnvValues, NO))
#define DLM_ARRAY_glTexEnviv DLM_MARKED_WITH((TexEnviv, TexEnvfv, texEnvValues, NO))
#define DLM_ARRAY_glTexGenfv DLM_MARKED_WITH((TexGenfv, TexGenfv, texGenValues, NO))
#define DLM_ARRAY_glTexGendv DLM_MARKED_WITH((TexGendv, TexGenfv, texGenValues, NO))
#define DLM_ARRAY_glTexGeniv DLM_MARKED_WITH((TexGeniv, TexGenfv, texGenValues, NO))
#define DLM_ARRAY_glTexParameterfv DLM_MARKED_WITH((TexParameterfv, TexParameterfv, texParameterValues, YES))
#define DLM_ARRAY_glTexParameteriv DLM_MARKED_WITH((TexParameteriv, TexParameterfv, texParameterValues, YES))

#define DLM_ARRAY_ENTRY(name, params, args, mark) DLM_EXPAND(DLM_ARRAY_ENTRY_(name, params, args, DLM_UNPAREN mark))
#define DLM_ARRAY_ENTRY_(...) DLM_ARRAY_ENTRY__(__VA_ARGS__)
#define DLM_ARRAY_ENTRY__(name, params, args, call, rec, values, flush)                                         \
  void vtDlm_compile##call params {                                                                             \
    DlmArrayCompile<rec##Command, OcmFn_##name, OCM_IDX_##name, &values, DlmFlush::flush>::run args;           \
  }
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  DLM_WHEN(DLM_IS_MARKED(DLM_ARRAY_##name))(DLM_ARRAY_ENTRY(name, params, args, DLM_MARK_VALUE(DLM_ARRAY_##name)))
#include "api/ocm_api_table.def"

void vtDlm_compileLoadMatrixf(const GLfloat *m) { compileMatrix<LoadMatrixfCommand, GLfloat, OCM_IDX_glLoadMatrixf>(m); }
void vtDlm_compileLoadMatrixd(const GLdouble *m) { compileMatrix<LoadMatrixfCommand, GLdouble, OCM_IDX_glLoadMatrixd>(m); }
void vtDlm_compileMultMatrixf(const GLfloat *m) { compileMatrix<MultMatrixfCommand, GLfloat, OCM_IDX_glMultMatrixf>(m); }
void vtDlm_compileMultMatrixd(const GLdouble *m) { compileMatrix<MultMatrixfCommand, GLdouble, OCM_IDX_glMultMatrixd>(m); }

// The plane's four doubles, bit for bit.
void vtDlm_compileClipPlane(GLenum plane, const GLdouble *equation) {
  DlmContext *dlm = DLM_COMPILE_START(ClipPlane, plane, equation);
  auto *record = dlm ? dlmPlaceRecord<ClipPlaneCommand>(dlm) : nullptr;
  if (!record) return;
  record->plane = plane;
  std::copy(equation, equation + 4, record->equation);
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}

// The pattern is unpacked now, through the unpack modes of compile time, into
// 32 tight most-significant-bit-first rows; replay reads it back under the
// tight modes.
void vtDlm_compilePolygonStipple(const GLubyte *mask) {
  DlmContext *dlm = DLM_COMPILE_START(PolygonStipple, mask);
  auto *record = dlm ? dlmPlaceRecord<PolygonStippleCommand>(dlm) : nullptr;
  if (!record) return;
  static_assert(sizeof(record->mask) == 128);
  vtDlm_unpackImage(32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, mask, record->mask);
  dlmAppendRecord(dlm, record, DlmFlush::NO);
}
