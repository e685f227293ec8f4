// State queries, their integer forms, what refused calls leave, selection
// and calls GL refuses.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace fuzz::rgba {

// Draws one to four state queries, picking each of the four kinds with equal chance. Nothing is
// asked of GL here: add() takes the step's text and a lambda that a Player runs later, so the
// lambdas hold the chosen enums by value. What GL returns goes through p.answer with an AnswerKind
// that says how it is to be compared.
void Generator::querySection() {
  section("queries");
  const int count = between(1, 4);
  for (int i = 0; i < count; ++i) {
    switch (below(4)) {
    case 0: {
      const Enum cap = pickEnum({FUZZ_ENUM(GL_DEPTH_TEST), FUZZ_ENUM(GL_STENCIL_TEST), FUZZ_ENUM(GL_BLEND),
                                 FUZZ_ENUM(GL_LIGHTING), FUZZ_ENUM(GL_FOG), FUZZ_ENUM(GL_TEXTURE_2D),
                                 FUZZ_ENUM(GL_SCISSOR_TEST), FUZZ_ENUM(GL_ALPHA_TEST), FUZZ_ENUM(GL_LIGHT1),
                                 FUZZ_ENUM(GL_COLOR_LOGIC_OP), FUZZ_ENUM(GL_NORMALIZE), FUZZ_ENUM(GL_DITHER)});
      // The capability is answered as Exact: glIsEnabled gives GL_TRUE or GL_FALSE, so there is no
      // rounding to allow for.
      add(std::string("glIsEnabled(") + cap.name + ")", [cap](Player &p) {
        p.answer(std::string("glIsEnabled(") + cap.name + ")", AnswerKind::Exact, {double(p.gl.glIsEnabled(cap.value))});
      });
      break;
    }
    case 1: {
      const Enum pname = pickEnum({FUZZ_ENUM(GL_DEPTH_FUNC), FUZZ_ENUM(GL_STENCIL_FUNC), FUZZ_ENUM(GL_STENCIL_REF),
                                   FUZZ_ENUM(GL_STENCIL_FAIL), FUZZ_ENUM(GL_STENCIL_PASS_DEPTH_PASS),
                                   FUZZ_ENUM(GL_BLEND_SRC), FUZZ_ENUM(GL_BLEND_DST), FUZZ_ENUM(GL_LOGIC_OP_MODE),
                                   FUZZ_ENUM(GL_SHADE_MODEL), FUZZ_ENUM(GL_SCISSOR_BOX), FUZZ_ENUM(GL_VIEWPORT),
                                   FUZZ_ENUM(GL_COLOR_WRITEMASK), FUZZ_ENUM(GL_DEPTH_WRITEMASK),
                                   FUZZ_ENUM(GL_STENCIL_WRITEMASK), FUZZ_ENUM(GL_STENCIL_VALUE_MASK),
                                   FUZZ_ENUM(GL_MATRIX_MODE),
                                   FUZZ_ENUM(GL_ALPHA_TEST_FUNC), FUZZ_ENUM(GL_FOG_MODE),
                                   FUZZ_ENUM(GL_TEXTURE_BINDING_2D), FUZZ_ENUM(GL_MODELVIEW_STACK_DEPTH)});
      add(std::string("glGetIntegerv(") + pname.name + ")", [pname](Player &p) {
        GLint v[16];
        // The states in this list write one to four integers. The elements a query leaves alone
        // keep -7 and are answered too, so a query that writes more or fewer elements than it
        // should shows up as a difference.
        std::fill(v, v + 16, -7);
        p.gl.glGetIntegerv(pname.value, v);
        // For the colour mask the resize to 3 keeps red, green and blue and drops the alpha flag
        // along with the -7 tail. The other states answer all 16 elements.
        std::vector<double> values(v, v + 16);
        // The window keeps no alpha (the reference's alpha mask stays off).
        if (pname.value == GL_COLOR_WRITEMASK) values.resize(3);
        // Stencil masks hold as many bits as the stencil buffer.
        const bool stencilMask = pname.value == GL_STENCIL_WRITEMASK || pname.value == GL_STENCIL_VALUE_MASK;
        p.answer(std::string("glGetIntegerv(") + pname.name + ")",
                 stencilMask ? AnswerKind::Stencil : AnswerKind::Exact, values);
      });
      break;
    }
    case 2: {
      const Enum pname = pickEnum({FUZZ_ENUM(GL_CURRENT_COLOR), FUZZ_ENUM(GL_MODELVIEW_MATRIX),
                                   FUZZ_ENUM(GL_COLOR_CLEAR_VALUE), FUZZ_ENUM(GL_DEPTH_CLEAR_VALUE),
                                   FUZZ_ENUM(GL_ALPHA_TEST_REF), FUZZ_ENUM(GL_FOG_START), FUZZ_ENUM(GL_FOG_END),
                                   FUZZ_ENUM(GL_FOG_COLOR), FUZZ_ENUM(GL_CURRENT_NORMAL),
                                   FUZZ_ENUM(GL_CURRENT_TEXTURE_COORDS), FUZZ_ENUM(GL_DEPTH_RANGE),
                                   FUZZ_ENUM(GL_CURRENT_RASTER_POSITION), FUZZ_ENUM(GL_CURRENT_RASTER_COLOR),
                                   FUZZ_ENUM(GL_CURRENT_RASTER_POSITION_VALID)});
      add(std::string("glGetFloatv(") + pname.name + ")", [pname](Player &p) {
        // Sixteen elements because GL_MODELVIEW_MATRIX fills them all. The shorter states leave -7
        // behind their values: GL_FOG_START, for example, answers its value and then fifteen times
        // -7.
        GLfloat v[16];
        std::fill(v, v + 16, -7.0f);
        p.gl.glGetFloatv(pname.value, v);
        // The raster position's values are window coordinates and lit
        // colours: compared as geometry.
        // (The raster distance is not asked: GL lets it be approximated.)
        const bool raster = pname.value == GL_CURRENT_RASTER_POSITION || pname.value == GL_CURRENT_RASTER_COLOR;
        // Only the raster position and raster colour come out of the transform and lighting. The
        // validity flag is a plain 0 or 1 and stays with the Float kind, like the states that GL
        // hands back as they were set.
        p.answer(std::string("glGetFloatv(") + pname.name + ")", raster ? AnswerKind::Geometry : AnswerKind::Float,
                 std::vector<double>(v, v + 16));
      });
      break;
    }
    default: {
      const Enum light = pickEnum({FUZZ_ENUM(GL_LIGHT0), FUZZ_ENUM(GL_LIGHT1)});
      const Enum pname = pickEnum({FUZZ_ENUM(GL_POSITION), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_SPECULAR),
                                   FUZZ_ENUM(GL_AMBIENT)});
      // The four parameters offered here each have four components, so v is filled completely by a
      // successful call. The -7 values are left only if the call writes nothing. A light's
      // position comes back in eye coordinates, transformed by the modelview matrix that was
      // current when it was set.
      add(std::string("glGetLightfv(") + light.name + ", " + pname.name + ")", [light, pname](Player &p) {
        GLfloat v[4] = {-7, -7, -7, -7};
        p.gl.glGetLightfv(light.value, pname.value, v);
        p.answer(std::string("glGetLightfv(") + light.name + ", " + pname.name + ")", AnswerKind::Float,
                 std::vector<double>(v, v + 4));
      });
      break;
    }
    }
  }
}

