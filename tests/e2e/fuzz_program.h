// A generated OpenGL program: named sections of steps, each step one GL call
// or a small group of calls (a glBegin/glEnd run, a client-array draw) with
// the C-like text it prints as and a function that makes the calls on a table
// of entry points. Playing a program records glGetError after every step and
// the answers of the queries the program makes, so two renderers' plays can
// be compared answer by answer.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "fuzz_accepted.h"
#include "reference_gl.h"

namespace fuzz {

// How two plays' values of one answer are compared.
enum class AnswerKind {
  Exact,    // integers, enums, booleans, counts
  Float,    // state read back as floating point: a relative 1e-5
  Colour,   // colour components in [0, 1] read from the frame buffer
  Depth,    // depth values in [0, 1] read from the frame buffer
  Stencil,  // stencil values read from the frame buffer
  Geometry, // window coordinates, depths and colours of feedback and selection
};

// The window's colour (RGB bytes), depth and stencil, bottom row first.
struct WindowPixels {
  std::vector<uint8_t> colour;
  std::vector<float> depth;
  std::vector<uint8_t> stencil;
};

struct Answer {
  std::string label;
  AnswerKind kind = AnswerKind::Exact;
  std::vector<double> values;
  // Colour answers: value v is channel firstChannel + v % channels (0 red,
  // 1 green, 2 blue), whose steps the 3-3-2 comparison uses.
  int channels = 3, firstChannel = 0;
  // A read of the window: the window pixel (y * width + x) value v came
  // from, -1 for an element the read left alone; and, in the reference's
  // plays, the window as the read found it. The comparison leaves out a
  // value next to a pixel that moves under the shifts, as in the window: a
  // pixel lit by two lines on pixel borders, one upright and one level,
  // moves under no single shift.
  std::vector<int> pixels;
  WindowPixels window;
};

// The error a step left (the first glGetError gave; any further ones are
// drained and not compared: GL may hold several flags).
struct StepError {
  int step = 0; // the step's index in the whole program
  GLenum error = GL_NO_ERROR;
};

// What one play saw.
struct Playback {
  std::vector<StepError> errors; // the steps that left an error
  std::vector<Answer> answers;
};

// The state of one play, as steps see it.
struct Player {
  const GlTable &gl;
  // The sub-pixel shift the projection steps add, in pixels of the
  // viewport: the edge mask's plays move every primitive by it.
  float shiftX = 0, shiftY = 0;
  Playback *out = nullptr;
  // Playing on Mesa: a step that meets an accepted difference plays what
  // GL 1.1 defines instead (fuzz_accepted.h).
  bool reference = false;
  // Added to the alpha test's reference: the mask's plays that find the
  // pixels whose alpha lies within the reference's 8-bit alpha precision of
  // the reference value.
  float alphaRefShift = 0;
  // Playing on the reference for a 3-3-2 window: the colour buffer is held
  // at 3-3-2 after every step (fuzz_three_three_two.h).
  bool threeThreeTwo = false;
  void answer(std::string label, AnswerKind kind, std::vector<double> values, int channels = 3, int firstChannel = 0);
  // True on the reference for a difference of the table: the step then
  // computes the GL answer its own way.
  bool departs(Accepted difference) const;
};

struct Step {
  std::string text;
  std::function<void(Player &)> run;
  bool muted = false;
  // glNewList opens a list (1), glEndList closes it (-1). While a list is
  // open no glGetError is asked: what the compiled steps raise is read
  // after glEndList, on both sides alike (Mesa's glEndList raises an error
  // of its own when glGetError was called while it compiled).
  int opensList = 0;
  // A step that keeps the program clear of what GL leaves to the renderer
  // (a texture environment undefined for the image, say): the cut-down
  // never mutes it alone.
  bool guard = false;
};

struct Section {
  std::string name;
  std::vector<Step> steps;
  bool muted = false;
  // The set-up every later step relies on (buffers cleared, viewport and
  // projection): never muted by the cut-down.
  bool essential = false;
};

// What the comparison must know about a program as a whole.
struct Traits {
  int width = 0, height = 0; // the window the program draws in
  bool computedColour = false; // lit, fogged, filtered, blended or smooth colours
  bool accumulates = false;
  // The largest polygon offset units a draw met: each moves a depth by
  // one resolvable difference, whose size GL leaves to the renderer.
  int offsetSteps = 0;
  bool alphaFunc = false; // glAlphaFunc sets a reference value
  // A blend function weighs the destination by more than one (source
  // GL_DST_COLOR with a destination factor other than GL_ZERO): a stored
  // colour's rounding comes back out of the buffer up to doubled.
  bool magnifiedDestination = false;
  // The smallest factor an accumulation return passes the window's colour
  // on by: an edge drawn before it shows that much fainter.
  float returnGain = 1;
  // Lines or points are drawn (the colour-index comparison lets their
  // fragments lie a pixel apart, as GL does).
  bool linesOrPoints = false;
};

struct Program {
  uint32_t seed = 0;
  std::vector<Section> sections;
  Traits traits;
};

// Plays every step not muted, on the calling thread's current context of
// table, with the projection steps shifted by (shiftX, shiftY) pixels.
Playback play(const Program &program, const GlTable &gl, bool reference, float shiftX = 0, float shiftY = 0,
              float alphaRefShift = 0, bool threeThreeTwo = false);

// The text of the steps not muted, section by section.
std::string listing(const Program &program);

// The index, within the whole program, of the first step of each section.
std::vector<int> sectionStarts(const Program &program);

// Mutes sections, then single steps, while differs holds: what is left is
// the program a difference needs. Essential sections and guard steps stay.
void cutDown(Program *program, const std::function<bool(const Program &)> &differs);

// A difference line without its values: "colour: at 3,4 channel 1" of
// "colour: at 3,4 channel 1: 7 not 9".
std::string differenceKey(const std::string &line);

// A number as a step's text prints it: up to nine significant digits
// ("%.9g"), and an unsigned one in upper-case hexadecimal digits (no "0x").
std::string num(double v);
std::string hex(unsigned v);

// The environment's number name, or fallback when it is unset or empty.
unsigned environmentNumber(const char *name, unsigned fallback);

// The running test program's path, for the replay command a failing seed
// prints.
std::string selfPath();

// The numbers of a generator, the same for a seed on every standard
// library: drawn from std::mt19937's raw output through its own arithmetic.
class Numbers {
public:
  explicit Numbers(uint32_t seed) : random_(seed) {}
  uint32_t below(uint32_t n) { return n ? uint32_t(random_() % n) : 0; }
  int between(int lo, int hi) { return lo + int(below(uint32_t(hi - lo + 1))); }
  bool chance(unsigned percent) { return below(100) < percent; }
  // 24 random bits as a fraction in [0, 1).
  float unit() { return float(random_() >> 8) / float(1u << 24); }
  float uniform(float lo, float hi) { return lo + (hi - lo) * unit(); }
  template <class T> T pick(std::initializer_list<T> list) { return *(list.begin() + below(uint32_t(list.size()))); }

private:
  std::mt19937 random_;
};

// A GL enum with the name it prints as.
struct Enum {
  GLenum value = 0;
  const char *name = "0";
};
#define FUZZ_ENUM(e) ::fuzz::Enum{e, #e}

// What a generator writes a program with: its numbers, and sections and
// steps added in turn, each step to the last section.
class ProgramBuilder : protected Numbers {
protected:
  explicit ProgramBuilder(uint32_t seed) : Numbers(seed) { program_.seed = seed; }
  void section(std::string name, bool essential = false) {
    program_.sections.push_back({std::move(name), {}, false, essential});
  }
  void add(std::string text, std::function<void(Player &)> run) { add(Step{std::move(text), std::move(run)}); }
  void add(Step step) { program_.sections.back().steps.push_back(std::move(step)); }
  // Marks the step just added as a guard (Step::guard).
  void guard() { program_.sections.back().steps.back().guard = true; }
  void enable(Enum cap, bool on) {
    add(std::string(on ? "glEnable(" : "glDisable(") + cap.name + ")", [cap = cap.value, on](Player &p) {
      if (on) p.gl.glEnable(cap);
      else p.gl.glDisable(cap);
    });
  }
  Enum pickEnum(std::initializer_list<Enum> list) { return pick(list); }

  Program program_;
};

} // namespace fuzz
