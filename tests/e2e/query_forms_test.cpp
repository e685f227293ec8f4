// Every state value through every query form, in both modes: with the
// state set to fractional values, each name's boolean, integer, float and
// double answers agree by GL's conversion rules. The widest form is the
// value; the float form is it narrowed, the boolean form whether it is
// nonzero, and the integer form it rounded to the nearest integer (halves
// away from zero), except colour-like values, which map [-1, 1] linearly
// onto the whole integer range.
#include "mode_fixture.h"

#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The integer GL answers for value v of its kind.
int64_t expectedInteger(double v, bool colour) {
  // Works in 64 bits and floors rather than rounds: 0.5 gives 1073741823.75, so 1073741823. The
  // product is not clamped, so a value outside [-1, 1] would leave the GLint range: 1.5 gives
  // 3221225471, which no integer answer can equal.
  if (colour) return int64_t(std::floor(v * 4294967295.0 / 2.0));
  // Negative values are mirrored, because a plain floor(v + 0.5) would take -2.5 to -2. Here -2.5
  // becomes -floor(3.0), which is -3, just as 2.5 becomes 3, while -0.4 becomes 0.
  return int64_t(v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5));
}

// One state value's answers in the forms its query has (a form it lacks
// stays empty).
struct Forms {
  // Empty for the getters with arguments, which have no boolean form; expectAgree then skips that
  // check.
  std::vector<GLboolean> b;
  // This form and the float one must hold at least as many entries as are compared, since
  // expectAgree indexes them without asking whether they are there.
  std::vector<GLint> i;
  std::vector<GLfloat> f;
  // When filled, this is the reference the other forms are judged by; when empty, the float form
  // takes its place.
  std::vector<GLdouble> d;
};

// Judges the answers against one another, not against the numbers that were set. The vectors may
// be longer than count, and entries past it are ignored. The checks are EXPECTs, so one wrong
// value does not hide the ones after it.
void expectAgree(const std::string &what, const Forms &forms, int count, bool colour) {
  SCOPED_TRACE(what);
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE("value " + std::to_string(k));
    // The reference has to be the widest form, because narrowing shows in the mapped integers: 0.2
    // as a double maps to 429496729, but 0.2f widened again maps to 429496735.
    const double value = forms.d.empty() ? double(forms.f[k]) : forms.d[k];
    if (!forms.d.empty()) {
      // Exact equality is right here: the same double narrowed to float has one result. Without a
      // double form the value came from the float itself, and the comparison would say nothing.
      EXPECT_EQ(forms.f[k], GLfloat(value));
    }
    if (!forms.b.empty()) {
      // Tested on the value and not on its rounded integer: 0.4 answers GL_TRUE although its
      // integer form is 0.
      EXPECT_EQ(forms.b[k], value != 0.0 ? GL_TRUE : GL_FALSE);
    }
    // Both sides are 64 bits wide, so an expectation beyond the GLint range shows as a mismatch
    // instead of wrapping round to a match.
    EXPECT_EQ(int64_t(forms.i[k]), expectedInteger(value, colour)) << "of " << value;
  }
}

// One row of the glGet table: what to ask, how many values come back and which integer rule they
// follow.
struct Name {
  GLenum pname;
  const char *text;
  // At most 16, the size of the buffers the glGet test hands to GL; the matrices use all of it.
  int count;
  // True picks the linear map onto the integer range, false picks rounding.
  bool colour;
};
// The # operator takes the argument before macro expansion, so a failure names GL_FOG_START and
// not its number; rows given in hexadecimal are traced by that hexadecimal.
#define NAME(pname, count) {pname, #pname, count, false}
// Not for colours alone: normals, the depth range, the depth clear value and the alpha reference
// are mapped the same way.
#define COLOUR(pname, count) {pname, #pname, count, true}

