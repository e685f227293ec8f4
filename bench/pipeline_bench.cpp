// The software vertex pipeline: unlit transformed triangles from the
// immediate entries to a device draw slot that does nothing.
#include "doubles/pipeline/pipeline_context.h"
#include "pcm/pcm_immediate_entries.h"
#include "pcm/pcm_stages.h"

#include <benchmark/benchmark.h>

namespace {

int32_t nullDraw(uint32_t, PcmVertexPtrBlock *, uint32_t, PcmPrimHeader **) { return 0; }
void nullValidate(uint32_t, uint32_t *) {}

void BM_UnlitTriangles(benchmark::State &state) {
  pipeline_context::Context c;
  if (!pipeline_context::make(c, 1)) {
    state.SkipWithError("no context");
    return;
  }
  for (PcmStageFn &slot : c.device.slots.drawFrontPrimitives) slot = &nullDraw;
  for (PcmStageFn &slot : c.device.slots.drawBackPrimitives) slot = &nullDraw;
  c.device.slots.validateBeforeDraw = &nullValidate;
  OglContext &ogl = *c.oglBlock;
  ogl.renderMode = GL_RENDER;
  ogl.viewport.viewport[2] = ogl.viewport.viewport[3] = 512;
  ogl.viewport.depthRange[1] = 1;
  // A perspective projection and a rotated, translated modelview.
  float *p = ogl.projectionTop->m;
  p[0] = p[5] = 1, p[10] = -1.02f, p[11] = -1, p[14] = -0.2f, p[15] = 0;
  ogl.projectionTop->kind = 0;
  float *m = ogl.modelviewTop->matrix.m;
  m[0] = m[5] = 0.8f, m[1] = 0.6f, m[4] = -0.6f, m[14] = -5;
  ogl.modelviewTop->matrix.kind = 0;
  vtPcm_markAllDirty();
  const uint32_t vertices = 255; // 85 triangles, one batch
  for (auto _ : state) {
    vtPcm_glBegin(GL_TRIANGLES);
    for (uint32_t i = 0; i < vertices; ++i) {
      const float a = float(i % 3) * 0.5f;
      vtPcm_glColor3f(a, 0.5f, 1 - a);
      vtPcm_glVertex3f(float(i % 17) * 0.1f - 0.8f + a, float(i % 13) * 0.1f - 0.6f, float(i % 5) * 0.1f);
    }
    vtPcm_glEnd();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * vertices);
  pipeline_context::release(c);
}
BENCHMARK(BM_UnlitTriangles);

} // namespace

BENCHMARK_MAIN();
