// Faces, the raster position, clip planes, clears and scissor, and the
// per-fragment operations.
#include "fuzz_generator_sections.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzz::rgba {

// Which faces are drawn and how: culling, the front face, polygon modes
// per face, and lighting of both sides.
void Generator::facesSection() {
  // Culling, front face, polygon mode and back lighting are drawn independently, so glCullFace is
  // recorded even when culling is off and takes effect if a later section enables it.
  section("faces");
  const bool cull = chance(50);
  enable(FUZZ_ENUM(GL_CULL_FACE), cull);
  const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
  // The action captures only the enum value, by copy. The name goes into the text alone, so the
  // action keeps no reference to this method's locals.
  add(std::string("glCullFace(") + face.name + ")", [f = face.value](Player &p) { p.gl.glCullFace(f); });
  const Enum front = pickEnum({FUZZ_ENUM(GL_CCW), FUZZ_ENUM(GL_CW)});
  add(std::string("glFrontFace(") + front.name + ")", [f = front.value](Player &p) { p.gl.glFrontFace(f); });
  if (chance(50)) {
    const Enum which = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
    // GL_FILL holds two of the four places, so outlines and points do not crowd out filled faces.
    const Enum mode = pickEnum({FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_FILL), FUZZ_ENUM(GL_LINE), FUZZ_ENUM(GL_POINT)});
    add(std::string("glPolygonMode(") + which.name + ", " + mode.name + ")",
        [w = which.value, m = mode.value](Player &p) { p.gl.glPolygonMode(w, m); });
    // Stays set while either face may be unfilled. GL_LINE on GL_BACK followed by GL_FILL on
    // GL_FRONT leaves it true, because the back is still an outline. Only GL_FILL for both faces
    // at once clears it, so it can err towards true but not towards false.
    if (mode.value != GL_FILL) polygonLines_ = true;
    else if (which.value == GL_FRONT_AND_BACK) polygonLines_ = false;
    // The same cautious tracking for GL_POINT alone. Here GL_LINE on both faces clears the flag
    // too, since no face is left drawn as points.
    if (mode.value == GL_POINT) polygonPoints_ = true;
    else if (which.value == GL_FRONT_AND_BACK) polygonPoints_ = false;
    // With both faces just set to outlines there is no filled face for a stipple to act on. The
    // mixed case arises when a single face is changed, and then the stipple has to go.
    if (polygonLines_ && which.value != GL_FRONT_AND_BACK) stopPolygonStipple();
  }
  if (chance(40)) {
    const bool two = chance(60);
    add(std::string("glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, ") + (two ? "1" : "0") + ")",
        [two](Player &p) { p.gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, two); });
    float c[4];
    freeColour(c);
    add("glMaterialfv(GL_BACK, GL_DIFFUSE, {" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) +
            "})",
        [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
          // The components are captured one by one and put back into an array here, because
          // glMaterialfv needs a pointer and the local c does not outlive the method.
          const GLfloat v[4] = {r, g, b, a};
          p.gl.glMaterialfv(GL_BACK, GL_DIFFUSE, v);
        });
    // Has to name the same face, parameter and colour as the recorded call, or the generator's
    // record of the material drifts from GL's.
    materials_.set(GL_BACK, GL_DIFFUSE, c);
  }
}

// Point size, line width, stipples.
void Generator::rasterSection() {
  section("point, line and stipple state");
  switch (below(4)) {
  case 0: {
    // kWidestPoint is also the bound pointsMayOverlap measures with. A larger size drawn here
    // would let points it calls apart share pixels.
    const float size = float(between(1, int(kWidestPoint)));
    add("glPointSize(" + num(size) + ")", [size](Player &p) { p.gl.glPointSize(size); });
    break;
  }
  case 1: {
    // Bounded by kWidestLine for the same reason: hasNarrowCorner keeps vertices two such widths
    // away from edges not their own.
    const float width = float(between(1, int(kWidestLine)));
    add("glLineWidth(" + num(width) + ")", [width](Player &p) { p.gl.glLineWidth(width); });
    // wideLines_ is not reset here, while wideNow_ follows the latest width. Width 3 and then
    // width 1 leaves the first true and the second false.
    if (width > 1) wideLines_ = true;
    wideNow_ = width > 1;
    break;
  }
  case 2: {
    const int factor = between(1, 3);
    // Sixteen random bits, so the cast to GLushort below loses nothing.
    const unsigned pattern = below(0x10000);
    add("glLineStipple(" + std::to_string(factor) + ", " + num(pattern) + ")",
        [factor, pattern](Player &p) { p.gl.glLineStipple(factor, GLushort(pattern)); });
    lineStipple_ = chance(70);
    enable(FUZZ_ENUM(GL_LINE_STIPPLE), lineStipple_);
    break;
  }
  default: {
    // 32 rows of 32 bits make 128 bytes. The shared pointer keeps them alive for as long as the
    // action exists, and copies of the action share one pattern.
    auto pattern = std::make_shared<std::vector<GLubyte>>(128);
    for (GLubyte &b : *pattern) b = GLubyte(below(256));
    add("glPolygonStipple(<random 32x32 bits>)", [pattern](Player &p) { p.gl.glPolygonStipple(pattern->data()); });
    // See stopPolygonStipple: kept off while a face may be an outline.
    polygonStipple_ = chance(70) && !polygonLines_;
    enable(FUZZ_ENUM(GL_POLYGON_STIPPLE), polygonStipple_);
    break;
  }
  }
}