// A query's integer answers beside its float ones. Colour-like values
// map over the integer range: compared as floats (the reference rounds
// the mapping its own way). Others round to the nearest integer; a value
// within a rounding's reach of a half is answered as the half, so a last
// bit of difference in the float cannot flip it. gl: the integer GL's
// rule gives from the float, which a reference that departs from the
// rule answers instead of its own.
void Generator::answerIntegers(Player &p, const std::string &label, const double *asFloat, const GLint *asInt,
                               int n, bool colour, bool glRule) {
  // asFloat and asInt must both hold n elements, the ones the query left untouched included. Those
  // pass through unharmed: -7.0 rounds to -7, which is the filler the callers put in the integer
  // buffer.
  std::vector<double> floats(asFloat, asFloat + n), ints;
  for (int i = 0; i < n; ++i) {
    const double v = asFloat[i];
    // Rounds to nearest with halves away from zero, on both sides of it: 2.5 gives floor(3.0) = 3,
    // and -2.5 gives -floor(3.0) = -3. A bare floor(v + 0.5) would turn -2.5 into -2.
    const double gl = v < 0 ? -std::floor(0.5 - v) : std::floor(v + 0.5);
    // The order of the tests matters: colour values must be taken first, since a colour of 0.5 is
    // mapped over the integer range and is no rounding tie. For the others, 2.4995 lies within
    // 0.001 of a half and is answered as 2.5, whatever integer GL gave, while 2.4 goes on to the
    // last branch and is answered as an integer.
    if (colour) ints.push_back(glRule ? std::floor(v * 4294967295.0 / 2.0) : double(asInt[i]));
    else if (std::fabs(std::fabs(v - std::trunc(v)) - 0.5) < 1e-3) ints.push_back(std::trunc(v) + (v < 0 ? -0.5 : 0.5));
    else ints.push_back(glRule ? gl : double(asInt[i]));
  }
  p.answer(label + " as floats", AnswerKind::Float, floats);
  // Two separate answers under two labels, so a wrong stored value shows in the first and a wrong
  // conversion in the second alone. Exact is possible for the rounded integers because the ties
  // were replaced above.
  p.answer(label + " as integers", colour ? AnswerKind::Float : AnswerKind::Exact, ints);
}

