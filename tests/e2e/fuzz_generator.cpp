// The RGBA generator's entry: the set-up, the projection and modelview, and
// the choice of each next section (fuzz_generator_sections.h lists the
// families and the files they stand in).
#include "fuzz_generator_sections.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {
namespace rgba {

// The set-up comes first because later sections build on its cleared buffers and its matrices. The
// finished program is moved out, so a generator serves for one run.
Program Generator::run() {
  program_.traits.width = kWindowWidth;
  program_.traits.height = kWindowHeight;
  setUp();
  const int sections = int(between(kMinSections, kMaxSections));
  for (int i = 0; i < sections; ++i) randomSection();
  // Drawn after the others, so that the sections before keep the numbers
  // they were made from.
  if (chance(kListTextureChance)) listTextureSection();
  return std::move(program_);
}

void Generator::setUp() {
  section("set-up", true);
  enable(FUZZ_ENUM(GL_DITHER), false);
  // Covers the whole window, which makes one unit of the orthographic view one pixel.
  add("glViewport(0, 0, " + std::to_string(kWindowWidth) + ", " + std::to_string(kWindowHeight) + ")",
      [](Player &p) { p.gl.glViewport(0, 0, kWindowWidth, kWindowHeight); });
  // Rows are packed without padding: at GL's default alignment of 4, a row of five RGB pixels
  // would take 16 bytes instead of 15.
  add("glPixelStorei(GL_UNPACK_ALIGNMENT, 1); glPixelStorei(GL_PACK_ALIGNMENT, 1)", [](Player &p) {
    p.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    p.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  });
  // Must come before the clear below, which fills the buffers with these values.
  clearValues(true);
  // Every buffer starts undefined: the accumulation buffer is cleared to
  // 0 too.
  add("glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT)",
      [](Player &p) {
        p.gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
      });
  add("(the reference: alpha cleared to 1, then never written)", [](Player &p) {
    // Plays without this departure skip the step. The others fill alpha alone with 1, put back the
    // program's own clear colour for later clears, and leave alpha masked so that drawing can't
    // change it.
    if (!p.departs(Accepted::NoAlphaPlanes)) return;
    GLfloat clear[4];
    p.gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    p.gl.glColorMask(0, 0, 0, 1);
    p.gl.glClearColor(0, 0, 0, 1);
    p.gl.glClear(GL_COLOR_BUFFER_BIT);
    p.gl.glClearColor(clear[0], clear[1], clear[2], clear[3]);
    p.gl.glColorMask(1, 1, 1, 0);
  });
  exact_ = true;
  projection();
}

// With all set, depth and stencil get values without a draw from chance; otherwise each may keep
// its earlier value.
void Generator::clearValues(bool all) {
  float c[4];
  stepColour(c);
  // The components are captured by value, since the step is played long after c is gone.
  add("glClearColor(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + ")",
      [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) { p.gl.glClearColor(r, g, b, a); });
  if (all || chance(50)) {
    const double d = uniform(0.2f, 1.0f);
    add("glClearDepth(" + num(d) + ")", [d](Player &p) { p.gl.glClearDepth(d); });
  }
  if (all || chance(50)) {
    const int s = int(below(kStencilValues));
    add("glClearStencil(" + std::to_string(s) + ")", [s](Player &p) { p.gl.glClearStencil(s); });
  }
}