// A user clip plane through the view.
void Generator::clipSection() {
  section("clip plane");
  // Only planes 0 and 1 are used. drawFeedbackPart saves and disables exactly these two around
  // polygons, so a wider range here needs a wider loop there.
  const int plane = int(below(2));
  const float a = uniform(-1, 1), b = uniform(-1, 1), c = uniform(-0.3f, 0.3f);
  // Solves the plane equation at the view's centre with z = 0, then shifts it by up to 0.3 of
  // spanX(). With a = 1, b = c = 0, centreX() = 2 and a shift of 1, d is -1, and GL keeps the half
  // where x - 1 >= 0.
  const float d = -(a * centreX() + b * centreY()) + uniform(-0.3f, 0.3f) * spanX();
  const std::string name = "GL_CLIP_PLANE" + std::to_string(plane);
  // Mesa clips on with a plane set inside a push after the pop
  // (Accepted::ClipPlanesAfterPop): inside pushes planes are only
  // enabled and disabled.
  if (pushes_ == 0)
    add("glClipPlane(" + name + ", {" + num(a) + ", " + num(b) + ", " + num(c) + ", " + num(d) + "})",
        [=](Player &p) {
          const GLdouble equation[4] = {a, b, c, d};
          p.gl.glClipPlane(GL_CLIP_PLANE0 + GLenum(plane), equation);
        });
  const bool on = chance(75);
  // One bit per plane, the shift binding before the | and &. From 01, enabling plane 1 gives 11,
  // and disabling plane 0 then gives 10. startInsideView relies on zero meaning that no user plane
  // can clip.
  clipPlanes_ = on ? clipPlanes_ | 1u << plane : clipPlanes_ & ~(1u << plane);
  add(std::string(on ? "glEnable(" : "glDisable(") + name + ")", [plane, on](Player &p) {
    if (on) p.gl.glEnable(GL_CLIP_PLANE0 + GLenum(plane));
    else p.gl.glDisable(GL_CLIP_PLANE0 + GLenum(plane));
  });
}

// Clears a random subset of the buffers. The scissor is set before the clear because glClear is
// confined to the scissor box, and it stays enabled for whatever is drawn afterwards.
void Generator::clearSection() {
  section("clear");
  clearValues(false);
  if (chance(30)) scissor();
  GLbitfield mask = 0;
  std::string text;
  // Extends the mask and its printed form together, so the text always names the bits that are
  // passed.
  auto bit = [&](GLbitfield b, const char *name) {
    if (!chance(60)) return;
    mask |= b;
    text += text.empty() ? name : std::string(" | ") + name;
  };
  bit(GL_COLOR_BUFFER_BIT, "GL_COLOR_BUFFER_BIT");
  bit(GL_DEPTH_BUFFER_BIT, "GL_DEPTH_BUFFER_BIT");
  bit(GL_STENCIL_BUFFER_BIT, "GL_STENCIL_BUFFER_BIT");
  // An empty mask is legal and clears nothing. The call is still recorded.
  if (!mask) text = "0";
  add("glClear(" + text + ")", [mask](Player &p) { p.gl.glClear(mask); });
  // A stencil clear renews the allowance of increments. stencilInverted_ falls back to
  // stencilInvert_ rather than to false, because an operation in force that inverts can invert the
  // fresh values again.
  if (mask & GL_STENCIL_BUFFER_BIT) {
    stencilIncrementsLeft_ = kStencilIncrements;
    stencilInverted_ = stencilInvert_;
  }
}

// The box may hang over any side of the window or miss it: x = -4 with w = 4 ends at 0 and covers
// no pixel. GL accepts a negative origin but not a negative size, so w and h start at 4.
void Generator::scissor() {
  const int x = between(-4, kWindowWidth - 8), y = between(-4, kWindowHeight - 8);
  const int w = between(4, kWindowWidth), h = between(4, kWindowHeight);
  add("glScissor(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " +
          std::to_string(h) + ")",
      [=](Player &p) { p.gl.glScissor(x, y, w, h); });
  enable(FUZZ_ENUM(GL_SCISSOR_TEST), true);
}

