// Every state setter against the deferred save: glPushAttrib leaves most
// groups pending and each setter must copy its group into the stack before
// it changes anything. A row per setter, through the client driver's entry
// points: push, set, pop must give back the whole attribute record byte for
// byte, so a setter that forgets its save (or saves another group) fails.
// glBindTexture and glTexParameter change texture objects, whose restore by
// glPopAttrib(GL_TEXTURE_BIT) has tests of its own; they have no row here.
#include "fragment/fragment_fixture.h"
#include "ogl/ogl_attrib_stack.h"
#include "ogl/ogl_buffer_select.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_evaluators.h"
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_raster_state.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_transform.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace fragment_test {
namespace {

struct SetterRow {
  const char *name;
  GLbitfield group; // the group the setter's state belongs to
  void (*set)();
};

const GLfloat kRed[4] = {1, 0, 0, 1};
const GLdouble kPlane[4] = {1, 2, 3, 4};

const SetterRow kSetters[] = {
    // Transform and viewport.
    {"glMatrixMode", GL_TRANSFORM_BIT, [] { vtOcm_glMatrixMode(GL_PROJECTION); }},
    {"glClipPlane", GL_TRANSFORM_BIT, [] { vtOcm_glClipPlane(GL_CLIP_PLANE2, kPlane); }},
    {"glViewport", GL_VIEWPORT_BIT, [] { vtOcm_glViewport(1, 2, 3, 4); }},
    {"glDepthRange", GL_VIEWPORT_BIT, [] { vtOcm_glDepthRange(0.25, 0.5); }},
    // Hints and evaluator grids.
    {"glHint", GL_HINT_BIT, [] { vtOcm_glHint(GL_FOG_HINT, GL_NICEST); }},
    {"glMapGrid1f", GL_EVAL_BIT, [] { vtOcm_glMapGrid1f(5, 2.0f, 3.0f); }},
    {"glMapGrid2d", GL_EVAL_BIT, [] { vtOcm_glMapGrid2d(3, 0.5, 2.0, 4, 0.25, 3.0); }},
    // Rasterization.
    {"glPointSize", GL_POINT_BIT, [] { vtOcm_glPointSize(4.0f); }},
    {"glLineWidth", GL_LINE_BIT, [] { vtOcm_glLineWidth(3.0f); }},
    {"glLineStipple", GL_LINE_BIT, [] { vtOcm_glLineStipple(3, 0xF0F0); }},
    {"glCullFace", GL_POLYGON_BIT, [] { vtOcm_glCullFace(GL_FRONT); }},
    {"glFrontFace", GL_POLYGON_BIT, [] { vtOcm_glFrontFace(GL_CW); }},
    {"glPolygonMode", GL_POLYGON_BIT, [] { vtOcm_glPolygonMode(GL_BACK, GL_LINE); }},
    {"glPolygonOffset", GL_POLYGON_BIT, [] { vtOcm_glPolygonOffset(1.5f, 2.0f); }},
    {"glPolygonStipple", GL_POLYGON_STIPPLE_BIT,
     [] {
       GLubyte mask[128];
       std::memset(mask, 0x5A, sizeof mask);
       vtOcm_glPolygonStipple(mask);
     }},
    // Pixel modes.
    {"glPixelTransferf", GL_PIXEL_MODE_BIT, [] { vtOcm_glPixelTransferf(GL_RED_SCALE, 2.0f); }},
    {"glPixelTransferi", GL_PIXEL_MODE_BIT, [] { vtOcm_glPixelTransferi(GL_INDEX_SHIFT, 3); }},
    {"glPixelZoom", GL_PIXEL_MODE_BIT, [] { vtOcm_glPixelZoom(2.0f, 3.0f); }},
    {"glReadBuffer", GL_PIXEL_MODE_BIT, [] { vtOcm_glReadBuffer(GL_FRONT); }},
    // Lighting: a light, the light model, the shade model.
    {"glLightfv", GL_LIGHTING_BIT, [] { vtOcm_glLightfv(GL_LIGHT3, GL_DIFFUSE, kRed); }},
    {"glLighti", GL_LIGHTING_BIT, [] { vtOcm_glLighti(GL_LIGHT7, GL_SPOT_EXPONENT, 9); }},
    {"glLightModelfv", GL_LIGHTING_BIT, [] { vtOcm_glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kRed); }},
    {"glLightModeli", GL_LIGHTING_BIT, [] { vtOcm_glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); }},
    {"glShadeModel", GL_LIGHTING_BIT, [] { vtOcm_glShadeModel(GL_FLAT); }},
    {"glColorMaterial", GL_LIGHTING_BIT, [] { vtOcm_glColorMaterial(GL_BACK, GL_SPECULAR); }},
    // Fog.
    {"glFogf", GL_FOG_BIT, [] { vtOcm_glFogf(GL_FOG_DENSITY, 2.0f); }},
    {"glFogi", GL_FOG_BIT, [] { vtOcm_glFogi(GL_FOG_MODE, GL_LINEAR); }},
    {"glFogfv", GL_FOG_BIT, [] { vtOcm_glFogfv(GL_FOG_COLOR, kRed); }},
    // Texture environment and coordinate generation.
    {"glTexEnvi", GL_TEXTURE_BIT, [] { vtOcm_glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); }},
    {"glTexEnvfv", GL_TEXTURE_BIT, [] { vtOcm_glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kRed); }},
    {"glTexGeni", GL_TEXTURE_BIT, [] { vtOcm_glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }},
    {"glTexGenfv", GL_TEXTURE_BIT, [] { vtOcm_glTexGenfv(GL_R, GL_OBJECT_PLANE, kRed); }},
    // Scissor, stencil, depth, colour and accumulation buffers.
    {"glScissor", GL_SCISSOR_BIT, [] { vtOcm_glScissor(5, 6, 7, 8); }},
    {"glStencilFunc", GL_STENCIL_BUFFER_BIT, [] { vtOcm_glStencilFunc(GL_LESS, 1, 0x3); }},
    {"glStencilOp", GL_STENCIL_BUFFER_BIT, [] { vtOcm_glStencilOp(GL_INCR, GL_DECR, GL_INVERT); }},
    {"glStencilMask", GL_STENCIL_BUFFER_BIT, [] { vtOcm_glStencilMask(0x5); }},
    {"glClearStencil", GL_STENCIL_BUFFER_BIT, [] { vtOcm_glClearStencil(3); }},
    {"glDepthFunc", GL_DEPTH_BUFFER_BIT, [] { vtOcm_glDepthFunc(GL_ALWAYS); }},
    {"glDepthMask", GL_DEPTH_BUFFER_BIT, [] { vtOcm_glDepthMask(GL_FALSE); }},
    {"glClearDepth", GL_DEPTH_BUFFER_BIT, [] { vtOcm_glClearDepth(0.5); }},
    {"glAlphaFunc", GL_COLOR_BUFFER_BIT, [] { vtOcm_glAlphaFunc(GL_GREATER, 0.5f); }},
    {"glBlendFunc", GL_COLOR_BUFFER_BIT, [] { vtOcm_glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }},
    {"glLogicOp", GL_COLOR_BUFFER_BIT, [] { vtOcm_glLogicOp(GL_XOR); }},
    {"glClearColor", GL_COLOR_BUFFER_BIT, [] { vtOcm_glClearColor(0.5f, 0.25f, 0.125f, 1.0f); }},
    {"glClearIndex", GL_COLOR_BUFFER_BIT, [] { vtOcm_glClearIndex(7.0f); }},
    {"glColorMask", GL_COLOR_BUFFER_BIT, [] { vtOcm_glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }},
    {"glIndexMask", GL_COLOR_BUFFER_BIT, [] { vtOcm_glIndexMask(0x3); }},
    {"glDrawBuffer", GL_COLOR_BUFFER_BIT, [] { vtOcm_glDrawBuffer(GL_FRONT); }},
    {"glClearAccum", GL_ACCUM_BUFFER_BIT, [] { vtOcm_glClearAccum(0.5f, 0.25f, 0, 0); }},
    // Groups glPushAttrib copies at once: flags and list base (the current
    // values and materials, copied likewise, are set through the vertex
    // pipeline, which this context does not have).
    {"glEnable", GL_ENABLE_BIT, [] { vtOcm_glEnable(GL_FOG); }},
    {"glDisable", GL_ENABLE_BIT, [] { vtOcm_glDisable(GL_DITHER); }},
    {"glListBase", GL_LIST_BIT, [] { vtOcm_glListBase(40); }},
};

