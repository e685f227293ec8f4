// The accumulation buffer.
#include "fuzz_generator_sections.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace fuzz::rgba {

// The accumulation buffer: a clear, then operations that load, add and
// scale the colour buffer into it and return it. RETURN writes through
// the colour write mask, set back to all channels first.
void Generator::accumSection() {
  section("accumulation");
  program_.traits.computedColour = true;
  program_.traits.accumulates = true;
  if (chance(60)) {
    float c[4];
    for (float &v : c) v = uniform(-0.5f, 0.5f);
    accumBound_ = 0.5f;
    accumGain_ = 0;
    add("glClearAccum(" + num(c[0]) + ", " + num(c[1]) + ", " + num(c[2]) + ", " + num(c[3]) +
            "); glClear(GL_ACCUM_BUFFER_BIT)",
        [=](Player &p) {
          p.gl.glClearAccum(c[0], c[1], c[2], c[3]);
          p.gl.glClear(GL_ACCUM_BUFFER_BIT);
        });
  }
  // GL leaves an accumulation result outside [-1, 1] undefined: the
  // values keep every sum inside it (colours are at most 1).
  const int ops = between(1, 3);
  for (int i = 0; i < ops; ++i) {
    const Enum op = pickEnum({FUZZ_ENUM(GL_ACCUM), FUZZ_ENUM(GL_LOAD), FUZZ_ENUM(GL_ADD), FUZZ_ENUM(GL_MULT)});
    float value = 0;
    switch (op.value) {
    case GL_LOAD: value = uniform(0.2f, 1.0f); accumBound_ = value; accumGain_ = value; break;
    case GL_ACCUM:
      value = uniform(0, std::max(0.0f, 1.0f - accumBound_));
      accumBound_ += value;
      accumGain_ = accumGain_ > 0 ? std::min(accumGain_, value) : value;
      break;
    case GL_ADD: value = uniform(-1, 1) * std::max(0.0f, 1.0f - accumBound_); accumBound_ += std::fabs(value); break;
    default: value = uniform(0.2f, 1.0f); accumBound_ *= value; accumGain_ *= value; break;
    }
    add(std::string("glAccum(") + op.name + ", " + num(value) + ")",
        [o = op.value, value](Player &p) { p.gl.glAccum(o, value); });
  }
  // The return writes the channels the colour mask opens: now and then
  // all of them.
  if (!colourMaskFull_ && chance(50)) {
    add("glColorMask(1, 1, 1, 1)", [](Player &p) { colourMask(p, 1, 1, 1, 1); });
    colourMaskFull_ = true;
  }
  const float value = uniform(0.5f, 1.5f);
  // The window's edges come back scaled by the gain: the comparison's
  // edge mask looks for fainter jumps.
  if (accumGain_ > 0) program_.traits.returnGain = std::min(program_.traits.returnGain, accumGain_ * value);
  add("glAccum(GL_RETURN, " + num(value) + ")", [value](Player &p) { p.gl.glAccum(GL_RETURN, value); });
  exact_ = false;
}

} // namespace fuzz::rgba
