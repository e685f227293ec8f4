// The software vertex pipeline, from the immediate entries to a device draw
// slot that does nothing: unlit transformed triangles, triangles lit by one
// directional light and by eight positional spot lights, and a clip-heavy
// scene whose triangles mostly cross the view volume.
#include "doubles/pipeline/pipeline_context.h"
#include "pcm/pcm_immediate_entries.h"
#include "pcm/pcm_simd_width.h"
#include "pcm/pcm_stages.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Cut primitives reach the polygon slot one by one; the count shows how
// much of a scene was cut.
uint64_t polygonDraws = 0;
int32_t nullDraw(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 0; }
int32_t countPolygon(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) {
  ++polygonDraws;
  return 0;
}
void nullValidate(uint32_t, uint32_t *) {}

void set4(float *dst, float a, float b, float c, float d) { dst[0] = a, dst[1] = b, dst[2] = c, dst[3] = d; }

// A context in render mode with a perspective projection, a rotated and
// translated modelview and a device that draws nothing.
bool makeScene(pipeline_context::Context &c, benchmark::State &state) {
  if (!pipeline_context::make(c, 1)) {
    state.SkipWithError("no context");
    return false;
  }
  for (PcmStageFn &slot : c.device.slots.drawFrontPrimitives) slot = &nullDraw;
  for (PcmStageFn &slot : c.device.slots.drawBackPrimitives) slot = &nullDraw;
  c.device.slots.drawFrontPrimitives[GL_POLYGON] = &countPolygon;
  c.device.slots.validateBeforeDraw = &nullValidate;
  OglContext &ogl = *c.oglBlock;
  ogl.renderMode = GL_RENDER;
  ogl.viewport.viewport[2] = ogl.viewport.viewport[3] = 512;
  ogl.viewport.depthRange[1] = 1;
  float *p = ogl.projectionTop->m;
  p[0] = p[5] = 1, p[10] = -1.02f, p[11] = -1, p[14] = -0.2f, p[15] = 0;
  ogl.projectionTop->kind = 0;
  float *m = ogl.modelviewTop->matrix.m;
  m[0] = m[5] = 0.8f, m[1] = 0.6f, m[4] = -0.6f, m[14] = -5;
  ogl.modelviewTop->matrix.kind = 0;
  ogl.lighting.shadeModel = GL_SMOOTH;
  return true;
}

// Lighting on with `lights` lights: the first directional, or all
// positional spot lights with attenuation.
void addLights(OglContext &ogl, uint32_t lights, bool positionalSpots) {
  ogl.enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_LIGHTING | OGL_ENABLE_NORMALIZE;
  for (OglMaterial &face : ogl.lighting.materials) {
    set4(face.ambient, 0.2f, 0.2f, 0.2f, 1);
    set4(face.diffuse, 0.8f, 0.7f, 0.6f, 1);
    set4(face.specular, 0.5f, 0.5f, 0.5f, 1);
    face.shininess = 20;
  }
  set4(ogl.lighting.lightModelAmbient, 0.2f, 0.2f, 0.2f, 1);
  for (uint32_t i = 0; i < lights; ++i) {
    OglLight &light = ogl.lighting.lights[i];
    set4(light.ambient, 0.05f, 0.05f, 0.05f, 1);
    set4(light.diffuse, 1, 1, 1, 1);
    set4(light.specular, 1, 1, 1, 1);
    light.constantAttenuation = 1;
    light.spotCutoff = 180;
    if (positionalSpots) {
      const float a = 0.785f * float(i);
      set4(light.position, 3 * std::cos(a), 3 * std::sin(a), -2, 1);
      set4(light.spotDirection, -std::cos(a), -std::sin(a), -1, 0);
      light.spotCutoff = 40, light.spotExponent = 4;
      light.linearAttenuation = 0.1f, light.quadraticAttenuation = 0.02f;
    } else {
      set4(light.position, 0.3f, 0.5f, 1, 0);
      set4(light.spotDirection, 0, 0, -1, 0);
    }
    ogl.enableWords[OGL_ENABLE_WORD_LIGHTS] |= 1u << i;
    ogl.lightingDerived.enabledLights |= 1u << i; // what glEnable(GL_LIGHTi) reports
  }
}