// Floating-point state through the integer forms of glGetIntegerv and
// the getters of lights, texture generation, the texture environment and
// evaluator maps.
void Generator::integerQuerySection() {
  section("integer queries");
  const int count = between(1, 3);
  for (int i = 0; i < count; ++i) {
    switch (below(5)) {
    case 0: {
      const Enum pname = pickEnum(
          {FUZZ_ENUM(GL_CURRENT_COLOR), FUZZ_ENUM(GL_CURRENT_NORMAL), FUZZ_ENUM(GL_CURRENT_TEXTURE_COORDS),
           FUZZ_ENUM(GL_COLOR_CLEAR_VALUE), FUZZ_ENUM(GL_DEPTH_CLEAR_VALUE), FUZZ_ENUM(GL_ACCUM_CLEAR_VALUE),
           FUZZ_ENUM(GL_ALPHA_TEST_REF), FUZZ_ENUM(GL_FOG_COLOR), FUZZ_ENUM(GL_FOG_DENSITY),
           FUZZ_ENUM(GL_FOG_START), FUZZ_ENUM(GL_FOG_END), FUZZ_ENUM(GL_LIGHT_MODEL_AMBIENT),
           FUZZ_ENUM(GL_DEPTH_RANGE), FUZZ_ENUM(GL_POINT_SIZE), FUZZ_ENUM(GL_LINE_WIDTH),
           FUZZ_ENUM(GL_POLYGON_OFFSET_FACTOR), FUZZ_ENUM(GL_POLYGON_OFFSET_UNITS), FUZZ_ENUM(GL_ZOOM_X),
           FUZZ_ENUM(GL_RED_SCALE), FUZZ_ENUM(GL_GREEN_BIAS), FUZZ_ENUM(GL_DEPTH_SCALE),
           FUZZ_ENUM(GL_MAP1_GRID_DOMAIN), FUZZ_ENUM(GL_MAP2_GRID_DOMAIN), FUZZ_ENUM(GL_MODELVIEW_MATRIX),
           FUZZ_ENUM(GL_PROJECTION_MATRIX), FUZZ_ENUM(GL_TEXTURE_MATRIX)});
      // These are the states GL maps linearly to integers, with 1.0 going to the largest positive
      // integer: colours, normals, depths and the alpha reference. The names left out, such as the
      // fog distances, texture coordinates and line width, are rounded instead. A state added to
      // the list above must be put on the right side here, or its integers are compared by the
      // wrong rule.
      const bool colour = pname.value == GL_CURRENT_COLOR || pname.value == GL_CURRENT_NORMAL ||
                          pname.value == GL_COLOR_CLEAR_VALUE || pname.value == GL_DEPTH_CLEAR_VALUE ||
                          pname.value == GL_ACCUM_CLEAR_VALUE || pname.value == GL_ALPHA_TEST_REF ||
                          pname.value == GL_FOG_COLOR || pname.value == GL_LIGHT_MODEL_AMBIENT ||
                          pname.value == GL_DEPTH_RANGE;
      // Only the matrices may have their integers computed from the floats when the player departs
      // from the rule. The other rounded states in this list answer the integer the player's GL
      // returned.
      const bool matrix = pname.value == GL_MODELVIEW_MATRIX || pname.value == GL_PROJECTION_MATRIX ||
                          pname.value == GL_TEXTURE_MATRIX;
      const std::string text = std::string("glGetDoublev(") + pname.name + "); glGetIntegerv(" + pname.name + ")";
      add(text, [pname, colour, matrix, text](Player &p) {
        GLdouble d[16];
        GLint v[16];
        std::fill(d, d + 16, -7.0);
        std::fill(v, v + 16, -7);
        // Both forms are asked in one step, with no call between them that could change the state,
        // so the integers belong to the very doubles they are compared beside. Both arrays have
        // room for a matrix.
        p.gl.glGetDoublev(pname.value, d);
        p.gl.glGetIntegerv(pname.value, v);
        answerIntegers(p, text, d, v, 16, colour, matrix && p.departs(Accepted::IntegerFormsOffTheRule));
      });
      break;
    }
    case 1: {
      const Enum light = pickEnum({FUZZ_ENUM(GL_LIGHT0), FUZZ_ENUM(GL_LIGHT1)});
      const Enum pname = pickEnum({FUZZ_ENUM(GL_POSITION), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_AMBIENT),
                                   FUZZ_ENUM(GL_SPECULAR), FUZZ_ENUM(GL_SPOT_DIRECTION),
                                   FUZZ_ENUM(GL_SPOT_EXPONENT), FUZZ_ENUM(GL_SPOT_CUTOFF),
                                   FUZZ_ENUM(GL_CONSTANT_ATTENUATION), FUZZ_ENUM(GL_LINEAR_ATTENUATION)});
      // Light colours are mapped over the integer range, while position, spot direction, exponent,
      // cutoff and attenuation are rounded. A position of 3.2 is therefore expected as 3, and a
      // diffuse value of 1.0 as the largest integer.
      const bool colour = pname.value == GL_DIFFUSE || pname.value == GL_AMBIENT || pname.value == GL_SPECULAR;
      const std::string text = std::string("glGetLightfv, glGetLightiv(") + light.name + ", " + pname.name + ")";
      add(text, [light, pname, colour, text](Player &p) {
        GLfloat f[4] = {-7, -7, -7, -7};
        GLint v[4] = {-7, -7, -7, -7};
        p.gl.glGetLightfv(light.value, pname.value, f);
        p.gl.glGetLightiv(light.value, pname.value, v);
        // The float getter is used for lights, and its values are widened because answerIntegers
        // takes doubles. The widening is exact, so it adds no rounding of its own. The scalar
        // parameters fill one element and leave three at -7.
        const double d[4] = {f[0], f[1], f[2], f[3]};
        answerIntegers(p, text, d, v, 4, colour, !colour && p.departs(Accepted::IntegerFormsOffTheRule));
      });
      break;
    }
    case 2: {
      const Enum coord = pickEnum({FUZZ_ENUM(GL_S), FUZZ_ENUM(GL_T)});
      const Enum pname = pickEnum({FUZZ_ENUM(GL_OBJECT_PLANE), FUZZ_ENUM(GL_EYE_PLANE),
                                   FUZZ_ENUM(GL_TEXTURE_GEN_MODE)});
      const std::string text = std::string("glGetTexGendv, glGetTexGeniv(") + coord.name + ", " + pname.name + ")";
      add(text, [coord, pname, text](Player &p) {
        GLdouble d[4] = {-7, -7, -7, -7};
        GLint v[4] = {-7, -7, -7, -7};
        p.gl.glGetTexGendv(coord.value, pname.value, d);
        p.gl.glGetTexGeniv(coord.value, pname.value, v);
        // Plane coefficients are rounded like other plain numbers. GL_TEXTURE_GEN_MODE returns one
        // enum, a whole number that comes through the rounding unchanged, so it can share this
        // path with the planes.
        answerIntegers(p, text, d, v, 4, false, p.departs(Accepted::IntegerFormsOffTheRule));
      });
      break;
    }
    case 3: {
      const Enum pname = pickEnum({FUZZ_ENUM(GL_TEXTURE_ENV_COLOR), FUZZ_ENUM(GL_TEXTURE_ENV_MODE)});
      const std::string text = std::string("glGetTexEnvfv, glGetTexEnviv(GL_TEXTURE_ENV, ") + pname.name + ")";
      add(text, [pname, text](Player &p) {
        GLfloat f[4] = {-7, -7, -7, -7};
        GLint v[4] = {-7, -7, -7, -7};
        p.gl.glGetTexEnvfv(GL_TEXTURE_ENV, pname.value, f);
        p.gl.glGetTexEnviv(GL_TEXTURE_ENV, pname.value, v);
        const double d[4] = {f[0], f[1], f[2], f[3]};
        // The environment colour is mapped over the integer range and the mode is an enum that is
        // already whole. The last argument is false, so the integers the player's GL returned are
        // answered in both cases.
        answerIntegers(p, text, d, v, 4, pname.value == GL_TEXTURE_ENV_COLOR, false);
      });
      break;
    }
    default: {
      const Enum target = pickEnum({FUZZ_ENUM(GL_MAP1_VERTEX_3), FUZZ_ENUM(GL_MAP1_COLOR_4),
                                    FUZZ_ENUM(GL_MAP2_VERTEX_3)});
      const Enum query = pickEnum({FUZZ_ENUM(GL_COEFF), FUZZ_ENUM(GL_DOMAIN), FUZZ_ENUM(GL_ORDER)});
      const std::string text = std::string("glGetMapdv, glGetMapiv(") + target.name + ", " + query.name + ")";
      add(text, [target, query, text](Player &p) {
        // GL_COEFF writes the order times the components of a point, and the getter is given no
        // length, so 64 must cover the largest map a program defines: a 4 by 4 map of
        // three-component points takes 48. GL_ORDER and GL_DOMAIN write at most two and four
        // values.
        std::vector<GLdouble> d(64, -7.0);
        std::vector<GLint> v(64, -7);
        p.gl.glGetMapdv(target.value, query.value, d.data());
        p.gl.glGetMapiv(target.value, query.value, v.data());
        answerIntegers(p, text, d.data(), v.data(), 64, false, false);
      });
      break;
    }
    }
  }
}