void Generator::fragmentSection() {
  section("per-fragment state");
  const int changes = between(1, 3);
  // The same case can come up twice in one section, and the later call then wins. The tracking
  // members are therefore updated beside each call.
  for (int i = 0; i < changes; ++i) {
    switch (below(9)) {
    case 0: {
      const bool on = chance(70);
      enable(FUZZ_ENUM(GL_DEPTH_TEST), on);
      const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                  FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                  FUZZ_ENUM(GL_NOTEQUAL), FUZZ_ENUM(GL_EQUAL)});
      add(std::string("glDepthFunc(") + func.name + ")", [f = func.value](Player &p) { p.gl.glDepthFunc(f); });
      break;
    }
    case 1: {
      const bool on = chance(70);
      enable(FUZZ_ENUM(GL_STENCIL_TEST), on);
      const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                  FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                  FUZZ_ENUM(GL_NOTEQUAL), FUZZ_ENUM(GL_EQUAL)});
      const int ref = int(below(kStencilValues));
      const unsigned mask = pick({0xFFu, 0x7u, 0x3u, 0x5u, 0xEu});
      add(std::string("glStencilFunc(") + func.name + ", " + std::to_string(ref) + ", " + num(mask) + ")",
          [f = func.value, ref, mask](Player &p) { p.gl.glStencilFunc(f, ref, mask); });
      Enum ops[3];
      for (Enum &op : ops) {
        op = pickEnum({FUZZ_ENUM(GL_KEEP), FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_REPLACE), FUZZ_ENUM(GL_INCR),
                       FUZZ_ENUM(GL_DECR), FUZZ_ENUM(GL_INVERT)});
        // With the allowance used up, GL_INCR becomes GL_KEEP before the call and its text are
        // built.
        if (op.value == GL_INCR && stencilIncrementsLeft_ <= 0) op = FUZZ_ENUM(GL_KEEP);
      }
      // stencilInvert_ describes the operations now in force, while stencilInverted_ remembers any
      // inversion since the last stencil clear. Both must be settled before the substitution
      // below, which reads the second.
      stencilInvert_ = ops[0].value == GL_INVERT || ops[1].value == GL_INVERT || ops[2].value == GL_INVERT;
      stencilInverted_ = stencilInverted_ || stencilInvert_;
      // An inverted value sets the high bits of the reference's 8-bit
      // stencil and not of our 4-bit one (or, under a write mask, the low
      // bits only), so the two saturate at different values: no increment
      // or decrement on inverted values before the next stencil clear.
      if (stencilInverted_)
        for (Enum &op : ops)
          if (op.value == GL_INCR || op.value == GL_DECR) op = FUZZ_ENUM(GL_KEEP);
      // Computed after both substitutions, so the flags match what GL is given. GL_INVERT,
      // GL_INCR, GL_KEEP has become GL_INVERT, GL_KEEP, GL_KEEP by now, and stencilIncr_ is false.
      stencilIncr_ = ops[0].value == GL_INCR || ops[1].value == GL_INCR || ops[2].value == GL_INCR;
      stencilSteps_ = stencilIncr_ || ops[0].value == GL_DECR || ops[1].value == GL_DECR || ops[2].value == GL_DECR;
      add(std::string("glStencilOp(") + ops[0].name + ", " + ops[1].name + ", " + ops[2].name + ")",
          [a = ops[0].value, b = ops[1].value, c = ops[2].value](Player &p) { p.gl.glStencilOp(a, b, c); });
      break;
    }
    case 2: {
      enable(FUZZ_ENUM(GL_ALPHA_TEST), chance(70));
      const Enum func = pickEnum({FUZZ_ENUM(GL_LESS), FUZZ_ENUM(GL_LEQUAL), FUZZ_ENUM(GL_GREATER),
                                  FUZZ_ENUM(GL_GEQUAL), FUZZ_ENUM(GL_ALWAYS), FUZZ_ENUM(GL_NEVER),
                                  FUZZ_ENUM(GL_NOTEQUAL)});
      // Off the alpha steps colours use, so no flat alpha sits on it.
      const float ref = (float(below(8)) + 0.5f) / 8.0f;
      program_.traits.alphaFunc = true;
      // The text shows the plain reference. The player's alphaRefShift is added only when the
      // action runs.
      add(std::string("glAlphaFunc(") + func.name + ", " + num(ref) + ")",
          [f = func.value, ref](Player &p) { p.gl.glAlphaFunc(f, ref + p.alphaRefShift); });
      break;
    }
    case 3: {
      blend_ = chance(60);
      enable(FUZZ_ENUM(GL_BLEND), blend_);
      // No factor reads destination alpha: the stack's window has no
      // alpha planes.
      const Enum src = pickEnum({FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_ONE), FUZZ_ENUM(GL_DST_COLOR),
                                 FUZZ_ENUM(GL_ONE_MINUS_DST_COLOR), FUZZ_ENUM(GL_SRC_ALPHA),
                                 FUZZ_ENUM(GL_ONE_MINUS_SRC_ALPHA)});
      const Enum dst = pickEnum({FUZZ_ENUM(GL_ZERO), FUZZ_ENUM(GL_ONE), FUZZ_ENUM(GL_SRC_COLOR),
                                 FUZZ_ENUM(GL_ONE_MINUS_SRC_COLOR), FUZZ_ENUM(GL_SRC_ALPHA),
                                 FUZZ_ENUM(GL_ONE_MINUS_SRC_ALPHA)});
      // The result is s * d + d * factor, so a difference in the destination can grow: with s = 1
      // and GL_ONE it doubles. With GL_ZERO only s * d is left, which cannot enlarge it.
      if (src.value == GL_DST_COLOR && dst.value != GL_ZERO) program_.traits.magnifiedDestination = true;
      // A factor from a colour or an alpha weighs both colours at the
      // precision the renderer converts them to (GL lets it be the
      // buffer's 8 bits), and each product rounds on its own.
      const auto weighs = [](GLenum f) { return f != GL_ZERO && f != GL_ONE; };
      if (weighs(src.value) || weighs(dst.value)) program_.traits.computedColour = true;
      add(std::string("glBlendFunc(") + src.name + ", " + dst.name + ")",
          [s = src.value, d = dst.value](Player &p) { p.gl.glBlendFunc(s, d); });
      break;
    }
    case 4: {
      // A logic operation works on stored bits: only on exact colours.
      const bool on = exact_ && exactDraw() && chance(60);
      // Recorded even when false, so a logic operation enabled earlier is switched off once
      // colours are no longer exact.
      logicOp_ = on;
      enable(FUZZ_ENUM(GL_COLOR_LOGIC_OP), on);
      const Enum op = pickEnum({FUZZ_ENUM(GL_CLEAR), FUZZ_ENUM(GL_AND), FUZZ_ENUM(GL_AND_REVERSE),
                                FUZZ_ENUM(GL_COPY), FUZZ_ENUM(GL_AND_INVERTED), FUZZ_ENUM(GL_NOOP),
                                FUZZ_ENUM(GL_XOR), FUZZ_ENUM(GL_OR), FUZZ_ENUM(GL_NOR), FUZZ_ENUM(GL_EQUIV),
                                FUZZ_ENUM(GL_INVERT), FUZZ_ENUM(GL_OR_REVERSE), FUZZ_ENUM(GL_COPY_INVERTED),
                                FUZZ_ENUM(GL_OR_INVERTED), FUZZ_ENUM(GL_NAND), FUZZ_ENUM(GL_SET)});
      add(std::string("glLogicOp(") + op.name + ")", [o = op.value](Player &p) { p.gl.glLogicOp(o); });
      break;
    }
    case 5: {
      const bool r = chance(75), g = chance(75), b = chance(75), a = chance(75);
      // Alpha is left out, as the window has no alpha planes for its mask to affect.
      colourMaskFull_ = r && g && b;
      add(std::string("glColorMask(") + (r ? "1" : "0") + ", " + (g ? "1" : "0") + ", " + (b ? "1" : "0") + ", " +
              (a ? "1" : "0") + ")",
          [=](Player &p) { colourMask(p, r, g, b, a); });
      break;
    }
    case 6: {
      const bool on = chance(70);
      add(std::string("glDepthMask(") + (on ? "1" : "0") + ")", [on](Player &p) { p.gl.glDepthMask(on); });
      break;
    }
    case 7: {
      const unsigned mask = pick({0xFFu, 0x0u, 0x3u, 0xCu, 0x5u});
      add("glStencilMask(" + num(mask) + ")", [mask](Player &p) { p.gl.glStencilMask(mask); });
      break;
    }
    default:
      if (chance(50)) scissor();
      else enable(FUZZ_ENUM(GL_SCISSOR_TEST), false);
      break;
    }
  }
  if (chance(30)) {
    // smooth_ changes only together with a recorded glShadeModel call, so it keeps matching the
    // shade model in force.
    smooth_ = chance(50);
    add(smooth_ ? "glShadeModel(GL_SMOOTH)" : "glShadeModel(GL_FLAT)",
        [s = smooth_](Player &p) { p.gl.glShadeModel(s ? GL_SMOOTH : GL_FLAT); });
  }
}

} // namespace fuzz::rgba
