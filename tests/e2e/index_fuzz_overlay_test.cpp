// Generated colour-index programs for an overlay layer context (over an RGBA
// window of an 8-bit desktop) played in device-direct and pipeline mode,
// with and without the texture chip, and compared with each other away
// from an edge mask made from the configurations' own shifted plays:
// errors after every step, read answers and the overlay's indexes.
// LARK_FUZZ_SEEDS=N runs N seeds, LARK_FUZZ_FIRST=K starts at seed K; a
// failing seed prints the command that replays it and the program cut down
// to the steps the difference needs.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "index_fuzz_harness.h"
#include "index_fuzz_overlay.h"
#include "oglrt/oglrt.h"

#ifndef LARK_FUZZ_DEFAULT_SEEDS
#define LARK_FUZZ_DEFAULT_SEEDS 40
#endif

namespace index_fuzz_overlay_test {
namespace {

using namespace fuzz;

// An RGBA window; a new overlay layer context of it for each play, which
// holds 8 index bits and no depth or stencil.
class OverlayIndexFuzz : public IndexFuzzStack {
protected:
  void openWindow() override {
    target_ = {false, 0, 0};
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWindowWidth, kWindowHeight, &error)) << error;
  }
  HGLRC makeContext() override { return wglCreateLayerContext(window_.dc, 1); }
  Program generate(uint32_t seed) override { return generateOverlayIndexProgram(seed); }
  std::string playedOn() const override { return "overlay, "; }
};

TEST_F(OverlayIndexFuzz, ConfigurationsAgree) {
  const unsigned seeds = environmentNumber("LARK_FUZZ_SEEDS", LARK_FUZZ_DEFAULT_SEEDS);
  const unsigned first = environmentNumber("LARK_FUZZ_FIRST", 1);
  int drew = 0;
  compareSeeds(seeds, first, [](uint32_t) { return false; }, nullptr, [&](const std::vector<IndexPlays> &plays) {
    // A program whose overlay ends with more than one index drew something.
    const std::vector<uint8_t> &c = plays[0].frame.colour;
    for (uint8_t v : c)
      if (v != c.front()) {
        ++drew;
        break;
      }
  });
  if (HasFatalFailure()) return;
  // Most programs leave more than the clear index in the overlay: the
  // programs reach it.
  EXPECT_GE(2 * drew, int(seeds)) << drew << " of " << seeds << " programs drew";
}

} // namespace
} // namespace index_fuzz_overlay_test
