// State queries on the whole stack, in device-direct and pipeline mode: the
// value-class conversions, the limits and strings, the error protocol, and
// current values and materials that the device holds in device-direct mode
// read back alike in both modes.
#include "mode_fixture.h"

#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixture adds nothing to ModeStack and only gives these tests a suite of their own. Several
// of them check values they never set (light 0, the GL_MAP1_COLOR_4 map, the attribute stack
// depth), so they need a context still in its initial state.
class StateQuery : public ModeStack {};

// A colour component f reads back as the integer ((2^32 - 1) f - 1) / 2, so the full integer range
// stands for -1 to 1. For 0.5 that is 1073741823.25, read as 1073741823; a plain rounding, as for
// point sizes, would give 0 or 1.
TEST_P(StateQuery, CurrentColourConvertsByTheNormalisedRule) {
  glColor4f(1.0f, 0.0f, -1.0f, 0.5f);
  GLint ints[4] = {};
  glGetIntegerv(GL_CURRENT_COLOR, ints);
  EXPECT_EQ(ints[0], 2147483647);
  EXPECT_EQ(ints[1], 0);
  // The smallest int, written as a difference because the literal 2147483648 does not fit an int.
  EXPECT_EQ(ints[2], -2147483647 - 1);
  EXPECT_EQ(ints[3], 1073741823);
  GLfloat floats[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, floats);
  EXPECT_FLOAT_EQ(floats[0], 1.0f);
  EXPECT_FLOAT_EQ(floats[2], -1.0f);
  EXPECT_FLOAT_EQ(floats[3], 0.5f);
  // As a boolean only zero is false, so the full red reads GL_TRUE and the zero green GL_FALSE.
  GLboolean booleans[4] = {};
  glGetBooleanv(GL_CURRENT_COLOR, booleans);
  EXPECT_EQ(booleans[0], GL_TRUE);
  EXPECT_EQ(booleans[1], GL_FALSE);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Normal, texture coordinate and colour are given once, before the first vertex, and must still be
// current after the primitive. The queries wait for glEnd because GL refuses them inside a
// primitive.
TEST_P(StateQuery, CurrentValuesSetInsideBeginReadBackAfterEnd) {
  glBegin(GL_TRIANGLES);
  glNormal3f(0.0f, 1.0f, 0.0f);
  glTexCoord2f(0.25f, 0.75f);
  glColor3f(0.25f, 0.5f, 0.75f);
  glVertex2f(0.0f, 0.0f);
  glVertex2f(0.5f, 0.0f);
  glVertex2f(0.0f, 0.5f);
  glEnd();
  GLfloat color[4] = {}, normal[3] = {}, coords[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, color);
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
  EXPECT_FLOAT_EQ(color[1], 0.5f);
  // glColor3f leaves alpha out, and GL fills it with 1; glTexCoord2f likewise sets q, checked
  // last, to 1.
  EXPECT_FLOAT_EQ(color[3], 1.0f);
  EXPECT_FLOAT_EQ(normal[1], 1.0f);
  EXPECT_FLOAT_EQ(coords[0], 0.25f);
  EXPECT_FLOAT_EQ(coords[1], 0.75f);
  EXPECT_FLOAT_EQ(coords[3], 1.0f);
}

TEST_P(StateQuery, FloatsRoundAndNegativeZeroIsFalse) {
  glPointSize(2.5f);
  GLint size = 0;
  glGetIntegerv(GL_POINT_SIZE, &size);
  // A half goes up: 2.5 gives 3, where rounding to even would give 2.
  EXPECT_EQ(size, 3);
  // Truncation would turn -1.6 into -1. The y factor is a negative zero, whose sign bit is set, so
  // a boolean conversion that tested the raw bits would call it true.
  glPixelZoom(-1.6f, -0.0f);
  GLint zoom = 0;
  glGetIntegerv(GL_ZOOM_X, &zoom);
  EXPECT_EQ(zoom, -2) << "to the nearest integer";
  GLboolean zero = GL_TRUE;
  glGetBooleanv(GL_ZOOM_Y, &zero);
  EXPECT_EQ(zero, GL_FALSE);
  // Starts at a value the query cannot return, so the 0 compared below must have been written by
  // it.
  GLfloat indexMode = -1.0f;
  glGetFloatv(GL_INDEX_MODE, &indexMode);
  EXPECT_EQ(indexMode, 0.0f);
  GLint rgba = 0;
  glGetIntegerv(GL_RGBA_MODE, &rgba);
  EXPECT_EQ(rgba, 1);
}

// Negative values round to the nearest integer as positive ones do.
TEST_P(StateQuery, NegativeFloatsRoundToTheNearestInteger) {
  // -0.4 tells rounding from flooring, which would give -1. Further down, -2.6 tells it from
  // adding a half and truncating: -2.1 would be cut to -2 instead of -3.
  glPolygonOffset(-0.4f, -1.0f);
  GLint factor = 7, units = 7;
  glGetIntegerv(GL_POLYGON_OFFSET_FACTOR, &factor);
  glGetIntegerv(GL_POLYGON_OFFSET_UNITS, &units);
  EXPECT_EQ(factor, 0);
  EXPECT_EQ(units, -1);
  glPolygonOffset(-2.6f, 2.4f);
  glGetIntegerv(GL_POLYGON_OFFSET_FACTOR, &factor);
  glGetIntegerv(GL_POLYGON_OFFSET_UNITS, &units);
  EXPECT_EQ(factor, -3);
  EXPECT_EQ(units, 2);
  glMapGrid1f(4, -1.0f, 2.5f);
  GLint domain[2] = {};
  glGetIntegerv(GL_MAP1_GRID_DOMAIN, domain);
  EXPECT_EQ(domain[0], -1);
  EXPECT_EQ(domain[1], 3);
}

// Integer state converts to floats and doubles as signed values.
TEST_P(StateQuery, NegativeIntegersReadBackNegativeAsFloats) {
  // Read as unsigned, the x of -10 would come back as about 4294967286.
  glViewport(-10, -20, 100, 50);
  GLfloat floats[4] = {};
  glGetFloatv(GL_VIEWPORT, floats);
  EXPECT_EQ(floats[0], -10.0f);
  EXPECT_EQ(floats[1], -20.0f);
  glPixelTransferi(GL_INDEX_SHIFT, -3);
  GLdouble shift = 0;
  glGetDoublev(GL_INDEX_SHIFT, &shift);
  EXPECT_EQ(shift, -3.0);
}

TEST_P(StateQuery, ColourWritemaskAnswersInRgbaOrder) {
  // The alternating pattern makes an answer in reverse order visible: it would read false, true,
  // false, true.
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_TRUE);
  EXPECT_EQ(mask[1], GL_FALSE);
  EXPECT_EQ(mask[2], GL_TRUE);
  EXPECT_EQ(mask[3], GL_FALSE);
}