// Every name of glGet but the occlusion result, which reading resets.
const Name kNames[] = {
    NAME(GL_CURRENT_RASTER_POSITION_VALID, 1), NAME(GL_EDGE_FLAG, 1), NAME(GL_LIGHT_MODEL_LOCAL_VIEWER, 1),
    NAME(GL_LIGHT_MODEL_TWO_SIDE, 1), NAME(GL_DEPTH_WRITEMASK, 1), NAME(GL_COLOR_WRITEMASK, 4),
    NAME(GL_RGBA_MODE, 1), NAME(GL_INDEX_MODE, 1), NAME(GL_DOUBLEBUFFER, 1), NAME(GL_STEREO, 1),
    NAME(GL_UNPACK_SWAP_BYTES, 1), NAME(GL_UNPACK_LSB_FIRST, 1), NAME(GL_PACK_SWAP_BYTES, 1),
    NAME(GL_PACK_LSB_FIRST, 1), NAME(GL_MAP_COLOR, 1), NAME(GL_MAP_STENCIL, 1),
    NAME(GL_CURRENT_INDEX, 1), NAME(GL_CURRENT_RASTER_INDEX, 1), NAME(GL_LINE_STIPPLE_PATTERN, 1),
    NAME(GL_LINE_STIPPLE_REPEAT, 1), NAME(GL_LIST_BASE, 1), NAME(GL_LIST_MODE, 1), NAME(GL_LIST_INDEX, 1),
    NAME(GL_POLYGON_MODE, 2), NAME(GL_CULL_FACE_MODE, 1), NAME(GL_FRONT_FACE, 1), NAME(GL_SHADE_MODEL, 1),
    NAME(GL_COLOR_MATERIAL_FACE, 1), NAME(GL_COLOR_MATERIAL_PARAMETER, 1), NAME(GL_FOG_MODE, 1),
    NAME(GL_DEPTH_FUNC, 1), NAME(GL_STENCIL_CLEAR_VALUE, 1), NAME(GL_STENCIL_FUNC, 1),
    NAME(GL_STENCIL_VALUE_MASK, 1), NAME(GL_STENCIL_FAIL, 1), NAME(GL_STENCIL_PASS_DEPTH_FAIL, 1),
    NAME(GL_STENCIL_PASS_DEPTH_PASS, 1), NAME(GL_STENCIL_REF, 1), NAME(GL_STENCIL_WRITEMASK, 1),
    NAME(GL_MATRIX_MODE, 1), NAME(GL_VIEWPORT, 4), NAME(GL_MODELVIEW_STACK_DEPTH, 1),
    NAME(GL_PROJECTION_STACK_DEPTH, 1), NAME(GL_TEXTURE_STACK_DEPTH, 1), NAME(GL_ATTRIB_STACK_DEPTH, 1),
    NAME(GL_CLIENT_ATTRIB_STACK_DEPTH, 1), NAME(GL_ALPHA_TEST_FUNC, 1), NAME(GL_BLEND_SRC, 1),
    NAME(GL_BLEND_DST, 1), NAME(GL_LOGIC_OP_MODE, 1), NAME(GL_AUX_BUFFERS, 1), NAME(GL_DRAW_BUFFER, 1),
    NAME(GL_READ_BUFFER, 1), NAME(GL_SCISSOR_BOX, 4), NAME(GL_INDEX_WRITEMASK, 1), NAME(GL_RENDER_MODE, 1),
    NAME(GL_PERSPECTIVE_CORRECTION_HINT, 1), NAME(GL_POINT_SMOOTH_HINT, 1), NAME(GL_LINE_SMOOTH_HINT, 1),
    NAME(GL_POLYGON_SMOOTH_HINT, 1), NAME(GL_FOG_HINT, 1), NAME(0x8192, 1),
    NAME(GL_PIXEL_MAP_I_TO_I_SIZE, 1), NAME(GL_PIXEL_MAP_S_TO_S_SIZE, 1), NAME(GL_PIXEL_MAP_I_TO_R_SIZE, 1),
    NAME(GL_PIXEL_MAP_I_TO_G_SIZE, 1), NAME(GL_PIXEL_MAP_I_TO_B_SIZE, 1), NAME(GL_PIXEL_MAP_I_TO_A_SIZE, 1),
    NAME(GL_PIXEL_MAP_R_TO_R_SIZE, 1), NAME(GL_PIXEL_MAP_G_TO_G_SIZE, 1), NAME(GL_PIXEL_MAP_B_TO_B_SIZE, 1),
    NAME(GL_PIXEL_MAP_A_TO_A_SIZE, 1), NAME(GL_UNPACK_ROW_LENGTH, 1), NAME(GL_UNPACK_SKIP_ROWS, 1),
    NAME(GL_UNPACK_SKIP_PIXELS, 1), NAME(GL_UNPACK_ALIGNMENT, 1), NAME(GL_PACK_ROW_LENGTH, 1),
    NAME(GL_PACK_SKIP_ROWS, 1), NAME(GL_PACK_SKIP_PIXELS, 1), NAME(GL_PACK_ALIGNMENT, 1), NAME(0x806B, 1),
    NAME(0x806C, 1), NAME(0x806D, 1), NAME(0x806E, 1), NAME(GL_INDEX_SHIFT, 1), NAME(GL_INDEX_OFFSET, 1),
    NAME(GL_RED_BITS, 1), NAME(GL_GREEN_BITS, 1), NAME(GL_BLUE_BITS, 1), NAME(GL_ALPHA_BITS, 1),
    NAME(GL_INDEX_BITS, 1), NAME(GL_DEPTH_BITS, 1), NAME(GL_STENCIL_BITS, 1), NAME(GL_ACCUM_RED_BITS, 1),
    NAME(GL_ACCUM_GREEN_BITS, 1), NAME(GL_ACCUM_BLUE_BITS, 1), NAME(GL_ACCUM_ALPHA_BITS, 1),
    NAME(GL_NAME_STACK_DEPTH, 1), NAME(GL_MAP1_GRID_SEGMENTS, 1), NAME(GL_MAP2_GRID_SEGMENTS, 2),
    NAME(GL_FEEDBACK_BUFFER_SIZE, 1), NAME(GL_FEEDBACK_BUFFER_TYPE, 1), NAME(GL_SELECTION_BUFFER_SIZE, 1),
    NAME(GL_VERTEX_ARRAY_SIZE, 1), NAME(GL_VERTEX_ARRAY_TYPE, 1), NAME(GL_VERTEX_ARRAY_STRIDE, 1),
    NAME(0x807D, 1), NAME(GL_NORMAL_ARRAY_TYPE, 1), NAME(GL_NORMAL_ARRAY_STRIDE, 1), NAME(0x8080, 1),
    NAME(GL_COLOR_ARRAY_SIZE, 1), NAME(GL_COLOR_ARRAY_TYPE, 1), NAME(GL_COLOR_ARRAY_STRIDE, 1),
    NAME(0x8084, 1), NAME(GL_INDEX_ARRAY_TYPE, 1), NAME(GL_INDEX_ARRAY_STRIDE, 1), NAME(0x8087, 1),
    NAME(GL_TEXTURE_COORD_ARRAY_SIZE, 1), NAME(GL_TEXTURE_COORD_ARRAY_TYPE, 1),
    NAME(GL_TEXTURE_COORD_ARRAY_STRIDE, 1), NAME(0x808B, 1), NAME(GL_EDGE_FLAG_ARRAY_STRIDE, 1),
    NAME(0x808D, 1), NAME(GL_TEXTURE_BINDING_1D, 1), NAME(GL_TEXTURE_BINDING_2D, 1), NAME(0x806A, 1),
    NAME(GL_MAX_TEXTURE_SIZE, 1), NAME(GL_CURRENT_TEXTURE_COORDS, 4), NAME(GL_CURRENT_RASTER_TEXTURE_COORDS, 4),
    NAME(GL_CURRENT_RASTER_POSITION, 4), NAME(GL_CURRENT_RASTER_DISTANCE, 1), NAME(GL_POINT_SIZE, 1),
    NAME(GL_LINE_WIDTH, 1), NAME(GL_FOG_INDEX, 1), NAME(GL_FOG_DENSITY, 1), NAME(GL_FOG_START, 1),
    NAME(GL_FOG_END, 1), NAME(GL_RED_SCALE, 1), NAME(GL_RED_BIAS, 1), NAME(GL_GREEN_SCALE, 1),
    NAME(GL_GREEN_BIAS, 1), NAME(GL_BLUE_SCALE, 1), NAME(GL_BLUE_BIAS, 1), NAME(GL_ALPHA_SCALE, 1),
    NAME(GL_ALPHA_BIAS, 1), NAME(GL_DEPTH_SCALE, 1), NAME(GL_DEPTH_BIAS, 1), NAME(GL_ZOOM_X, 1),
    NAME(GL_ZOOM_Y, 1), NAME(GL_MAP1_GRID_DOMAIN, 2), NAME(GL_MAP2_GRID_DOMAIN, 4),
    NAME(GL_POLYGON_OFFSET_FACTOR, 1), NAME(GL_POLYGON_OFFSET_UNITS, 1), NAME(GL_INDEX_CLEAR_VALUE, 1),
    NAME(GL_MODELVIEW_MATRIX, 16), NAME(GL_PROJECTION_MATRIX, 16), NAME(GL_TEXTURE_MATRIX, 16),
    NAME(GL_POINT_SIZE_RANGE, 2), NAME(GL_POINT_SIZE_GRANULARITY, 1), NAME(GL_LINE_WIDTH_RANGE, 2),
    NAME(GL_LINE_WIDTH_GRANULARITY, 1), COLOUR(GL_CURRENT_COLOR, 4), COLOUR(GL_CURRENT_NORMAL, 3),
    COLOUR(GL_CURRENT_RASTER_COLOR, 4), COLOUR(GL_LIGHT_MODEL_AMBIENT, 4), COLOUR(GL_FOG_COLOR, 4),
    COLOUR(GL_DEPTH_RANGE, 2), COLOUR(GL_DEPTH_CLEAR_VALUE, 1), COLOUR(GL_ACCUM_CLEAR_VALUE, 4),
    COLOUR(GL_COLOR_CLEAR_VALUE, 4), COLOUR(GL_ALPHA_TEST_REF, 1), NAME(GL_MAX_LIST_NESTING, 1),
    NAME(GL_MAX_EVAL_ORDER, 1), NAME(GL_MAX_LIGHTS, 1), NAME(GL_MAX_CLIP_PLANES, 1),
    NAME(GL_MAX_PIXEL_MAP_TABLE, 1), NAME(GL_MAX_ATTRIB_STACK_DEPTH, 1), NAME(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, 1),
    NAME(GL_MAX_MODELVIEW_STACK_DEPTH, 1), NAME(GL_MAX_PROJECTION_STACK_DEPTH, 1),
    NAME(GL_MAX_TEXTURE_STACK_DEPTH, 1), NAME(GL_MAX_NAME_STACK_DEPTH, 1), NAME(GL_MAX_VIEWPORT_DIMS, 2),
    NAME(GL_SUBPIXEL_BITS, 1), NAME(0x8073, 1),
    // Capabilities.
    NAME(GL_ALPHA_TEST, 1), NAME(GL_BLEND, 1), NAME(GL_LIGHTING, 1), NAME(GL_LIGHT3, 1), NAME(GL_FOG, 1),
    NAME(GL_TEXTURE_2D, 1), NAME(GL_TEXTURE_GEN_S, 1), NAME(GL_CLIP_PLANE2, 1), NAME(GL_MAP1_VERTEX_3, 1),
    NAME(GL_VERTEX_ARRAY, 1), NAME(GL_POLYGON_OFFSET_FILL, 1),
};