class AttribSetterTable : public FragmentTest {
protected:
  // The attribute record: every group glPushAttrib can save, as bytes.
  std::vector<unsigned char> record() const {
    const auto *from = reinterpret_cast<const unsigned char *>(ogl) + offsetof(OglContext, enableWords);
    return {from, from + sizeof(OglAttribState)};
  }
};

TEST_F(AttribSetterTable, PushSetPopGivesBackTheWholeRecord) {
  for (const SetterRow &row : kSetters) {
    // The row's own group alone, then every group, then the group under a
    // second push, so a save into the wrong entry fails too.
    for (const GLbitfield pushed : {row.group, GLbitfield(GL_ALL_ATTRIB_BITS)}) {
      for (const int depth : {1, 2}) {
        SCOPED_TRACE(std::string(row.name) + (pushed == row.group ? ", its group" : ", all groups") + ", depth " +
                     std::to_string(depth));
        bind(defaultFormat());
        const std::vector<unsigned char> before = record();
        for (int i = 0; i < depth; ++i) vtOcm_glPushAttrib(pushed);
        row.set();
        ASSERT_EQ(takeError(), 0u);
        ASSERT_NE(record(), before) << "the row changes nothing";
        for (int i = 0; i < depth; ++i) vtOcm_glPopAttrib();
        EXPECT_EQ(takeError(), 0u);
        EXPECT_TRUE(record() == before) << "the pop did not give back the record of the push";
        EXPECT_EQ(ogl->attribPendingMask, 0u);
      }
    }
  }
}

} // namespace
} // namespace fragment_test