// Each row gives a query's name, the values expected and how many of them the query writes.
// One-value rows leave the second value zero, and it is not compared.
TEST_P(StateQuery, EveryLimit) {
  const struct {
    GLenum pname;
    GLint values[2];
    int count;
  } limits[] = {
      {GL_MAX_LIST_NESTING, {64}, 1},           {GL_MAX_EVAL_ORDER, {30}, 1},
      {GL_MAX_LIGHTS, {8}, 1},                  {GL_MAX_CLIP_PLANES, {6}, 1},
      {GL_MAX_PIXEL_MAP_TABLE, {65536}, 1},     {GL_MAX_ATTRIB_STACK_DEPTH, {16}, 1},
      {GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, {16}, 1}, {GL_MAX_MODELVIEW_STACK_DEPTH, {32}, 1},
      {GL_MAX_PROJECTION_STACK_DEPTH, {2}, 1},  {GL_MAX_TEXTURE_STACK_DEPTH, {2}, 1},
      {GL_MAX_NAME_STACK_DEPTH, {64}, 1},       {GL_MAX_VIEWPORT_DIMS, {2048, 2048}, 2},
      {GL_SUBPIXEL_BITS, {4}, 1},               {GL_MAX_3D_TEXTURE_SIZE, {32768}, 1},
  };
  for (const auto &limit : limits) {
    SCOPED_TRACE(limit.pname);
    // One element longer than the largest count, 2, so that the element after the last expected
    // value exists and can show an overrun.
    GLint got[3] = {-1, -1, -1};
    glGetIntegerv(limit.pname, got);
    for (int i = 0; i < limit.count; ++i) EXPECT_EQ(got[i], limit.values[i]);
    EXPECT_EQ(got[limit.count], -1); // nothing written beyond the count
  }
  GLfloat range[2] = {};
  glGetFloatv(GL_POINT_SIZE_RANGE, range);
  EXPECT_EQ(range[0], 1.0f);
  EXPECT_EQ(range[1], 2.0f);
  glGetFloatv(GL_LINE_WIDTH_RANGE, range);
  EXPECT_EQ(range[0], 1.0f);
  EXPECT_EQ(range[1], 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(StateQuery, StringsAreExact) {
  EXPECT_STREQ(reinterpret_cast<const char *>(glGetString(GL_VENDOR)), "Vantrel Company");
  EXPECT_STREQ(reinterpret_cast<const char *>(glGetString(GL_VERSION)), "1.1 VT-NT 1.2");
  const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  ASSERT_NE(renderer, nullptr);
  EXPECT_GT(std::strlen(renderer), 0u);
  const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(extensions, nullptr);
  // The whole text is compared, so the leading space and the order of the names count too.
  EXPECT_STREQ(extensions,
               " GL_EXT_bgr GL_EXT_bgra GL_EXT_generate_mipmap GL_EXT_rescale_normal GL_KTX_buffer_region "
               "GL_WIN_swap_hint GL_WIN_overlay GL_VT_occlusion_test GL_VT_texture_lighting "
               "GL_EXT_texture_border_clamp GL_EXT_texture_edge_clamp GL_EXT_shadow GL_EXT_depth_texture "
               "GL_EXT_texture3D GL_EXT_subtexture");
  // The same finished text at every call.
  EXPECT_EQ(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)), extensions);
  // A name that is not accepted gives a null pointer and records the error read next.
  EXPECT_EQ(glGetString(0x1F04), nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
}

TEST_P(StateQuery, ErrorsInsideBeginEnd) {
  glBegin(GL_POINTS);
  // Inside a primitive glGetError is itself not allowed and returns zero, so this does not show
  // that no error is pending.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GLint depth = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  // The refused query must leave its output untouched.
  EXPECT_EQ(depth, -1);
  glEnd();
  // The refused calls between glBegin and glEnd leave a single error: reading it clears the flag,
  // and the next read finds nothing.
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The first error stays.
  glGetIntegerv(0x0DF0, &depth);
  // Popping the empty attribute stack is an error as well, a stack underflow, but the invalid enum
  // recorded before it is kept until it is read.
  glPopAttrib();
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  GLvoid *pointer = nullptr;
  GLfloat buffer[4];
  glFeedbackBuffer(4, GL_2D, buffer);
  glGetPointerv(GL_FEEDBACK_BUFFER_POINTER, &pointer);
  EXPECT_EQ(pointer, buffer);
  glGetIntegerv(GL_VIEWPORT, nullptr); // a null output is ignored
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_P(StateQuery, ListModeAndIndexWhileCompiling) {
  GLint state[2] = {-1, -1};
  glGetIntegerv(GL_LIST_INDEX, &state[0]);
  glGetIntegerv(GL_LIST_MODE, &state[1]);
  EXPECT_EQ(state[0], 0);
  EXPECT_EQ(state[1], 0);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE_AND_EXECUTE);
  // GL runs queries at once and does not compile them into the list, so they can observe the list
  // while it is still open.
  glGetIntegerv(GL_LIST_INDEX, &state[0]);
  glGetIntegerv(GL_LIST_MODE, &state[1]);
  glEndList();
  EXPECT_EQ(state[0], GLint(list));
  EXPECT_EQ(state[1], GL_COMPILE_AND_EXECUTE);
}

// Two conversions meet in one call family: the cut-off and position go to the nearest integer,
// while colours use the normalised rule, so light 0's initial white diffuse reads 2147483647 and
// its z of 1 stays 1.
TEST_P(StateQuery, LightsReadBackConverted) {
  GLint cutoff = 0, position[4] = {}, diffuse[4] = {};
  glGetLightiv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
  glGetLightiv(GL_LIGHT0, GL_POSITION, position);
  glGetLightiv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  EXPECT_EQ(cutoff, 180);
  EXPECT_EQ(position[2], 1);
  EXPECT_EQ(position[3], 0);
  for (GLint d : diffuse) EXPECT_EQ(d, 2147483647);
  GLfloat f = 0;
  // One past the last of the eight lights. Below, shininess is a material's parameter and not a
  // light's. Each error is read before the next call, since a pending one would hide it.
  glGetLightfv(GL_LIGHT7 + 1, GL_SPOT_CUTOFF, &f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  glGetLightfv(GL_LIGHT0, GL_SHININESS, &f);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
}

// Materials set per vertex, and through colour material, are held by the
// device in device-direct mode: both modes read the same back.
TEST_P(StateQuery, MaterialsReadBackWhereverTheyAreHeld) {
  const GLfloat ambient[4] = {0.125f, 0.25f, 0.375f, 0.5f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialf(GL_BACK, GL_SHININESS, 12.7f);
  // The face and mode are chosen before the enable: colour material starts as ambient and diffuse
  // of both faces, and enabling it so would overwrite the ambient set above with the current
  // colour.
  glColorMaterial(GL_FRONT, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glBegin(GL_POINTS);
  glColor4f(0.5f, 0.25f, 1.0f, 0.75f);
  glVertex2f(0.0f, 0.0f);
  glEnd();
  GLfloat got[4] = {};
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, got);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], ambient[i]);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, got);
  EXPECT_FLOAT_EQ(got[0], 0.5f);
  EXPECT_FLOAT_EQ(got[2], 1.0f);
  EXPECT_FLOAT_EQ(got[3], 0.75f);
  GLint shininess = 0;
  glGetMaterialiv(GL_BACK, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 13); // 12.7 to the nearest integer
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Both faces at once are accepted when setting a material but not when asking for one.
  glGetMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, got);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
}

