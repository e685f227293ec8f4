// The compile functions of the display-list module: each has the type of the
// GL call it replaces and is named after the call without its gl prefix
// (vtDlm_compileColor3b for glColor3b). The per-vertex families are written
// once and expanded.
#pragma once

#include "api/ocm_api.h"
#include "dlm_builder.h"
#include "dlm_services.h"
#include "glob_process.h"
#include "ocm_context.h"
#include "pcm/pcm_immediate_entries.h"

#include <GL/gl.h>
#include <cstdint>
#include <type_traits>

// The one compile entry every call not built yet starts as: records nothing
// and answers 0.
intptr_t vtDlm_compilePlaceholder(void);

#define DLM_COLOR_CALLS(sfx, T) X(Color3##sfx) X(Color3##sfx##v) X(Color4##sfx) X(Color4##sfx##v)
#define DLM_INDEX_CALLS(sfx, T) X(Index##sfx) X(Index##sfx##v)
#define DLM_NORMAL_CALLS(sfx, T) X(Normal3##sfx) X(Normal3##sfx##v)
#define DLM_COORD_CALLS(sfx, T)                                                                              \
  X(TexCoord1##sfx) X(TexCoord1##sfx##v) X(TexCoord2##sfx) X(TexCoord2##sfx##v) X(TexCoord3##sfx)          \
  X(TexCoord3##sfx##v) X(TexCoord4##sfx) X(TexCoord4##sfx##v) X(Vertex2##sfx) X(Vertex2##sfx##v)           \
  X(Vertex3##sfx) X(Vertex3##sfx##v) X(Vertex4##sfx) X(Vertex4##sfx##v)

// ---- State recording: scalar state commands, array-argument state
// commands, evaluator coordinates and raster positions, evaluator and pixel
// maps, list calls and texture priorities (dlm_compile_scalars.cpp,
// dlm_compile_state_arrays.cpp, dlm_compile_coords.cpp, dlm_compile_maps.cpp,
// dlm_compile_list_calls.cpp).
#define DLM_EVAL_COORD_CALLS(n) X(EvalCoord##n##d) X(EvalCoord##n##dv) X(EvalCoord##n##f) X(EvalCoord##n##fv)
#define DLM_RASTER_POS_CALLS(n)                                                                              \
  X(RasterPos##n##d) X(RasterPos##n##dv) X(RasterPos##n##f) X(RasterPos##n##fv) X(RasterPos##n##i)          \
  X(RasterPos##n##iv) X(RasterPos##n##s) X(RasterPos##n##sv)
#define DLM_STATE_COMPILED_CALLS                                                                             \
  X(Accum) X(AlphaFunc) X(BindTexture) X(BlendFunc) X(Clear) X(ClearAccum) X(ClearColor) X(ClearDepth) \
  X(ClearIndex) X(ClearStencil) X(ColorMask) X(ColorMaterial) X(CopyPixels) X(CopyTexImage1D) \
  X(CopyTexImage2D) X(CopyTexSubImage1D) X(CopyTexSubImage2D) X(CullFace) X(DepthFunc) X(DepthMask) \
  X(DepthRange) X(Disable) X(DrawBuffer) X(Enable) X(EvalMesh1) X(EvalMesh2) X(EvalPoint1) X(EvalPoint2) \
  X(Fogf) X(Fogi) X(FrontFace) X(Frustum) X(Hint) X(IndexMask) X(InitNames) X(LightModelf) X(LightModeli) \
  X(Lightf) X(Lighti) X(LineStipple) X(LineWidth) X(ListBase) X(LoadIdentity) X(LoadName) X(LogicOp) \
  X(MapGrid1d) X(MapGrid1f) X(MapGrid2d) X(MapGrid2f) X(MatrixMode) X(Ortho) X(PassThrough) X(PixelTransferf) \
  X(PixelTransferi) X(PixelZoom) X(PointSize) X(PolygonMode) X(PolygonOffset) X(PopAttrib) X(PopMatrix) \
  X(PopName) X(PushAttrib) X(PushMatrix) X(PushName) X(ReadBuffer) X(Rotated) X(Rotatef) X(Scaled) X(Scalef) \
  X(Scissor) X(ShadeModel) X(StencilFunc) X(StencilMask) X(StencilOp) X(TexEnvf) X(TexEnvi) X(TexGend) \
  X(TexGenf) X(TexGeni) X(TexParameterf) X(TexParameteri) X(Translated) X(Translatef) X(Viewport) \
  DLM_EVAL_COORD_CALLS(1) DLM_EVAL_COORD_CALLS(2) DLM_RASTER_POS_CALLS(2) DLM_RASTER_POS_CALLS(3)            \
  DLM_RASTER_POS_CALLS(4) DLM_STATE_ARRAY_CALLS DLM_STATE_MAP_CALLS X(CallList) X(CallLists)
#define DLM_STATE_ARRAY_CALLS                                                                                \
  X(ClipPlane) X(Fogfv) X(Fogiv) X(LightModelfv) X(LightModeliv) X(Lightfv) X(Lightiv) X(LoadMatrixd)        \
  X(LoadMatrixf) X(MultMatrixd) X(MultMatrixf) X(PolygonStipple) X(TexEnvfv) X(TexEnviv) X(TexGendv)         \
  X(TexGenfv) X(TexGeniv) X(TexParameterfv) X(TexParameteriv)
#define DLM_STATE_MAP_CALLS                                                                                  \
  X(Map1d) X(Map1f) X(Map2d) X(Map2f) X(PixelMapfv) X(PixelMapuiv) X(PixelMapusv) X(PrioritizeTextures)
// ---- End of state recording.

// Every built compile function, by call name without gl; X must be defined
// by the user of the list.
#define DLM_COMPILED_CALLS                                                                                   \
  X(Begin) X(End) X(ArrayElement) X(DrawArrays) X(DrawElements) X(EdgeFlag) X(EdgeFlagv) X(Materialf)       \
  X(Materialfv) X(Materiali) X(Materialiv) X(TexImage1D) X(TexImage2D)                                       \
  PCM_COLOR_TYPES(DLM_COLOR_CALLS) PCM_INDEX_TYPES(DLM_INDEX_CALLS) PCM_NORMAL_TYPES(DLM_NORMAL_CALLS)       \
  PCM_COORD_TYPES(DLM_COORD_CALLS) DLM_STATE_COMPILED_CALLS

#define X(call) std::remove_pointer_t<OcmFn_gl##call> vtDlm_compile##call;
DLM_COMPILED_CALLS
#undef X

// The first steps of a compile function: the context's display-list record
// and, in GL_COMPILE_AND_EXECUTE mode, the immediate entry of the call run
// with the caller's own arguments (from the context's API table, never from
// the live dispatch, which holds the compile entry). Null without a
// compilation to record into.
template <typename Fn, typename... A> inline DlmContext *dlmCompileStart(int index, A... args) {
  static_assert(std::is_same_v<Fn, void (*)(A...)>, "arguments of another type than the call's");
  GlobContextRecord *record = vtGlob_currentRecord();
  DlmContext *dlm = record ? record->dlmContext : nullptr;
  if (!dlm || !dlm->builder) return nullptr;
  if (dlm->listMode == GL_COMPILE_AND_EXECUTE && record->ocmContext) {
    if (OcmProc immediate = record->ocmContext->apiTable.entry[index]) reinterpret_cast<Fn>(immediate)(args...);
  }
  return dlm;
}
#define DLM_COMPILE_START(call, ...) \
  dlmCompileStart<OcmFn_gl##call>(OCM_IDX_gl##call __VA_OPT__(, ) __VA_ARGS__)