// A new projection: window coordinates (an orthographic view of the
// window's pixels) or a perspective frustum looking down -z at the unit
// box. The player's sub-pixel shift goes in front of it.
void Generator::projection() {
  frustum_ = chance(40);
  double l, r, b, t, n, f;
  if (frustum_) {
    n = uniform(1.0f, 2.0f);
    // n is at most 2, so f stays within kFarthestEye - 1.
    f = n + uniform(2.0f, kFarthestEye - 3);
    r = uniform(0.4f, 0.8f) * n;
    // Keeps the window's aspect ratio, so shapes aren't stretched.
    t = r * kWindowHeight / kWindowWidth;
    l = -r;
    b = -t;
    // Puts the object's origin 0.8 to 1.5 behind the near plane, and so before the far plane,
    // which is at least 2 behind it.
    eyeDistance_ = n + uniform(0.8f, 1.5f);
  } else {
    l = 0;
    r = kWindowWidth;
    b = 0;
    t = kWindowHeight;
    // Objects at z = 0 are moved to kWindowViewEye from the eye, halfway between the planes, which
    // leaves them a range of 1 either way.
    n = kWindowViewEye - 1;
    f = kWindowViewEye + 1;
  }
  view_ = {float(l), float(r), float(b), float(t), float(n)};
  near_ = float(n);
  far_ = float(f);
  const char *fn = frustum_ ? "glFrustum" : "glOrtho";
  std::string text = "glMatrixMode(GL_PROJECTION); glLoadIdentity(); " + std::string(fn) + "(" + num(l) + ", " +
                     num(r) + ", " + num(b) + ", " + num(t) + ", " + num(n) + ", " + num(f) +
                     "); glMatrixMode(GL_MODELVIEW)";
  // The step copies frustum_ rather than reading the member: a later projection changes it, and
  // the generator is gone by the time the program plays.
  add(text, [=, frustum = frustum_](Player &p) {
    p.gl.glMatrixMode(GL_PROJECTION);
    p.gl.glLoadIdentity();
    // Multiplied in before the projection, the translation acts on clip coordinates, so it moves
    // every depth by the same number of pixels. The window spans 2 units there: half a pixel is 1
    // / kWindowWidth.
    if (p.shiftX != 0 || p.shiftY != 0)
      p.gl.glTranslatef(2 * p.shiftX / kWindowWidth, 2 * p.shiftY / kWindowHeight, 0);
    if (frustum) p.gl.glFrustum(l, r, b, t, n, f);
    else p.gl.glOrtho(l, r, b, t, n, f);
    // The modelview steps load and multiply without choosing a matrix, so this mode must be
    // current when they play.
    p.gl.glMatrixMode(GL_MODELVIEW);
  });
  // The old modelview's eye distance belongs to the old view, so a new one always follows.
  modelview();
}

void Generator::modelview() {
  ++generation_;
  std::ostringstream text;
  text << "glLoadIdentity()";
  struct Op {
    int kind; // 0 translate, 1 rotate, 2 scale
    float a, b, c, d;
  };
  std::vector<Op> ops;
  // First in the list, hence the last to act on a vertex: the other operations work around the
  // object's own origin, and only then is it moved away from the eye.
  ops.push_back({0, 0, 0, frustum_ ? -eyeDistance_ : -kWindowViewEye, 0});
  const int count = int(below(3));
  for (int i = 0; i < count; ++i) {
    if (frustum_) {
      switch (below(3)) {
      case 0: ops.push_back({0, uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), uniform(-0.3f, 0.3f), 0}); break;
      // A z of at least 0.2 keeps the rotation axis from being the zero vector.
      case 1: ops.push_back({1, uniform(-60, 60), uniform(-1, 1), uniform(-1, 1), uniform(0.2f, 1)}); break;
      // Scales of 1 and more only: they shorten normals, never lengthen
      // them (Accepted::SpecularPowerTable).
      default: ops.push_back({2, uniform(1.0f, 1.3f), uniform(1.0f, 1.3f), uniform(1.0f, 1.3f), 0}); break;
      }
    } else {
      // About the window's centre, within the window.
      switch (below(3)) {
      case 0: ops.push_back({0, uniform(-6, 6), uniform(-6, 6), uniform(-0.2f, 0.2f), 0}); break;
      case 1:
        // Moves the centre to the origin, turns, and moves it back. The axis is z, so depths stay
        // as they were.
        ops.push_back({0, kWindowWidth / 2.0f, kWindowHeight / 2.0f, 0, 0});
        ops.push_back({1, uniform(-180, 180), 0, 0, 1});
        ops.push_back({0, -kWindowWidth / 2.0f, -kWindowHeight / 2.0f, 0, 0});
        break;
      default:
        ops.push_back({0, kWindowWidth / 2.0f, kWindowHeight / 2.0f, 0, 0});
        ops.push_back({2, uniform(1.0f, 1.2f), uniform(1.0f, 1.2f), 1, 0});
        ops.push_back({0, -kWindowWidth / 2.0f, -kWindowHeight / 2.0f, 0, 0});
        break;
      }
    }
  }
  for (const Op &op : ops) {
    if (op.kind == 0) text << "; glTranslatef(" << num(op.a) << ", " << num(op.b) << ", " << num(op.c) << ")";
    if (op.kind == 1)
      text << "; glRotatef(" << num(op.a) << ", " << num(op.b) << ", " << num(op.c) << ", " << num(op.d) << ")";
    if (op.kind == 2) text << "; glScalef(" << num(op.a) << ", " << num(op.b) << ", " << num(op.c) << ")";
  }
  // The generator's own copy of the matrix (column-major, as GL keeps it).
  modelview_ = Matrix::identity();
  // Multiplies on the right in list order, as the GL calls do. A new kind of operation has to be
  // added here, in the text and in the step alike, or the copy no longer matches what is played.
  for (const Op &op : ops) {
    if (op.kind == 0) modelview_ = modelview_ * Matrix::translation(op.a, op.b, op.c);
    if (op.kind == 1) modelview_ = modelview_ * Matrix::rotation(op.a, op.b, op.c, op.d);
    if (op.kind == 2) modelview_ = modelview_ * Matrix::scaling(op.a, op.b, op.c);
  }
  add(text.str(), [ops](Player &p) {
    p.gl.glLoadIdentity();
    for (const Op &op : ops) {
      if (op.kind == 0) p.gl.glTranslatef(op.a, op.b, op.c);
      if (op.kind == 1) p.gl.glRotatef(op.a, op.b, op.c, op.d);
      if (op.kind == 2) p.gl.glScalef(op.a, op.b, op.c);
    }
  });
}