TEST_P(StateQuery, PixelMapEntriesScaleByForm) {
  const GLfloat one = 1.0f;
  // A colour map's entry of 1.0 is full intensity, so each integer form returns its own largest
  // value: 65535 for 16 bits and 4294967295 for 32.
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 1, &one);
  GLushort us = 0;
  GLuint ui = 0;
  glGetPixelMapusv(GL_PIXEL_MAP_I_TO_R, &us);
  glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_R, &ui);
  EXPECT_EQ(us, 65535);
  EXPECT_EQ(ui, 4294967295u);
  glGetPixelMapuiv(GL_PIXEL_MAP_A_TO_A + 1, &ui);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
}

TEST_P(StateQuery, ClipPlanesAndMapsReadBack) {
  const GLdouble plane[4] = {1, 0, 0, 0.5};
  glClipPlane(GL_CLIP_PLANE2, plane);
  GLdouble got[4] = {};
  glGetClipPlane(GL_CLIP_PLANE2, got);
  EXPECT_EQ(got[0], 1.0); // identity modelview: eye coordinates as given
  EXPECT_EQ(got[3], 0.5);
  GLint order = 0;
  GLfloat domain[2] = {};
  GLfloat coeff[4] = {};
  // No map was defined, so these are the initial ones: order 1, domain 0 to 1 and a single control
  // point of all ones.
  glGetMapiv(GL_MAP1_COLOR_4, GL_ORDER, &order);
  glGetMapfv(GL_MAP1_COLOR_4, GL_DOMAIN, domain);
  glGetMapfv(GL_MAP1_COLOR_4, GL_COEFF, coeff);
  EXPECT_EQ(order, 1);
  EXPECT_EQ(domain[1], 1.0f);
  EXPECT_EQ(coeff[0], 1.0f);
  glGetMapiv(GL_MAP1_COLOR_4, GL_COEFF + 3, &order);
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
}

