// Generated colour-index programs played through the whole stack in four
// configurations (device-direct and pipeline mode, with and without the
// texture chip; an 8-bit desktop with colour-index acceleration), compared
// with each other away from an edge mask made from the configurations' own
// shifted plays: errors after every step, query answers, index, depth and
// stencil. There is no reference renderer: index_fuzz_rules_test.cpp checks
// small programs against indexes worked out from GL's rules instead.
// LARK_FUZZ_SEEDS=N runs N seeds per part, LARK_FUZZ_FIRST=K starts at seed
// K. A failing seed prints the command that replays it alone and the program
// cut down to the steps the difference needs.
#include <GL/gl.h>

#include <cstdlib>
#include <string>

#include "index_fuzz_generator.h"
#include "index_fuzz_harness.h"
#include "oglrt/oglrt.h"

#ifndef LARK_FUZZ_DEFAULT_SEEDS
#define LARK_FUZZ_DEFAULT_SEEDS 40
#endif

namespace index_fuzz_test {
namespace {

using namespace fuzz;

constexpr unsigned kDefaultSeeds = LARK_FUZZ_DEFAULT_SEEDS;
constexpr unsigned kDefaultFirst = 1;
// Part p runs the seeds first + p * seeds onwards.
constexpr int kParts = 2;
// Runs of more seeds than the default make the edge mask from the start
// only for every kMaskedEvery-th seed (those count in the coverage); the
// others get it when they differ without it.
constexpr uint32_t kMaskedEvery = 8;

// A double-buffered colour-index window with depth and stencil, on a stack
// with colour-index acceleration; a new context of it for each play.
class IndexFuzz : public IndexFuzzStack, public ::testing::WithParamInterface<int> {
protected:
  void prepareRegistry() override {
    IndexFuzzStack::prepareRegistry();
    ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
  }
  void openWindow() override {
    std::string error;
    ASSERT_TRUE(openIndexWindow(&window_, 100, 80, kWindowWidth, kWindowHeight, kIndexBits, 24, &error)) << error;
    const GlTable &gl = stackTable();
    GLint indexBits = 0;
    gl.glGetIntegerv(GL_INDEX_BITS, &indexBits);
    gl.glGetIntegerv(GL_DEPTH_BITS, &target_.depthBits);
    gl.glGetIntegerv(GL_STENCIL_BITS, &target_.stencilBits);
    ASSERT_EQ(indexBits, kIndexBits);
    ASSERT_GT(target_.depthBits, 0);
  }
  HGLRC makeContext() override { return wglCreateContext(window_.dc); }
  Program generate(uint32_t seed) override { return generateIndexProgram(seed); }
};

// Much of every window is compared and most programs draw. Colour-index
// programs draw more lines and outlines than the RGBA ones keep clear of,
// and a line's mask is four pixels wide (the half-pixel shift moves it to
// the next pixel, and the mask is widened by one): a third of the window.
constexpr double kLeastComparedShare = 0.33, kLeastDrawingShare = 0.5;
constexpr int kLeastProgramsForShares = 4;

TEST_P(IndexFuzz, ConfigurationsAgree) {
  const unsigned seeds = environmentNumber("LARK_FUZZ_SEEDS", kDefaultSeeds);
  const unsigned first = environmentNumber("LARK_FUZZ_FIRST", kDefaultFirst) + unsigned(GetParam()) * seeds;
  const bool longRun = std::getenv("LARK_FUZZ_SEEDS") != nullptr;
  Coverage coverage;
  compareSeeds(seeds, first, [&](uint32_t seed) { return !longRun || seed % kMaskedEvery == 0; }, &coverage);
  if (HasFatalFailure()) return;
  if (coverage.programs < kLeastProgramsForShares) return;
  EXPECT_GE(double(coverage.comparedPixels), kLeastComparedShare * double(coverage.pixels));
  EXPECT_GE(double(coverage.programsThatDrew), kLeastDrawingShare * double(coverage.programs));
}

INSTANTIATE_TEST_SUITE_P(Parts, IndexFuzz, ::testing::Range(0, kParts));

} // namespace
} // namespace index_fuzz_test
