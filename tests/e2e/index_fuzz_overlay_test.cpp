// Generated colour-index programs for an overlay layer context (over an RGBA
// window of an 8-bit desktop) played in device-direct and pipeline mode,
// with and without the texture chip, and compared with each other away
// from an edge mask made from the configurations' own shifted plays:
// errors after every step, read answers and the overlay's indexes.
// LARK_FUZZ_SEEDS=N runs N seeds, LARK_FUZZ_FIRST=K starts at seed K; a
// failing seed prints the command that replays it and the program cut down
// to the steps the difference needs.
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_fuzz_compare.h"
#include "index_fuzz_overlay.h"
#include "reference_gl.h"

#ifndef LARK_FUZZ_DEFAULT_SEEDS
#define LARK_FUZZ_DEFAULT_SEEDS 40
#endif

namespace index_fuzz_overlay_test {
namespace {

using namespace fuzz;

struct OverlayConfig {
  bool pipeline;
  bool textureChip;
};
// The first is the one every other is compared with.
constexpr OverlayConfig kConfigs[] = {{false, true}, {true, true}, {false, false}, {true, false}};
constexpr int kConfigCount = int(std::size(kConfigs));

std::string configText(const OverlayConfig &c) {
  return std::string(c.pipeline ? "pipeline" : "device-direct") + (c.textureChip ? "" : ", no texture chip");
}

class OverlayIndexFuzz : public E2eStack {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(textureChip_, 8)); }
  void SetUp() override { boot(true); }
  void TearDown() override { shutDown(); }

  void boot(bool textureChip) {
    shutDown();
    textureChip_ = textureChip;
    E2eStack::SetUp();
    if (HasFatalFailure()) return;
    booted_ = true;
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWindowWidth, kWindowHeight, &error)) << error;
  }
  void shutDown() {
    if (!booted_) return;
    closeGlWindow(&window_);
    E2eStack::TearDown();
    booted_ = false;
  }

  // The program played on a new overlay layer context of the window in
  // configuration c, moved by shift.
  Frame frameIn(const Program &program, int c, Shift shift = {0, 0}) {
    if (!booted_ || textureChip_ != kConfigs[c].textureChip) boot(kConfigs[c].textureChip);
    if (HasFatalFailure()) return {};
    forcePipeline(kConfigs[c].pipeline);
    HGLRC overlay = wglCreateLayerContext(window_.dc, 1);
    EXPECT_NE(overlay, nullptr);
    EXPECT_TRUE(wglMakeCurrent(window_.dc, overlay));
    Frame frame = renderIndexes(program, stackTable(), shift.x, shift.y);
    wglMakeCurrent(window_.dc, window_.context);
    wglDeleteContext(overlay);
    return frame;
  }

  void addShiftedPlays(const Program &program, int c, IndexPlays *plays) {
    if (!plays->shifted.empty()) return;
    for (const Shift &s : kEdgeShifts) plays->shifted.push_back(frameIn(program, c, s));
    for (const Shift &s : kWideShifts) plays->shiftedWide.push_back(frameIn(program, c, s));
  }

  // Configuration c against the first: unmasked first, and when that
  // differs, away from the masks of both.
  std::vector<std::string> differences(const Program &program, int c, IndexPlays *base, IndexPlays *other) {
    std::vector<std::string> found = compareIndexes(program, other->frame, base->frame, {}, kTarget);
    if (found.empty()) return found;
    addShiftedPlays(program, 0, base);
    addShiftedPlays(program, c, other);
    return compareIndexes(program, other->frame, base->frame, {base, other}, kTarget);
  }

  std::vector<std::string> freshDifferences(const Program &program, int c) {
    IndexPlays base, other;
    base.frame = frameIn(program, 0);
    other.frame = frameIn(program, c);
    return differences(program, c, &base, &other);
  }

  void report(uint32_t seed, int c, const std::vector<std::string> &found) {
    Program program = generateOverlayIndexProgram(seed);
    const std::string first = differenceKey(found.front());
    cutDown(&program, [&](const Program &p) {
      for (const std::string &line : freshDifferences(p, c))
        if (differenceKey(line) == first) return true;
      return false;
    });
    std::ostringstream o;
    o << "seed " << seed << ", overlay, " << configText(kConfigs[c]) << " against " << configText(kConfigs[0])
      << ":\n";
    for (const std::string &line : found) o << "  " << line << "\n";
    o << "replay alone:\n  LARK_FUZZ_FIRST=" << seed << " LARK_FUZZ_SEEDS=1 " << selfPath()
      << " --gtest_filter='OverlayIndexFuzz.*'\n";
    o << "cut-down program:\n" << listing(program);
    ADD_FAILURE() << o.str();
  }

  // The overlay holds 8 index bits and no depth or stencil.
  static constexpr Target kTarget{false, 0, 0};
  bool textureChip_ = true, booted_ = false;
  GlWindow window_;
};

// Seeds whose plays are kept at once: the stack boots twice a chunk.
constexpr unsigned kChunk = 50;

TEST_F(OverlayIndexFuzz, ConfigurationsAgree) {
  const unsigned seeds = environmentNumber("LARK_FUZZ_SEEDS", LARK_FUZZ_DEFAULT_SEEDS);
  const unsigned first = environmentNumber("LARK_FUZZ_FIRST", 1);
  int drew = 0;
  for (unsigned chunk = 0; chunk < seeds; chunk += kChunk) {
    const unsigned end = std::min(seeds, chunk + kChunk);
    std::vector<std::vector<IndexPlays>> plays(end - chunk, std::vector<IndexPlays>(size_t(kConfigCount)));
    for (bool chip : {true, false})
      for (unsigned i = chunk; i < end; ++i) {
        const Program program = generateOverlayIndexProgram(first + i);
        for (int k = 0; k < kConfigCount; ++k)
          if (kConfigs[k].textureChip == chip) plays[i - chunk][size_t(k)].frame = frameIn(program, k);
        if (HasFatalFailure()) return;
      }
    for (unsigned i = chunk; i < end; ++i) {
      const uint32_t seed = first + i;
      const Program program = generateOverlayIndexProgram(seed);
      std::vector<IndexPlays> &mine = plays[i - chunk];
      // A program whose overlay ends with more than one index drew something.
      const std::vector<uint8_t> &c = mine[0].frame.colour;
      for (uint8_t v : c)
        if (v != c.front()) {
          ++drew;
          break;
        }
      for (int k = 1; k < kConfigCount; ++k) {
        const std::vector<std::string> found = differences(program, k, &mine[0], &mine[size_t(k)]);
        if (HasFatalFailure()) return;
        if (!found.empty()) {
          report(seed, k, found);
          break;
        }
      }
    }
  }
  // Most programs leave more than the clear index in the overlay: the
  // programs reach it.
  EXPECT_GE(2 * drew, int(seeds)) << drew << " of " << seeds << " programs drew";
}

} // namespace
} // namespace index_fuzz_overlay_test
