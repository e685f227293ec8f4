// The initial evaluator maps and grids: every map of order 1 over the domain
// 0..1 with the initial control point of its target.
#include "alloc_tracker.h"
#include "ogl/ogl_state.h"

#include <cstring>

namespace {

// Per target (GL_MAP1_COLOR_4 .. GL_MAP1_VERTEX_4 and the GL_MAP2_ twins):
// values per control point and the initial control point.
struct EvalTarget {
  int32_t components;
  float initialPoint[4];
};
constexpr EvalTarget kEvalTargets[OGL_EVAL_TARGETS] = {
    {4, {1, 1, 1, 1}}, // COLOR_4
    {1, {1}},          // INDEX
    {3, {0, 0, 1}},    // NORMAL
    {1, {0}},          // TEXTURE_COORD_1
    {2, {0, 0}},       // TEXTURE_COORD_2
    {3, {0, 0, 0}},    // TEXTURE_COORD_3
    {4, {0, 0, 0, 1}}, // TEXTURE_COORD_4
    {3, {0, 0, 0}},    // VERTEX_3
    {4, {0, 0, 0, 1}}, // VERTEX_4
};

// A class-2 control-point array holding the target's initial point.
float *initialPoints(const EvalTarget &target) {
  const size_t bytes = sizeof(float) * size_t(target.components);
  auto *points = static_cast<float *>(vtGlob_alloc(bytes, ALLOC_CLASS_OBJECT));
  if (points) std::memcpy(points, target.initialPoint, bytes);
  return points;
}

} // namespace

bool vtOgl_initEvaluators(OglContext *ogl) {
  for (int i = 0; i < OGL_EVAL_TARGETS; ++i) {
    const EvalTarget &target = kEvalTargets[i];
    OglMap1 &map1 = ogl->map1[i];
    map1 = {target.components, 1, 0.0f, 1.0f, initialPoints(target)};
    OglMap2 &map2 = ogl->map2[i];
    map2 = {target.components, 1, 1, 0.0f, 1.0f, 0.0f, 1.0f, initialPoints(target)};
    if (!map1.points || !map2.points) return true;
  }
  ogl->eval.map1Grid = {0.0f, 1.0f, 1};
  ogl->eval.map2GridU = {0.0f, 1.0f, 1};
  ogl->eval.map2GridV = {0.0f, 1.0f, 1};
  return false;
}