void Generator::randomSection() {
  // Numbers sharing a case weight the choice: 0 to 3 all draw, while fog has one. Changing the
  // cases or their draws gives existing seeds other programs. At kDeepestNesting, lists and pushes
  // give way to plain sections, which ends the recursion.
  switch (below(26)) {
  case 0: case 1: case 2: case 3: drawSection(); break;
  case 4: if (chance(50)) drawSection(); else feedbackSection(); break;
  case 5: fragmentSection(); break;
  case 6: if (chance(50)) fragmentSection(); else if (chance(50)) offsetSection(); else transferSection(); break;
  case 7: clearSection(); break;
  case 8: section("projection"); projection(); break;
  case 9: lightingSection(); break;
  case 10: fogSection(); break;
  case 11: if (chance(30)) mipmappedLineSection(); else textureSection(); break;
  case 12: if (chance(60)) querySection(); else integerQuerySection(); break;
  case 13: readSection(); break;
  case 14: rectSection(); break;
  case 15: if (chance(60)) facesSection(); else edgeSection(); break;
  case 16: rasterSection(); break;
  case 17: clipSection(); break;
  case 18: case 19: if (nesting_ < kDeepestNesting) listSection(); else drawSection(); break;
  case 20: if (nesting_ < kDeepestNesting) pushSection(); else fragmentSection(); break;
  case 21: if (chance(50)) invalidSection(); else refusedCallSection(); break;
  case 22: accumSection(); break;
  case 23: pixelSection(); break;
  case 24: if (chance(50)) selectionSection(); else feedbackSection(); break;
  default: evaluatorSection(); break;
  }
}

// A body of a list or a push: sections that neither read back nor query
// (those run at once while a list is compiled).
void Generator::bodySection() {
  // Projection and push sections aren't chosen here either, so from this switch a body nests
  // deeper only through listSection.
  switch (below(12)) {
  case 0: case 1: case 2: drawSection(); break;
  case 3: if (chance(50)) fragmentSection(); else if (chance(50)) offsetSection(); else transferSection(); break;
  case 4: lightingSection(); break;
  case 5: fogSection(); break;
  case 6: textureSection(); break;
  case 7: rectSection(); break;
  case 8: if (chance(60)) facesSection(); else edgeSection(); break;
  case 9: rasterSection(); break;
  case 10: if (nesting_ < kDeepestNesting) listSection(); else clipSection(); break;
  default: clearSection(); break;
  }
}

} // namespace rgba

// Each call builds its own generator, so no state passes from one program to the next. That
// generator dies with this statement, which is why steps must own whatever they capture.
Program generateProgram(uint32_t seed, const GeneratorOptions &options) {
  return rgba::Generator(seed, options).run();
}

} // namespace fuzz