// Each case runs with the stages in four lanes and in eight (the argument;
// the counter `lanes` shows the width taken, 4 on a processor without
// AVX2).

// 85 triangles in one batch; spread scales the positions (1 keeps them in
// view, larger pushes most triangles across the view volume's sides).
void drawTriangles(benchmark::State &state, float spread, bool normals) {
  const uint32_t vertices = 255;
  polygonDraws = 0;
  for (auto _ : state) {
    vtPcm_glBegin(GL_TRIANGLES);
    for (uint32_t i = 0; i < vertices; ++i) {
      const float a = float(i % 3) * 0.5f;
      vtPcm_glColor3f(a, 0.5f, 1 - a);
      if (normals) vtPcm_glNormal3f(0.2f * a, 0.3f, 1);
      vtPcm_glVertex3f(spread * (float(i % 17) * 0.1f - 0.8f + a), spread * (float(i % 13) * 0.1f - 0.6f),
                       float(i % 5) * 0.1f);
    }
    vtPcm_glEnd();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
  state.counters["lanes"] = double(vtPcm_laneWidth());
  // Per batch of 85 triangles: how many were cut, how many lights shone.
  state.counters["cut"] = double(polygonDraws) / double(state.iterations());
  const OglContext &ogl = *vtGlob_currentRecord()->oglContext;
  state.counters["lights"] = double(__builtin_popcount(ogl.lightingDerived.enabledLights));
}

void BM_UnlitTriangles(benchmark::State &state) {
  pipeline_context::Context c;
  if (!makeScene(c, state)) return;
  vtPcm_setLaneWidth(uint32_t(state.range(0)));
  vtPcm_markAllDirty();
  drawTriangles(state, 1, false);
  pipeline_context::release(c);
}
BENCHMARK(BM_UnlitTriangles)->Arg(4)->Arg(8);

void BM_OneDirectionalLight(benchmark::State &state) {
  pipeline_context::Context c;
  if (!makeScene(c, state)) return;
  vtPcm_setLaneWidth(uint32_t(state.range(0)));
  addLights(*c.oglBlock, 1, false);
  vtPcm_markAllDirty();
  drawTriangles(state, 1, true);
  pipeline_context::release(c);
}
BENCHMARK(BM_OneDirectionalLight)->Arg(4)->Arg(8);

void BM_EightPositionalSpotLights(benchmark::State &state) {
  pipeline_context::Context c;
  if (!makeScene(c, state)) return;
  vtPcm_setLaneWidth(uint32_t(state.range(0)));
  addLights(*c.oglBlock, 8, true);
  vtPcm_markAllDirty();
  drawTriangles(state, 1, true);
  pipeline_context::release(c);
}
BENCHMARK(BM_EightPositionalSpotLights)->Arg(4)->Arg(8);

// Triangles spread four times wider, with two user clip planes: most of
// them are cut, each alone, into polygons from the scratch pool.
void BM_ClipHeavyTriangles(benchmark::State &state) {
  pipeline_context::Context c;
  if (!makeScene(c, state)) return;
  vtPcm_setLaneWidth(uint32_t(state.range(0)));
  OglContext &ogl = *c.oglBlock;
  set4(ogl.transform.clipPlanes[0], 1, 0.2f, 0, 1.5f);
  set4(ogl.transform.clipPlanes[1], -0.3f, 1, 0, 1.5f);
  ogl.enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_CLIP_PLANE0 | (OGL_ENABLE_CLIP_PLANE0 << 1);
  vtPcm_markAllDirty();
  drawTriangles(state, 4, false);
  pipeline_context::release(c);
}
BENCHMARK(BM_ClipHeavyTriangles)->Arg(4)->Arg(8);

} // namespace

BENCHMARK_MAIN();
