// Display lists, attribute pushes and client arrays: list bodies compiled and
// replayed, the state a pop brings back, and draws from arrays.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fuzz::rgba {

// A display list compiled from a few sections, executed as it is
// compiled or called after; now and then a list drawn earlier is called
// again from inside it, when the state it was drawn in still holds.
void Generator::listSection() {
  section("display list");
  const GLuint name = nextList_++;
  const bool execute = chance(40);
  // GL makes glNewList while a list is compiled an error, and what follows
  // the inner glEndList then runs at once, not at the outer list's call:
  // inside a list the bodies go into the open list, unwrapped.
  const bool nested = compilingList_;
  if (!nested) {
    add("glNewList(" + std::to_string(name) + (execute ? ", GL_COMPILE_AND_EXECUTE)" : ", GL_COMPILE)"),
        [name, execute](Player &p) { p.gl.glNewList(name, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE); });
    program_.sections.back().steps.back().opensList = 1;
  }
  compilingList_ = true;
  ++nesting_;
  const std::string before = drawSignature();
  const int increments = stencilIncrementsLeft_;
  const size_t firstStep = program_.sections.back().steps.size();
  const int bodies = between(1, 3);
  for (int i = 0; i < bodies; ++i) {
    const GLuint earlier = pickReplayable();
    if (earlier && chance(30)) {
      textureGuards();
      narrowLinesWhereEndsFade();
      add("glCallList(" + std::to_string(earlier) + ")", [earlier](Player &p) { p.gl.glCallList(earlier); });
      stencilIncrementsLeft_ -= replayable_[earlier].increments;
      currentValuesAgain();
    } else {
      bodySection();
    }
  }
  --nesting_;
  compilingList_ = nested;
  if (!nested) {
    add("glEndList()", [](Player &p) { p.gl.glEndList(); });
    program_.sections.back().steps.back().opensList = -1;
  }
  // A compiled list plays its steps at the call in the order they were
  // generated, so the state the generator followed holds there; a guard
  // before the call would only be undone by the list's own steps.
  if (!execute) {
    if (!nested) {
      add("glCallList(" + std::to_string(name) + ")", [name](Player &p) { p.gl.glCallList(name); });
      // Without the call the state the generator followed would not hold.
      guard();
    }
    currentValuesAgain();
  }
  if (nested) return;
  // A list that only draws, in state it did not change, may be called
  // again while that state holds.
  bool onlyDraws = true;
  const std::vector<Step> &steps = program_.sections.back().steps;
  for (size_t i = firstStep; i < steps.size(); ++i)
    if (steps[i].text.rfind("glBegin(", 0) != 0) onlyDraws = false;
  if (onlyDraws && drawSignature() == before)
    replayable_[name] = {before, increments - stencilIncrementsLeft_};
}

GLuint Generator::pickReplayable() {
  const std::string now = drawSignature();
  for (const auto &[name, list] : replayable_)
    if (list.signature == now && stencilIncrementsLeft_ - list.increments > 0) return name;
  return 0;
}

// The state the ambiguity rules of a draw depend on.
std::string Generator::drawSignature() const {
  std::string sig;
  for (bool b : {frustum_, lighting_, fog_, on2D_, on1D_, envDecal_, blend_, smooth_, logicOp_, stencilIncr_,
                 exact_, colourExact_, polygonLines_, polygonPoints_, lineStipple_})
    sig += b ? '1' : '0';
  sig += std::to_string(bound2D_) + "/" + std::to_string(bound1D_) + "/" + std::to_string(generation_);
  return sig;
}

// An attribute push around a few sections; the generator's own record of
// the state goes back with the pop.
void Generator::pushSection() {
  section("attribute push");
  const Tracked saved = tracked();
  add("glPushAttrib(GL_ALL_ATTRIB_BITS)", [](Player &p) { p.gl.glPushAttrib(GL_ALL_ATTRIB_BITS); });
  const bool matrix = chance(50);
  if (matrix) add("glPushMatrix()", [](Player &p) { p.gl.glPushMatrix(); });
  ++nesting_;
  ++pushes_;
  const int bodies = between(1, 3);
  for (int i = 0; i < bodies; ++i) {
    if (matrix && chance(30)) modelview();
    else bodySection();
  }
  --nesting_;
  --pushes_;
  if (matrix) add("glPopMatrix()", [](Player &p) { p.gl.glPopMatrix(); });
  add("glPopAttrib()", [](Player &p) { p.gl.glPopAttrib(); });
  const Materials inside = materials_;
  restore(saved, matrix);
  // The pop may bring back steps or inversion onto inverted values.
  stencilInverted_ = stencilInverted_ || stencilInvert_;
  if (stencilInverted_ && stencilSteps_) keepStencil();
  currentValuesAgain();
  materialsAgain(inside);
}