// Calls GL refuses, each followed by queries of what it would have
// changed: proxy images (accepted and refused), copies aimed at proxies,
// grids without segments, bad internal formats, limits of lights and
// points; and the name stack once selection has ended.
void Generator::refusedCallSection() {
  section("refused calls");
  // Cases 0 and 1 share the proxy branch, which makes it twice as likely as each of the other
  // three.
  switch (below(5)) {
  case 0: case 1: {
    const bool oneD = chance(30);
    const GLenum proxy = oneD ? GL_PROXY_TEXTURE_1D : GL_PROXY_TEXTURE_2D;
    const std::string name = oneD ? "GL_PROXY_TEXTURE_1D" : "GL_PROXY_TEXTURE_2D";
    const Enum internal = pickEnum({FUZZ_ENUM(GL_RGBA8), FUZZ_ENUM(GL_RGB8), FUZZ_ENUM(GL_LUMINANCE8),
                                    FUZZ_ENUM(GL_RGBA), FUZZ_ENUM(GL_RGB5_A1)});
    const GLint border = chance(25) ? 1 : 0;
    // GL 1.1 wants a size of a power of two plus the border on both sides. The shift gives 1 to
    // 64, so a draw of 3 gives 8 without a border and 10 with one. The size stays valid whichever
    // border was picked, which leaves the refusal to the second call.
    const GLsizei w = (1 << below(7)) + 2 * border, h = oneD ? 1 : (1 << below(7)) + 2 * border;
    // The refused call: border 2, internal format 5, a bad format, a bad
    // type; or a copy into the proxy; or none.
    const int refusal = int(below(6));
    std::string text = "glTexImage" + std::string(oneD ? "1D(" : "2D(") + name + ", 0, " + internal.name + ", " +
                       std::to_string(w) + (oneD ? "" : ", " + std::to_string(h)) + ", " + std::to_string(border) +
                       ", GL_RGBA, GL_UNSIGNED_BYTE, NULL)";
    // Indexed by refusal, in the order of the cases in the switch below. The two must be changed
    // together, or the text of a step would describe another call than the one it makes. The empty
    // last entry stands for no second call.
    const char *refusals[6] = {"; the same with border 2", "; the same with internal format 5",
                               "; the same with format 0x1234", "; the same with type GL_BITMAP",
                               "; glCopyTexImage into the proxy", ""};
    text += refusals[refusal];
    text += "; glGetTexLevelParameteriv(" + name + ", 0, width, height, border, components)";
    add(text, [=](Player &p) {
      auto image = [&](GLint ifmt, GLint b, GLenum format, GLenum type) {
        if (oneD) p.gl.glTexImage1D(proxy, 0, ifmt, w, b, format, type, nullptr);
        else p.gl.glTexImage2D(proxy, 0, ifmt, w, h, b, format, type, nullptr);
      };
      image(GLint(internal.value), border, GL_RGBA, GL_UNSIGNED_BYTE);
      // Reading the error also clears it. Without this read, an error from the first image would
      // still be standing at the second glGetError and would be taken for the refused call's.
      const GLenum accepted = p.gl.glGetError();
      switch (refusal) {
      case 0: image(GLint(internal.value), 2, GL_RGBA, GL_UNSIGNED_BYTE); break;
      case 1: image(5, border, GL_RGBA, GL_UNSIGNED_BYTE); break;
      case 2: image(GLint(internal.value), border, 0x1234, GL_UNSIGNED_BYTE); break;
      case 3: image(GLint(internal.value), border, GL_RGBA, GL_BITMAP); break;
      case 4:
        if (oneD) p.gl.glCopyTexImage1D(proxy, 0, GL_RGBA8, 0, 0, 4, 0);
        else p.gl.glCopyTexImage2D(proxy, 0, GL_RGBA8, 0, 0, 4, 4, 0);
        break;
      default: break;
      }
      // With refusal 5 no second call was made, so this reads GL_NO_ERROR and the level below is
      // the one the first image set. That gives a plain check of an accepted proxy.
      const GLenum refused = p.gl.glGetError();
      std::vector<double> values = {double(accepted), double(refused)};
      // A probe that fails its checks clears the proxy level, which the
      // reference keeps (Accepted::RefusedProxyCleared); a copy takes no
      // proxy target at all.
      const bool cleared = refused != GL_NO_ERROR && refusal != 4 && p.departs(Accepted::RefusedProxyCleared);
      // Six values are answered in all: the two errors, then width, height, border and internal
      // format. When cleared is set, the level is still queried but zeros are answered in place of
      // what it holds.
      for (GLenum pname : {GLenum(GL_TEXTURE_WIDTH), GLenum(GL_TEXTURE_HEIGHT), GLenum(GL_TEXTURE_BORDER),
                           GLenum(GL_TEXTURE_COMPONENTS)}) {
        GLint v = -7;
        p.gl.glGetTexLevelParameteriv(proxy, 0, pname, &v);
        values.push_back(cleared ? 0 : v);
      }
      p.answer("proxy errors and level", AnswerKind::Exact, values);
    });
    break;
  }
  case 2: {
    const int which = int(below(3));
    const std::string text[3] = {"glMapGrid1f(0, 0, 2)", "glMapGrid2f(0, 0, 1, 3, 0, 1)",
                                 "glMapGrid2f(3, 0, 1, 0, 0, 1)"};
    add(text[which] + "; glGetIntegerv(grid segments); glGetFloatv(grid domains)", [which](Player &p) {
      if (which == 0) p.gl.glMapGrid1f(0, 0, 2);
      else if (which == 1) p.gl.glMapGrid2f(0, 0, 1, 3, 0, 1);
      else p.gl.glMapGrid2f(3, 0, 1, 0, 0, 1);
      // All the grid state is read whichever call was refused, so a call that stored its valid
      // arguments before checking the bad one is caught, such as the 3 in glMapGrid2f(3, 0, 1, 0,
      // 0, 1). Segments hold the one-dimensional count, then the two of the second grid. Domains
      // hold two values, then four.
      GLint segments[3] = {-7, -7, -7};
      GLfloat domains[6] = {-7, -7, -7, -7, -7, -7};
      p.gl.glGetIntegerv(GL_MAP1_GRID_SEGMENTS, segments);
      p.gl.glGetIntegerv(GL_MAP2_GRID_SEGMENTS, segments + 1);
      p.gl.glGetFloatv(GL_MAP1_GRID_DOMAIN, domains);
      p.gl.glGetFloatv(GL_MAP2_GRID_DOMAIN, domains + 2);
      p.answer("grid segments", AnswerKind::Exact, std::vector<double>(segments, segments + 3));
      p.answer("grid domains", AnswerKind::Float, std::vector<double>(domains, domains + 6));
    });
    break;
  }
  case 3: {
    // (glCopyTexImage2D's internal format 5 is left out: Mesa answers it
    // GL_INVALID_ENUM, GL 1.1 GL_INVALID_VALUE as for glTexImage2D.)
    const int which = int(below(3));
    const std::string text[3] = {
        "glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 100); glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF)",
        "glPointSize(-1); glGetFloatv(GL_POINT_SIZE)",
        "glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); "
        "glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, GL_TEXTURE_BORDER)"};
    add(text[which], [which](Player &p) {
      // Each case fills only one of these. Both are answered all the same, and the unused one
      // stays at -7.
      GLfloat f = -7;
      GLint v = -7;
      const GLubyte texels[4 * 4 * 4] = {};
      switch (which) {
      case 0: p.gl.glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 100); p.gl.glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &f); break;
      case 1: p.gl.glPointSize(-1); p.gl.glGetFloatv(GL_POINT_SIZE, &f); break;
      default: p.gl.glTexImage2D(GL_TEXTURE_2D, 0, 5, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels); break;
      }
      // The width inside the border: the reference is given bordered
      // images without their border (Accepted::TexImageBorderUnderTransfer).
      if (which == 2) {
        GLint border = 0;
        p.gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
        p.gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER, &border);
        // A bordered level that reports width 10 and border 1 gives 8, the same as a level held
        // without its border at width 8 and border 0.
        v -= 2 * border;
      }
      p.answer("state after the refused call", AnswerKind::Float, {double(f), double(v)});
    });
    break;
  }
  default: {
    // GL guarantees a name stack of at least 64 entries, so the largest count still fits and
    // glPushName does not overflow.
    const int names = between(1, 64);
    add("glSelectBuffer; glRenderMode(GL_SELECT); glPushName x " + std::to_string(names) +
            "; glRenderMode(GL_RENDER); glGetIntegerv(GL_NAME_STACK_DEPTH)",
        [names](Player &p) {
          std::vector<GLuint> hits(256);
          p.gl.glSelectBuffer(GLsizei(hits.size()), hits.data());
          // glSelectBuffer has to come first, because GL refuses to enter selection without a
          // buffer. Nothing is drawn, so the buffer gets no hits. The stack is empty on entry and
          // again outside selection, so 5 names should answer 5 and then 0.
          p.gl.glRenderMode(GL_SELECT);
          for (int n = 0; n < names; ++n) p.gl.glPushName(GLuint(n));
          GLint inside = -7, outside = -7;
          p.gl.glGetIntegerv(GL_NAME_STACK_DEPTH, &inside);
          p.gl.glRenderMode(GL_RENDER);
          p.gl.glGetIntegerv(GL_NAME_STACK_DEPTH, &outside);
          p.answer("name stack depth in and after selection", AnswerKind::Exact,
                   {double(inside), double(outside)});
        });
    break;
  }
  }
}