// State set to fractional values wherever GL keeps a real number, and to
// something other than its initial value elsewhere.
void setFractionalState() {
  // Needs a current context, and both tests check right after it that no call raised an error. The
  // colour-like values stay within [-1, 1], where the integer map fits a GLint.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.3, 1.7, -0.6, 1.4, -2.5, 3.5);
  // There is no glLoadIdentity here, so the scale multiplies the texture matrix already in place.
  glMatrixMode(GL_TEXTURE);
  glScalef(1.5f, -2.5f, 0.4f);
  // Modelview stays the matrix mode from here on. It must be loaded before the light position, the
  // spot direction and the eye plane below, since GL transforms those by it when they are set.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.6f, -0.4f, 0.25f);
  glRotatef(33.3f, 0.2f, 0.4f, 0.9f);
  glColor4f(0.3f, -0.7f, 0.5f, 0.25f);
  glNormal3f(0.6f, -0.2f, 0.77f);
  // These sit around the rounding edge: 2.6 gives 3, -1.5 gives -2, 0.5 gives 1 and 3.49 gives 3.
  glTexCoord4f(2.6f, -1.5f, 0.5f, 3.49f);
  glRasterPos3f(0.35f, -0.45f, 0.3f);
  glEdgeFlag(GL_FALSE);
  glPointSize(2.6f);
  glLineWidth(1.4f);
  glLineStipple(3, 0xF0F0);
  glFogf(GL_FOG_INDEX, 3.5f);
  glFogf(GL_FOG_DENSITY, 0.6f);
  glFogf(GL_FOG_START, 2.5f);
  glFogf(GL_FOG_END, -7.6f);
  const GLfloat fogColour[4] = {0.1f, 0.6f, -0.5f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
  glAlphaFunc(GL_GEQUAL, 0.35f);
  // Scales and biases round as plain numbers, and no clamp applies to them: 0.49 gives 0, 2.51
  // gives 3, -0.5 gives -1 and -2.7 gives -3.
  glPixelTransferf(GL_RED_SCALE, 1.5f);
  glPixelTransferf(GL_RED_BIAS, -0.5f);
  glPixelTransferf(GL_GREEN_SCALE, 0.49f);
  glPixelTransferf(GL_GREEN_BIAS, 2.51f);
  glPixelTransferf(GL_BLUE_SCALE, -1.5f);
  glPixelTransferf(GL_BLUE_BIAS, 0.7f);
  glPixelTransferf(GL_ALPHA_SCALE, 3.3f);
  glPixelTransferf(GL_ALPHA_BIAS, -2.7f);
  glPixelTransferf(GL_DEPTH_SCALE, 0.6f);
  glPixelTransferf(GL_DEPTH_BIAS, -0.6f);
  glPixelTransferi(GL_INDEX_SHIFT, -3);
  glPixelTransferi(GL_INDEX_OFFSET, 7);
  glPixelZoom(1.6f, -2.5f);
  glMapGrid1f(3, 0.4f, 2.6f);
  // A grid's domain may run downwards, as the second one does. The four values round to -2, 1, 1
  // and -4.
  glMapGrid2f(2, -1.5f, 0.5f, 5, 1.49f, -3.51f);
  glPolygonOffset(0.6f, -1.4f);
  const GLfloat ambient[4] = {0.2f, -0.4f, 0.6f, 0.8f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // Given as doubles, so the literals reach GL without being narrowed to float first; both ends
  // must lie in [0, 1] or GL clamps them.
  glDepthRange(0.2, 0.7);
  glClearDepth(0.4);
  // The -1.0 is the low end of the map: -2147483647.5 floors to -2147483648, the smallest GLint.
  glClearAccum(-0.3f, 0.6f, 0.5f, -1.0f);
  // The 1.0 is the high end: 2147483647.5 floors to 2147483647, the largest GLint.
  glClearColor(0.15f, 0.65f, 1.0f, 0.5f);
  glClearIndex(5.0f);
  // The corner of a viewport or scissor box may be negative, but a negative width or height would
  // raise an error and leave the box as it was.
  glViewport(-3, 5, 60, 70);
  glScissor(2, -4, 30, 20);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 9);
  // An alignment must be 1, 2, 4 or 8; 2 is legal and differs from the initial 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  // Only some of the capabilities in the table are switched on, so their rows meet both GL_TRUE
  // and GL_FALSE.
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_LIGHT3);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Static because GL keeps the pointer after this function returns. With a stride of 12 bytes,
  // the 32 bytes hold three vertices, the last at bytes 24 to 31.
  static const GLfloat vertices[8] = {};
  glVertexPointer(2, GL_FLOAT, 12, vertices);

  // GL stores the position in eye coordinates, so a query answers the transformed point and not
  // 2.6, -1.5, 0.4.
  const GLfloat position[4] = {2.6f, -1.5f, 0.4f, 1.0f};
  const GLfloat direction[3] = {0.3f, -0.6f, -0.75f};
  const GLfloat diffuse[4] = {0.9f, 0.45f, -0.2f, 0.5f};
  glLightfv(GL_LIGHT3, GL_POSITION, position);
  glLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, direction);
  glLightfv(GL_LIGHT3, GL_DIFFUSE, diffuse);
  // The exponent must lie in [0, 128] and the cutoff in [0, 90] or be 180; outside that the call
  // fails and the old value stays.
  glLightf(GL_LIGHT3, GL_SPOT_EXPONENT, 10.6f);
  glLightf(GL_LIGHT3, GL_SPOT_CUTOFF, 30.6f);
  glLightf(GL_LIGHT3, GL_CONSTANT_ATTENUATION, 1.5f);
  glLightf(GL_LIGHT3, GL_LINEAR_ATTENUATION, 0.6f);
  glLightf(GL_LIGHT3, GL_QUADRATIC_ATTENUATION, 0.4f);
  const GLfloat specular[4] = {0.3f, 0.7f, -0.9f, 1.0f};
  // Colour indexes are plain numbers despite their name: they round to 3, 301 and 13.
  const GLfloat indexes[3] = {2.6f, 300.7f, 12.5f};
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialfv(GL_BACK, GL_EMISSION, diffuse);
  glMaterialf(GL_FRONT, GL_SHININESS, 10.6f);
  glMaterialfv(GL_BACK, GL_COLOR_INDEXES, indexes);
  const GLfloat plane[4] = {2.6f, -0.6f, 0.5f, -1.5f};
  glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  // The object plane above is kept as given, but an eye plane is multiplied by the inverse of the
  // modelview matrix when it is set.
  glTexGenfv(GL_T, GL_EYE_PLANE, plane);
  // Sphere mapping is legal for S and T only; on R or Q this would raise an error.
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, specular);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, diffuse);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.6f);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_1D, GL_TEXTURE_PRIORITY, 0.5f);
  // Six floats serve both maps. The curve reads two points of three components; the patch reads
  // three points in u by one in v, of two components each, with a stride of 2 in u. GL copies the
  // points during the call, so a local array is enough.
  const GLfloat line[6] = {2.6f, -2.6f, 0.75f, -0.5f, 1.5f, 0.49f};
  glMap1f(GL_MAP1_VERTEX_3, 1.6f, 2.6f, 3, 2, line);
  glMap2f(GL_MAP2_TEXTURE_COORD_2, -0.7f, 0.4f, 2, 3, 1.5f, -2.5f, 6, 1, line);
}

