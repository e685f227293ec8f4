// Lighting, colour material and fog.
#include "fuzz_generator_sections.h"

#include <string>

namespace fuzz::rgba {

void Generator::lightingSection() {
  section("lighting");
  lighting_ = chance(75);
  enable(FUZZ_ENUM(GL_LIGHTING), lighting_);
  if (!lighting_) return;
  program_.traits.computedColour = true;
  const int lights = between(1, 2);
  for (int i = 0; i < lights; ++i) {
    const GLenum light = GL_LIGHT0 + GLenum(i);
    const std::string name = "GL_LIGHT" + std::to_string(i);
    add("glEnable(" + name + ")", [light](Player &p) { p.gl.glEnable(light); });
    lightVector(light, name, GL_POSITION, "GL_POSITION", uniform(-1, 1), uniform(-1, 1), uniform(0.3f, 1),
                chance(50) ? 0.0f : 1.0f);
    float c[4];
    freeColour(c);
    lightVector(light, name, GL_DIFFUSE, "GL_DIFFUSE", c[0], c[1], c[2], 1);
    if (chance(50)) {
      freeColour(c);
      lightVector(light, name, GL_AMBIENT, "GL_AMBIENT", c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 1);
    }
    if (chance(50)) {
      freeColour(c);
      lightVector(light, name, GL_SPECULAR, "GL_SPECULAR", c[0], c[1], c[2], 1);
    }
  }
  float c[4];
  freeColour(c);
  const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
  const Enum which = pickEnum({FUZZ_ENUM(GL_AMBIENT), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_SPECULAR),
                               FUZZ_ENUM(GL_EMISSION), FUZZ_ENUM(GL_AMBIENT_AND_DIFFUSE)});
  add(std::string("glMaterialfv(") + face.name + ", " + which.name + ", {" + num(c[0]) + ", " + num(c[1]) + ", " +
          num(c[2]) + ", " + num(c[3]) + "})",
      [f = face.value, w = which.value, r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
        const GLfloat v[4] = {r, g, b, a};
        p.gl.glMaterialfv(f, w, v);
      });
  materials_.set(face.value, which.value, c);
  const float shininess = uniform(1, 64);
  add("glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, " + num(shininess) + ")",
      [shininess](Player &p) { p.gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess); });
  const float shine[4] = {shininess, 0, 0, 0};
  materials_.set(GL_FRONT_AND_BACK, GL_SHININESS, shine);
  if (chance(30)) enable(FUZZ_ENUM(GL_NORMALIZE), true);
  if (chance(30)) colourMaterial();
}

namespace {

// Mesa holds a glMaterial back until its next query or primitive, and
// applies it over a parameter that has started following the colour since
// (Accepted::MaterialHeldBack): on the reference a query applies it first.
void heldMaterialApplied(Player &p) {
  if (!p.departs(Accepted::MaterialHeldBack)) return;
  GLfloat colour[4];
  p.gl.glGetFloatv(GL_CURRENT_COLOR, colour);
}

constexpr const char *kHeldMaterialText = " (the reference queries the current colour first)";

} // namespace

// Colour material: a face and parameter that follow the current colour,
// turned on or off. Both stay as they are through every push and list
// (it is set outside them only): the pops bring back the current colour
// the tracking then takes, and Mesa's and GL's pops agree after the
// colour is given again (Accepted::CurrentValuesAfterPop).
void Generator::colourMaterial() {
  if (pushes_ > 0 || nesting_ > 0) return;
  const Enum face = pickEnum({FUZZ_ENUM(GL_FRONT), FUZZ_ENUM(GL_BACK), FUZZ_ENUM(GL_FRONT_AND_BACK)});
  const Enum mode = pickEnum({FUZZ_ENUM(GL_AMBIENT), FUZZ_ENUM(GL_DIFFUSE), FUZZ_ENUM(GL_SPECULAR),
                              FUZZ_ENUM(GL_EMISSION), FUZZ_ENUM(GL_AMBIENT_AND_DIFFUSE)});
  add(std::string("glColorMaterial(") + face.name + ", " + mode.name + ")" + kHeldMaterialText,
      [f = face.value, m = mode.value](Player &p) {
        heldMaterialApplied(p);
        p.gl.glColorMaterial(f, m);
      });
  const bool on = chance(70);
  if (!on) return enable(FUZZ_ENUM(GL_COLOR_MATERIAL), false);
  add(std::string("glEnable(GL_COLOR_MATERIAL)") + kHeldMaterialText, [](Player &p) {
    heldMaterialApplied(p);
    p.gl.glEnable(GL_COLOR_MATERIAL);
  });
}

void Generator::lightVector(GLenum light, const std::string &name, GLenum pname, const char *pnameText, float a,
                            float b, float c, float d) {
  add("glLightfv(" + name + ", " + pnameText + ", {" + num(a) + ", " + num(b) + ", " + num(c) + ", " + num(d) + "})",
      [=](Player &p) {
        const GLfloat v[4] = {a, b, c, d};
        p.gl.glLightfv(light, pname, v);
      });
}

void Generator::fogSection() {
  section("fog");
  fog_ = chance(70);
  enable(FUZZ_ENUM(GL_FOG), fog_);
  if (!fog_) return;
  program_.traits.computedColour = true;
  // The fog range holds every eye distance either view reaches, so the
  // fog factor never clamps inside a primitive (where computing it at
  // the vertices, as GL allows, would differ from computing it at
  // fragments).
  const float start = uniform(-3, -1.5f);
  const float end = kFarthestEye + uniform(0, 3);
  add("glFogi(GL_FOG_MODE, GL_LINEAR); glFogf(GL_FOG_START, " + num(start) + "); glFogf(GL_FOG_END, " + num(end) + ")",
      [start, end](Player &p) {
        p.gl.glFogi(GL_FOG_MODE, GL_LINEAR);
        p.gl.glFogf(GL_FOG_START, start);
        p.gl.glFogf(GL_FOG_END, end);
      });
  guard();
  float c[4];
  freeColour(c);
  add("glFogfv(GL_FOG_COLOR, {" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) + "})",
      [r = c[0], g = c[1], b = c[2], a = c[3]](Player &p) {
        const GLfloat v[4] = {r, g, b, a};
        p.gl.glFogfv(GL_FOG_COLOR, v);
      });
}

} // namespace fuzz::rgba