// A few primitives pulled towards the centre of the view, for selection:
// points, independent lines and triangles, and one convex polygon (the
// near and far planes may still clip them).
std::vector<std::pair<GLenum, std::vector<Vertex>>> Generator::insidePrimitives() {
  std::vector<std::pair<GLenum, std::vector<Vertex>>> out;
  const int count = between(1, 3);
  for (int i = 0; i < count; ++i) {
    const GLenum mode = pick({GLenum(GL_POINTS), GLenum(GL_LINES), GLenum(GL_TRIANGLES), GLenum(GL_POLYGON)});
    std::vector<Vertex> vs;
    if (mode == GL_POLYGON) {
      vs = convexOutline(between(3, 6));
    } else {
      // Counts that leave no incomplete primitive: one to three points, two or four line ends, or
      // one triangle.
      const int n = mode == GL_POINTS ? between(1, 3) : mode == GL_LINES ? 2 * between(1, 2) : 3;
      for (int k = 0; k < n; ++k) {
        Vertex v;
        position(&v);
        vs.push_back(v);
      }
    }
    // Pulled towards the centre, well inside the view volume.
    for (Vertex &v : vs) {
      // Halving the distance to the centre takes an x of 36 to 28 when the centre is at 20. The
      // same linear change is applied to every vertex, so a convex, flat polygon stays convex and
      // flat.
      v.x = centreX() + (v.x - centreX()) * 0.5f;
      v.y = centreY() + (v.y - centreY()) * 0.5f;
      v.z *= 0.5f;
      stepColour(v.colour);
    }
    out.push_back({mode, vs});
  }
  return out;
}