// Adds nothing to its base; it gives the two tests below a suite of their own to be instantiated
// under.
class QueryForms : public ModeStack {};

// Since the double answer is the reference, values that GL clamps or transforms on the way in need
// no expected number here.
TEST_P(QueryForms, EveryStateValueAgreesInEveryForm) {
  setFractionalState();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  for (const Name &name : kNames) {
    // GL writes as many values as a name has without knowing the size of the buffer, so a new row
    // with more than 16 values needs larger vectors here.
    Forms forms{std::vector<GLboolean>(16), std::vector<GLint>(16), std::vector<GLfloat>(16),
                std::vector<GLdouble>(16)};
    glGetBooleanv(name.pname, forms.b.data());
    glGetIntegerv(name.pname, forms.i.data());
    glGetFloatv(name.pname, forms.f.data());
    glGetDoublev(name.pname, forms.d.data());
    expectAgree(name.text, forms, name.count, name.colour);
  }
  // This is what catches a name GL refuses: such a query writes nothing, so its four forms stay
  // zero and agree. The error flag stays set until it is read, so one check after the loop is
  // enough, though it does not tell which name failed.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The getters with arguments: their integer, float and (where they have
// one) double forms.
TEST_P(QueryForms, EveryGetterValueAgreesInEveryForm) {
  setFractionalState();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Runs the forms of one query: ask(form, out) writes the form's values.
  auto check = [](const std::string &what, int count, bool colour, bool hasDouble,
                  const std::function<void(Forms &)> &ask) {
    // The map coefficients are the longest answers here, and the map loop makes sure they fit in
    // 64.
    Forms forms{{}, std::vector<GLint>(64), std::vector<GLfloat>(64), {}};
    // Left empty otherwise, which makes expectAgree take the float form as the value.
    if (hasDouble) forms.d.resize(64);
    // Runs before check returns, so the callers' lambdas may capture their loop variables by
    // reference.
    ask(forms);
    expectAgree(what, forms, count, colour);
  };
  // Only the three colours map onto the integer range. The spot direction rounds, unlike the
  // current normal, although both are vectors.
  const struct {
    GLenum pname;
    const char *text;
    int count;
    bool colour;
  } lightNames[] = {{GL_AMBIENT, "ambient", 4, true},      {GL_DIFFUSE, "diffuse", 4, true},
                    {GL_SPECULAR, "specular", 4, true},    {GL_POSITION, "position", 4, false},
                    {GL_SPOT_DIRECTION, "direction", 3, false}, {GL_SPOT_EXPONENT, "exponent", 1, false},
                    {GL_SPOT_CUTOFF, "cutoff", 1, false},  {GL_CONSTANT_ATTENUATION, "constant", 1, false},
                    {GL_LINEAR_ATTENUATION, "linear", 1, false}, {GL_QUADRATIC_ATTENUATION, "quadratic", 1, false}};
  // Light 0 is not touched by setFractionalState, so one light is read as it stood and the other
  // with fractional values.
  for (GLenum light : {GLenum(GL_LIGHT0), GLenum(GL_LIGHT3)})
    for (const auto &n : lightNames)
      check(std::string("glGetLight ") + std::to_string(light - GL_LIGHT0) + " " + n.text, n.count, n.colour, false,
            [&](Forms &f) {
              glGetLightiv(light, n.pname, f.i.data());
              glGetLightfv(light, n.pname, f.f.data());
            });
  const struct {
    GLenum pname;
    const char *text;
    int count;
    bool colour;
  } materialNames[] = {{GL_AMBIENT, "ambient", 4, true},   {GL_DIFFUSE, "diffuse", 4, true},
                       {GL_SPECULAR, "specular", 4, true}, {GL_EMISSION, "emission", 4, true},
                       {GL_SHININESS, "shininess", 1, false}, {GL_COLOR_INDEXES, "indexes", 3, false}};
  for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    for (const auto &n : materialNames)
      check(std::string("glGetMaterial ") + (face == GL_FRONT ? "front " : "back ") + n.text, n.count, n.colour,
            false, [&](Forms &f) {
              glGetMaterialiv(face, n.pname, f.i.data());
              glGetMaterialfv(face, n.pname, f.f.data());
            });
  // The plane coefficients round and are not mapped. The mode is a single enumerant, so just one
  // value of it is compared.
  for (GLenum coord : {GLenum(GL_S), GLenum(GL_T), GLenum(GL_R), GLenum(GL_Q)})
    for (GLenum pname : {GLenum(GL_TEXTURE_GEN_MODE), GLenum(GL_OBJECT_PLANE), GLenum(GL_EYE_PLANE)})
      check("glGetTexGen " + std::to_string(coord - GL_S) + " " + std::to_string(pname),
            pname == GL_TEXTURE_GEN_MODE ? 1 : 4, false, true, [&](Forms &f) {
              glGetTexGeniv(coord, pname, f.i.data());
              glGetTexGenfv(coord, pname, f.f.data());
              glGetTexGendv(coord, pname, f.d.data());
            });
  for (GLenum pname : {GLenum(GL_TEXTURE_ENV_MODE), GLenum(GL_TEXTURE_ENV_COLOR)})
    check("glGetTexEnv " + std::to_string(pname), pname == GL_TEXTURE_ENV_COLOR ? 4 : 1,
          pname == GL_TEXTURE_ENV_COLOR, false, [&](Forms &f) {
            glGetTexEnviv(GL_TEXTURE_ENV, pname, f.i.data());
            glGetTexEnvfv(GL_TEXTURE_ENV, pname, f.f.data());
          });
  // Residency is up to the implementation, so the forms are only asked to agree on it; the
  // priority rounds, and only the border colour is mapped.
  for (GLenum target : {GLenum(GL_TEXTURE_1D), GLenum(GL_TEXTURE_2D)})
    for (GLenum pname : {GLenum(GL_TEXTURE_MAG_FILTER), GLenum(GL_TEXTURE_MIN_FILTER), GLenum(GL_TEXTURE_WRAP_S),
                         GLenum(GL_TEXTURE_WRAP_T), GLenum(GL_TEXTURE_BORDER_COLOR), GLenum(GL_TEXTURE_PRIORITY),
                         GLenum(GL_TEXTURE_RESIDENT)})
      check("glGetTexParameter " + std::to_string(target) + " " + std::to_string(pname),
            pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1, pname == GL_TEXTURE_BORDER_COLOR, false, [&](Forms &f) {
              glGetTexParameteriv(target, pname, f.i.data());
              glGetTexParameterfv(target, pname, f.f.data());
            });
  // The enumerants form two runs of nine, 0x0D90 to 0x0D98 for curves and 0x0DB0 to 0x0DB8 for
  // patches; the values between them are no map targets and are skipped.
  for (GLenum target = GL_MAP1_COLOR_4; target <= GL_MAP2_VERTEX_4; ++target) {
    if (target > GL_MAP1_VERTEX_4 && target < GL_MAP2_COLOR_4) continue;
    const bool two = target >= GL_MAP2_COLOR_4;
    GLint order[2] = {};
    // Asked first because the number of coefficients depends on it. A curve writes one order only,
    // and the second entry stays unused.
    glGetMapiv(target, GL_ORDER, order);
    GLint components = 0;
    const GLenum base = two ? GL_MAP2_COLOR_4 : GL_MAP1_COLOR_4;
    // Indexed by the distance from the first target of the run, so the sequence must follow the
    // enumerants: GL_MAP1_VERTEX_3 is 7 past GL_MAP1_COLOR_4 and has 3 components.
    const int perTarget[9] = {4, 1, 3, 1, 2, 3, 4, 3, 4}; // colour, index, normal, coordinates 1-4, vertex 3-4
    components = perTarget[target - base];
    // For the curve set above this is 3 * 2 = 6, and for the patch 2 * 3 * 1 = 6.
    const int coefficients = components * order[0] * (two ? order[1] : 1);
    // Must come before the queries: it ends the test before GL could write past the 64 entries
    // check provides.
    ASSERT_LE(coefficients, 64);
    for (GLenum query : {GLenum(GL_COEFF), GLenum(GL_ORDER), GLenum(GL_DOMAIN)})
      check("glGetMap " + std::to_string(target) + " " + std::to_string(query),
            query == GL_COEFF ? coefficients : query == GL_ORDER ? (two ? 2 : 1) : (two ? 4 : 2), false, true,
            [&](Forms &f) {
              glGetMapiv(target, query, f.i.data());
              glGetMapfv(target, query, f.f.data());
              glGetMapdv(target, query, f.d.data());
            });
  }
  // As in the test above, a refused query leaves zeros that agree with one another, so only the
  // error flag gives it away.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The bodies of a TEST_P suite run only through an instantiation such as this one.
INSTANTIATE_BOTH_MODES(QueryForms);

} // namespace
