// The reference for a 3-3-2 window holds its colour buffer at 3-3-2 between
// steps, so that a step that reads the destination back finds the stored
// steps: small programs played on Mesa, and the comparison of a window
// holding GL's answer (it passes) and one holding the answer of an 8-bit
// buffer rounded at the end (it fails).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz_compare.h"
#include "fuzz_generator.h"
#include "fuzz_three_three_two.h"
#include "reference_gl.h"

namespace fuzz_three_three_two_test {
namespace {

using fuzz::Frame;
using fuzz::kWindowHeight;
using fuzz::kWindowWidth;
using fuzz::Player;
using fuzz::Program;

void rect(Player &p, float green) {
  p.gl.glColor4f(0, green, 0, 1);
  p.gl.glRectf(0, 0, kWindowWidth, kWindowHeight);
}

struct Case {
  const char *name;
  float clearGreen;
  std::vector<std::function<void(Player &)>> steps; // after the clear, one step each
  int green;         // what the 3-3-2 window holds: GL's arithmetic on the stored steps
  int eightBitGreen; // the step an 8-bit buffer rounded only at the end lands on
};

// Blending with dst (1 + src) over a clear to 0.169 (stored step 1, 36):
// 1/7 x 1.48 = 0.21 keeps step 1 at every write, while 8 bits grow 0.169
// to 0.52 over three writes (step 4). An accumulation load of a clear to
// 0.07 (stored step 0) returned ten times is 0; of 8 bits' 18, 180 (step 5).
const Case kCases[] = {
    {"blend with the destination colour",
     0.169f,
     {[](Player &p) {
        p.gl.glEnable(GL_BLEND);
        p.gl.glBlendFunc(GL_DST_COLOR, GL_ONE);
      },
      [](Player &p) { rect(p, 0.4834f); }, [](Player &p) { rect(p, 0.4607f); }, [](Player &p) { rect(p, 0.4106f); }},
     36,
     146},
    {"accumulation load",
     0.07f,
     {[](Player &p) { p.gl.glAccum(GL_LOAD, 1.0f); }, [](Player &p) { p.gl.glAccum(GL_RETURN, 10.0f); }},
     0,
     182},
};

// The whole window cleared to the case's green, then its steps.
Program programOf(const Case &c) {
  Program program;
  program.traits.width = kWindowWidth;
  program.traits.height = kWindowHeight;
  program.traits.computedColour = true;
  program.sections.push_back({"set-up", {}, false, true});
  auto add = [&](std::function<void(Player &)> run) { program.sections.back().steps.push_back({"", std::move(run)}); };
  add([green = c.clearGreen](Player &p) {
    p.gl.glDisable(GL_DITHER);
    p.gl.glViewport(0, 0, kWindowWidth, kWindowHeight);
    p.gl.glMatrixMode(GL_PROJECTION);
    p.gl.glLoadIdentity();
    p.gl.glOrtho(0, kWindowWidth, 0, kWindowHeight, -1, 1);
    p.gl.glMatrixMode(GL_MODELVIEW);
    p.gl.glLoadIdentity();
    p.gl.glClearColor(0, green, 0, 1);
    p.gl.glClear(GL_COLOR_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
  });
  for (const auto &step : c.steps) add(step);
  return program;
}

Frame play(const Program &program, bool threeThreeTwo) {
  std::string error;
  auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
  EXPECT_TRUE(mesa) << error;
  if (!mesa) return {};
  return fuzz::render(program, mesa->table(), true, 0, 0, 0, threeThreeTwo);
}

int greenAt(const Frame &frame, int x, int y) { return frame.colour[size_t((y * kWindowWidth + x) * 3 + 1)]; }

Frame withGreen(Frame frame, int green) {
  for (size_t i = 1; i < frame.colour.size(); i += 3) frame.colour[i] = uint8_t(green);
  return frame;
}

TEST(FuzzThreeThreeTwo, StepsStoredBetweenWritesAreWhatLaterReadsFind) {
  const fuzz::Target threeThreeTwo{.threeThreeTwo = true};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const Program played = programOf(c);
    const Frame held = play(played, true);
    ASSERT_FALSE(held.colour.empty());
    EXPECT_EQ(greenAt(held, kWindowWidth / 2, kWindowHeight / 2), c.green);
    // Rounded only at the end, the 8-bit play lands on another step.
    const Frame eightBits = play(played, false);
    ASSERT_FALSE(eightBits.colour.empty());
    EXPECT_EQ(fuzz::threeThreeTwoStep(uint8_t(greenAt(eightBits, kWindowWidth / 2, kWindowHeight / 2)), 1),
              c.eightBitGreen);
    fuzz::ReferenceFrames reference;
    reference.frame = held;
    EXPECT_TRUE(fuzz::compare(played, withGreen(held, c.green), held, reference, threeThreeTwo, false).empty())
        << "the window holding GL's answer passes";
    EXPECT_FALSE(
        fuzz::compare(played, withGreen(held, c.eightBitGreen), held, reference, threeThreeTwo, false).empty())
        << "the window holding the 8-bit answer fails";
  }
}

TEST(FuzzThreeThreeTwo, StepOfEachChannel) {
  struct Step {
    uint8_t value;
    int channel;
    uint8_t step;
  };
  // Red and green in sevenths (36 apart), blue in thirds (85 apart),
  // rounded to the nearest.
  const Step steps[] = {{0, 0, 0}, {18, 0, 0}, {19, 1, 36}, {43, 1, 36}, {128, 0, 146}, {255, 1, 255},
                        {42, 2, 0}, {43, 2, 85}, {200, 2, 170}, {213, 2, 255}};
  for (const Step &s : steps)
    EXPECT_EQ(fuzz::threeThreeTwoStep(s.value, s.channel), s.step) << int(s.value) << " of channel " << s.channel;
}

} // namespace
} // namespace fuzz_three_three_two_test