// The attribute stack saves what the device holds in device-direct mode and
// gives it back there: both modes read the same values after the pop.
// An integer material colour converts by one rule, (2c + 1) / (2^32 - 1),
// whether the call is made at once (held by the device in device-direct
// mode) or replayed from a list.
TEST_P(StateQuery, IntegerMaterialsConvertAlikeAtOnceAndFromAList) {
  // 12000000 gives 2c + 1 = 24000001, odd and above 2^24, which a float cannot hold exactly; -7
  // gives a tiny negative value, -13 / (2^32 - 1), and the largest int gives exactly 1.
  const GLint colour[4] = {12000000, -7, 2147483647, 1073741823};
  const GLint other[4] = {0, 0, 0, 0};
  auto diffuse = [] {
    GLfloat got[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, got);
    return std::vector<uint32_t>{floatBits(got[0]), floatBits(got[1]), floatBits(got[2]), floatBits(got[3])};
  };
  std::vector<uint32_t> expected;
  // Worked in double and narrowed once at the end, because the comparison is of exact bits and an
  // extra rounding on the way could change the last one.
  for (GLint c : colour) expected.push_back(floatBits(float((2.0 * c + 1.0) / 4294967295.0)));
  glMaterialiv(GL_FRONT, GL_DIFFUSE, colour);
  EXPECT_EQ(diffuse(), expected) << "at once";
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glMaterialiv(GL_FRONT, GL_DIFFUSE, colour);
  glEndList();
  // Replaces the colour set at once, so that the second comparison can only succeed if the list's
  // own call sets it again.
  glMaterialiv(GL_FRONT, GL_DIFFUSE, other);
  glCallList(list);
  EXPECT_EQ(diffuse(), expected) << "from the list";
  glDeleteLists(list, 1);
}