// Mesa's glPopAttrib keeps the materials set inside the push
// (Accepted::MaterialsAfterPop): both sides set again each one the push
// changed, as the pop brings it back.
void Generator::materialsAgain(const Materials &inside) {
  for (const auto &[key, value] : materials_.values) {
    if (inside.values.at(key) == value) continue;
    const auto [face, pname] = key;
    const std::string faceName = face == GL_FRONT ? "GL_FRONT" : "GL_BACK";
    const char *pnameName = pname == GL_AMBIENT    ? "GL_AMBIENT"
                            : pname == GL_DIFFUSE  ? "GL_DIFFUSE"
                            : pname == GL_SPECULAR ? "GL_SPECULAR"
                            : pname == GL_EMISSION ? "GL_EMISSION"
                                                   : "GL_SHININESS";
    add("glMaterialfv(" + faceName + ", " + pnameName + ", {" + num(value[0]) + ", " + num(value[1]) + ", " +
            num(value[2]) + ", " + num(value[3]) + "})",
        [face, pname, value](Player &p) { p.gl.glMaterialfv(face, pname, value.data()); });
    guard();
  }
}

// After a glPopAttrib or glCallList Mesa draws on with other current
// values than GL's (Accepted::CurrentValuesAfterPop, CurrentValuesAfterList):
// both sides set them again.
void Generator::currentValuesAgain() {
  float c[4];
  stepColour(c);
  const float nx = uniform(-1, 1), ny = uniform(-1, 1), nz = uniform(0.2f, 1);
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  const float n[3] = {nx / length, ny / length, nz / length};
  const float s = uniform(-1, 1), t = uniform(-1, 1);
  add("glColor4f(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + "); glNormal3f(" +
          num(n[0]) + ", " + num(n[1]) + ", " + num(n[2]) + "); glTexCoord2f(" + num(s) + ", " + num(t) + ")",
      [=](Player &p) {
        p.gl.glColor4f(c[0], c[1], c[2], c[3]);
        p.gl.glNormal3f(n[0], n[1], n[2]);
        p.gl.glTexCoord2f(s, t);
      });
  guard();
  colourExact_ = true;
}