// The colour is given before each vertex because glVertex takes the colour current at that moment.
// The last vertex's colour stays current afterwards. The caller must not be inside glBegin, as
// each primitive opens its own pair.
void Generator::drawInside(const GlTable &gl, const std::vector<std::pair<GLenum, std::vector<Vertex>>> &prims) {
  for (const auto &[mode, vs] : prims) {
    gl.glBegin(mode);
    for (const Vertex &v : vs) {
      gl.glColor4fv(v.colour);
      gl.glVertex3f(v.x, v.y, v.z);
    }
    gl.glEnd();
  }
}

// Describes the same vertices drawInside sends, one line for each primitive. The mode is written
// as its number, so a polygon reads glBegin(9), and of the colour only red, green and blue are
// shown.
std::string Generator::insideText(const std::vector<std::pair<GLenum, std::vector<Vertex>>> &prims) {
  std::string text;
  for (const auto &[mode, vs] : prims) {
    text += "\n      glBegin(" + std::to_string(mode) + "):";
    for (const Vertex &v : vs)
      text += " (" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + " / " + num(v.colour[0]) + ", " +
              num(v.colour[1]) + ", " + num(v.colour[2]) + ")";
  }
  return text;
}

// Selection of primitives wholly inside the view under names: the hit
// count and every record. Filled polygons, no culling.
void Generator::selectionSection() {
  section("selection");
  // These flags follow the polygon mode set in the next step. Left as they were, later sections
  // would go on choosing their primitives for outlines or points while GL fills.
  polygonLines_ = polygonPoints_ = false;
  add("glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); glDisable(GL_CULL_FACE)", [](Player &p) {
    p.gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    p.gl.glDisable(GL_CULL_FACE);
  });
  const auto prims = insidePrimitives();
  const std::string text =
      "glSelectBuffer(64, buffer); glRenderMode(GL_SELECT); glInitNames(); glPushName(0); each primitive under "
      "glLoadName(i + 1); glRenderMode(GL_RENDER)" + insideText(prims);
  add(text, [prims, text](Player &p) {
    // There are at most three primitives, and each can leave one record of four words: the name
    // count, two depths and one name. Twelve of the 64 words are therefore enough.
    std::vector<GLuint> buffer(64, 0xCDCDCDCDu);
    p.gl.glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    p.gl.glRenderMode(GL_SELECT);
    p.gl.glInitNames();
    // glLoadName replaces the top of the stack and is an error on an empty one, so a name must be
    // pushed first. Primitives are named from 1, which keeps this 0 apart from them.
    p.gl.glPushName(0);
    for (size_t i = 0; i < prims.size(); ++i) {
      p.gl.glLoadName(GLuint(i + 1));
      drawInside(p.gl, {prims[i]});
    }
    // Leaving selection writes the last pending record and returns the number of records, so the
    // buffer may be read only after this. On overflow GL returns -1: that is answered as the hit
    // count, and the loop below then reads no records.
    const GLint hits = p.gl.glRenderMode(GL_RENDER);
    p.answer(text + " hits", AnswerKind::Exact, {double(hits)});
    // Each hit: the name count, the least and greatest window depth
    // (scaled to the full 32 bits), the names.
    std::vector<double> values;
    size_t at = 0;
    // The test on at makes sure that a record's three leading words lie inside the buffer, and the
    // inner loop checks each name in the same way. A wrong hit count or name count thus cannot
    // lead the reads past the end.
    for (GLint h = 0; h < hits && at + 3 <= buffer.size(); ++h) {
      const GLuint names = buffer[at];
      GLuint greatest = buffer[at + 2];
      // Mesa writes a window depth of 1 as 0: a greatest depth below the
      // least one was the far plane (Accepted::SelectionFarDepth).
      if (p.departs(Accepted::SelectionFarDepth) && greatest < buffer[at + 1]) greatest = 0xFFFFFFFFu;
      values.push_back(names);
      // Divided by 2^32 - 1, the depths return to the range 0 to 1, where a small difference in
      // depth stays small: 0xFFFFFFFF becomes 1.0.
      values.push_back(buffer[at + 1] / 4294967295.0);
      values.push_back(greatest / 4294967295.0);
      for (GLuint n = 0; n < names && at + 3 + n < buffer.size(); ++n) values.push_back(buffer[at + 3 + n]);
      // Records vary in length with their name count. With one name each, they start at words 0, 4
      // and 8.
      at += 3 + names;
    }
    p.answer(text + " records", AnswerKind::Geometry, values);
  });
}