TEST_P(StateQuery, PoppedCurrentValuesAndMaterialsReadBack) {
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  const GLfloat ambient[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  const GLfloat other[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, other);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, other);
  glPopAttrib();
  GLfloat colour[4] = {}, material[4] = {}, light[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, material);
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, light);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(material[i], ambient[i]);
  // Light 1 was changed only after the push, so its initial black diffuse returns: green reads 0,
  // not the 1 of the other colour.
  EXPECT_FLOAT_EQ(light[1], 0.0f);
  GLint depth = -1;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Copying from the current context takes the values its vertex pipeline or
// device still holds.
TEST_P(StateQuery, ContextCopyTakesTheSourcesCurrentValues) {
  HGLRC other = wglCreateContext(window_.dc);
  ASSERT_NE(other, nullptr);
  glBegin(GL_POINTS);
  glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
  glVertex2f(0.0f, 0.0f);
  glEnd();
  glFogf(GL_FOG_DENSITY, 3.0f);
  // The source is still current here and the destination is not, as wglCopyContext requires. Only
  // the current values and fog are asked for.
  EXPECT_TRUE(wglCopyContext(window_.context, other, GL_CURRENT_BIT | GL_FOG_BIT));
  // Queries answer for the current context, so the copy must be made current before its colour and
  // density can be read.
  ASSERT_TRUE(wglMakeCurrent(window_.dc, other));
  GLfloat colour[4] = {}, density = 0;
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetFloatv(GL_FOG_DENSITY, &density);
  EXPECT_FLOAT_EQ(colour[0], 0.5f);
  EXPECT_FLOAT_EQ(colour[2], 0.125f);
  EXPECT_EQ(density, 3.0f);
  // Makes the window's own context current again, so the copy is no longer in use when it is
  // deleted.
  ASSERT_TRUE(wglMakeCurrent(window_.dc, window_.context));
  EXPECT_TRUE(wglDeleteContext(other));
}

// The TEST_P bodies above run only for the parameters an instantiation supplies.
INSTANTIATE_BOTH_MODES(StateQuery);

} // namespace