void Generator::arrayDraw(Enum mode, const std::vector<Vertex> &vs, const VertexForm &form, bool keepDepth) {
  const ArrayPath path = pick({ArrayPath::DrawArrays, ArrayPath::DrawElements, ArrayPath::ArrayElement});
  const Enum indexType = pickEnum({FUZZ_ENUM(GL_UNSIGNED_BYTE), FUZZ_ENUM(GL_UNSIGNED_SHORT), FUZZ_ENUM(GL_UNSIGNED_INT)});
  auto arrays = std::make_shared<Arrays>();
  const size_t n = vs.size();
  arrays->order.resize(n);
  for (size_t i = 0; i < n; ++i) arrays->order[i] = GLuint(i);
  if (path != ArrayPath::DrawArrays)
    for (size_t i = n; i > 1; --i) std::swap(arrays->order[i - 1], arrays->order[below(uint32_t(i))]);
  arrays->positions.resize(n * 3);
  arrays->colours.resize(n * 4);
  arrays->normals.resize(n * 3);
  arrays->tex.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = arrays->order[i];
    const Vertex &v = vs[i];
    arrays->positions[at * 3] = v.x;
    arrays->positions[at * 3 + 1] = v.y;
    arrays->positions[at * 3 + 2] = v.z;
    std::copy(v.colour, v.colour + 4, &arrays->colours[at * 4]);
    std::copy(v.normal, v.normal + 3, &arrays->normals[at * 3]);
    std::copy(v.tex, v.tex + 2, &arrays->tex[at * 2]);
  }
  std::string text = "glVertexPointer(3, GL_FLOAT, 0, positions)";
  if (form.colour) text += "; glColorPointer(4, GL_FLOAT, 0, colours)";
  if (form.normal) text += "; glNormalPointer(GL_FLOAT, 0, normals)";
  if (form.tex) text += "; glTexCoordPointer(2, GL_FLOAT, 0, texCoords)";
  text += "; (arrays enabled)\n    ";
  std::string order;
  for (GLuint i : arrays->order) order += (order.empty() ? "" : ", ") + std::to_string(i);
  switch (path) {
  case ArrayPath::DrawArrays: text += std::string("glDrawArrays(") + mode.name + ", 0, " + std::to_string(n) + ")"; break;
  case ArrayPath::DrawElements:
    text += std::string("glDrawElements(") + mode.name + ", " + std::to_string(n) + ", " + indexType.name + ", {" +
            order + "})";
    break;
  case ArrayPath::ArrayElement:
    text += std::string("glBegin(") + mode.name + "); glArrayElement(i) for i in {" + order + "}; glEnd()";
    break;
  }
  for (const Vertex &v : vs) text += "\n      // " + vertexText(v, form);
  if (path != ArrayPath::ArrayElement) text += "\n    (the last vertex's colour, normal and texture coordinates set again)";
  add(keptDepthText(text, keepDepth), [arrays, m = mode.value, form, path, type = indexType.value, keepDepth](Player &p) {
    const GlTable &gl = p.gl;
    keepDepthBefore(p, keepDepth);
    gl.glVertexPointer(3, GL_FLOAT, 0, arrays->positions.data());
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    if (form.colour) {
      gl.glColorPointer(4, GL_FLOAT, 0, arrays->colours.data());
      gl.glEnableClientState(GL_COLOR_ARRAY);
    }
    if (form.normal) {
      gl.glNormalPointer(GL_FLOAT, 0, arrays->normals.data());
      gl.glEnableClientState(GL_NORMAL_ARRAY);
    }
    if (form.tex) {
      gl.glTexCoordPointer(2, GL_FLOAT, 0, arrays->tex.data());
      gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    const GLsizei count = GLsizei(arrays->order.size());
    // The loop as its closed strip (Accepted::LineLoopIsAClosedStrip),
    // vertex i of the program being element order[i].
    const bool closedStrip = m == GL_LINE_LOOP && p.departs(Accepted::LineLoopIsAClosedStrip);
    if (closedStrip) {
      gl.glBegin(GL_LINE_STRIP);
      for (GLuint at : arrays->order) gl.glArrayElement(GLint(at));
      gl.glArrayElement(GLint(arrays->order.front()));
      gl.glEnd();
    } else switch (path) {
    case ArrayPath::DrawArrays: gl.glDrawArrays(m, 0, count); break;
    case ArrayPath::DrawElements: {
      std::vector<GLubyte> bytes(arrays->order.begin(), arrays->order.end());
      std::vector<GLushort> shorts(arrays->order.begin(), arrays->order.end());
      const void *indices = type == GL_UNSIGNED_BYTE    ? static_cast<const void *>(bytes.data())
                            : type == GL_UNSIGNED_SHORT ? static_cast<const void *>(shorts.data())
                                                        : static_cast<const void *>(arrays->order.data());
      gl.glDrawElements(m, count, type, indices);
      break;
    }
    case ArrayPath::ArrayElement:
      gl.glBegin(m);
      for (GLuint i : arrays->order) gl.glArrayElement(GLint(i));
      gl.glEnd();
      break;
    }
    for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
      gl.glDisableClientState(a);
    keepDepthAfter(p, keepDepth);
    // GL leaves the current values the arrays gave indeterminate after
    // glDrawArrays and glDrawElements: the program sets them again.
    if (path != ArrayPath::ArrayElement || closedStrip || p.departs(Accepted::ListValuesAfterPrimitive)) {
      const size_t last = arrays->order.back();
      if (form.colour) gl.glColor4fv(&arrays->colours[last * 4]);
      if (form.normal) gl.glNormal3fv(&arrays->normals[last * 3]);
      if (form.tex) gl.glTexCoord2fv(&arrays->tex[last * 2]);
    }
  });
}

void Generator::restore(const Tracked &t, bool matrix) {
  if (matrix) modelview_ = t.modelview;
  lighting_ = t.lighting;
  fog_ = t.fog;
  on2D_ = t.on2D;
  on1D_ = t.on1D;
  envDecal_ = t.envDecal;
  objects2D_ = t.objects2D;
  objects1D_ = t.objects1D;
  blend_ = t.blend;
  wideNow_ = wideLines_; // a pop may bring a wide line back
  smooth_ = t.smooth;
  logicOp_ = t.logicOp;
  stencilIncr_ = t.stencilIncr;
  stencilSteps_ = t.stencilSteps;
  stencilInvert_ = t.stencilInvert;
  colourExact_ = t.colourExact;
  polygonLines_ = t.polygonLines;
  polygonPoints_ = t.polygonPoints;
  lineStipple_ = t.lineStipple;
  polygonStipple_ = t.polygonStipple;
  colourMaskFull_ = t.colourMaskFull;
  clipPlanes_ = t.clipPlanes;
  materials_ = t.materials;
  mapColour_ = t.mapColour;
  mapStencil_ = t.mapStencil;
  stencilGrows_ = t.stencilGrows;
  colourTransferSet_ = t.colourTransferSet;
  ++generation_;
}

} // namespace fuzz::rgba