// Now and then a call GL must refuse: an enum out of its set or a value
// out of range. Nothing else changes.
void Generator::invalidSection() {
  section("invalid call");
  // The first four cases pass a real GL enum in a place where it has no meaning, such as a
  // primitive mode as a depth function. The last two pass a number out of range: a negative
  // viewport width and a border of 2.
  switch (below(6)) {
  case 0: add("glEnable(GL_TEXTURE_ENV)", [](Player &p) { p.gl.glEnable(GL_TEXTURE_ENV); }); break;
  case 1: add("glDepthFunc(GL_TRIANGLES)", [](Player &p) { p.gl.glDepthFunc(GL_TRIANGLES); }); break;
  case 2: add("glStencilOp(GL_KEEP, GL_ALWAYS, GL_KEEP)", [](Player &p) { p.gl.glStencilOp(GL_KEEP, GL_ALWAYS, GL_KEEP); }); break;
  case 3: add("glBlendFunc(GL_ONE, GL_TRIANGLES)", [](Player &p) { p.gl.glBlendFunc(GL_ONE, GL_TRIANGLES); }); break;
  case 4: add("glViewport(0, 0, -1, 4)", [](Player &p) { p.gl.glViewport(0, 0, -1, 4); }); break;
  default:
    add("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels)", [](Player &p) {
      // A 4 by 4 RGBA image takes 64 bytes in tightly packed rows, and this array has 256, so
      // there are bytes to spare even for a GL that reads the texels before it refuses the border.
      const GLubyte texels[8 * 8 * 4] = {};
      p.gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    });
    break;
  }
}

} // namespace fuzz::rgba
