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

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_stack.h"
#include "index_fuzz_compare.h"
#include "index_fuzz_generator.h"
#include "oglrt/oglrt.h"
#include "reference_gl.h"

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
// Seeds whose plays are kept at once.
constexpr unsigned kChunk = 50;

struct IndexConfig {
  bool pipeline;
  bool textureChip;
};
// The first is the one every other is compared with.
constexpr IndexConfig kConfigs[] = {{false, true}, {true, true}, {false, false}, {true, false}};
constexpr int kConfigCount = int(std::size(kConfigs));

std::string configText(const IndexConfig &c) {
  return std::string(c.pipeline ? "pipeline" : "device-direct") + (c.textureChip ? "" : ", no texture chip");
}

class IndexFuzz : public E2eStack, public ::testing::WithParamInterface<int> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(textureChip_, 8));
    ASSERT_TRUE(registry_->setDriverSetting("ColorIndexAcceleration", "TRUE"));
  }
  void SetUp() override { boot(true); }
  void TearDown() override { shutDown(); }

  // The stack booted with or without the texture chip and the window open.
  void boot(bool textureChip) {
    shutDown();
    textureChip_ = textureChip;
    E2eStack::SetUp();
    if (HasFatalFailure()) return;
    booted_ = true;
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
  void shutDown() {
    if (!booted_) return;
    closeGlWindow(&window_);
    E2eStack::TearDown();
    booted_ = false;
  }

  // The program played on a new context of the window in configuration c,
  // moved by shift.
  Frame frameIn(const Program &program, int c, Shift shift = {0, 0}) {
    if (!booted_ || textureChip_ != kConfigs[c].textureChip) boot(kConfigs[c].textureChip);
    if (HasFatalFailure()) return {};
    forcePipeline(kConfigs[c].pipeline);
    HGLRC context = wglCreateContext(window_.dc);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(wglMakeCurrent(window_.dc, context));
    Frame frame = renderIndexes(program, stackTable(), shift.x, shift.y);
    wglMakeCurrent(window_.dc, window_.context);
    wglDeleteContext(context);
    return frame;
  }

  void addShiftedPlays(const Program &program, int c, IndexPlays *plays) {
    if (!plays->shifted.empty()) return;
    for (const Shift &s : kEdgeShifts) plays->shifted.push_back(frameIn(program, c, s));
    for (const Shift &s : kWideShifts) plays->shiftedWide.push_back(frameIn(program, c, s));
  }

  // Configuration c against the first: unmasked first, and when that
  // differs, away from the masks of both.
  std::vector<std::string> differences(const Program &program, int c, IndexPlays *base, IndexPlays *other,
                                       Coverage *coverage = nullptr) {
    std::vector<const IndexPlays *> masks{base};
    if (!coverage && base->shifted.empty()) masks.clear();
    std::vector<std::string> found = compareIndexes(program, other->frame, base->frame, masks, target_, coverage);
    if (found.empty() || (!base->shifted.empty() && !other->shifted.empty())) return found;
    addShiftedPlays(program, 0, base);
    addShiftedPlays(program, c, other);
    return compareIndexes(program, other->frame, base->frame, {base, other}, target_);
  }

  std::vector<std::string> freshDifferences(const Program &program, int c) {
    IndexPlays base, other;
    base.frame = frameIn(program, 0);
    other.frame = frameIn(program, c);
    return differences(program, c, &base, &other);
  }

  void report(uint32_t seed, int c, const std::vector<std::string> &found) {
    Program program = generateIndexProgram(seed);
    const std::string first = differenceKey(found.front());
    cutDown(&program, [&](const Program &p) {
      for (const std::string &line : freshDifferences(p, c))
        if (differenceKey(line) == first) return true;
      return false;
    });
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    name = name.substr(0, name.rfind('/')) + "/0";
    std::ostringstream o;
    o << "seed " << seed << ", " << configText(kConfigs[c]) << " against " << configText(kConfigs[0]) << ":\n";
    for (const std::string &line : found) o << "  " << line << "\n";
    o << "replay alone:\n  LARK_FUZZ_FIRST=" << seed << " LARK_FUZZ_SEEDS=1 " << selfPath() << " --gtest_filter='"
      << name << "'\n";
    o << "cut-down program:\n" << listing(program);
    IndexPlays base, other;
    base.frame = frameIn(program, 0);
    other.frame = frameIn(program, c);
    o << "the cut-down program's differences:\n";
    for (const std::string &line : differences(program, c, &base, &other)) o << "  " << line << "\n";
    if (std::getenv("LARK_FUZZ_PICTURE"))
      o << "the window (x differs, e edge, E edge that differs):\n"
        << indexPicture(other.frame, base.frame, {&base, &other});
    ADD_FAILURE() << o.str();
  }

  bool textureChip_ = true, booted_ = false;
  GlWindow window_;
  Target target_;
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
  // Every configuration's plays of a chunk of seeds, one texture-chip
  // setting at a time so the stack boots twice a chunk.
  for (unsigned chunk = 0; chunk < seeds; chunk += kChunk) {
    std::map<uint32_t, std::vector<IndexPlays>> plays;
    for (bool chip : {true, false})
      for (unsigned i = chunk; i < std::min(seeds, chunk + kChunk); ++i) {
        const uint32_t seed = first + i;
        const Program program = generateIndexProgram(seed);
        std::vector<IndexPlays> &mine = plays[seed];
        mine.resize(size_t(kConfigCount));
        for (int c = 0; c < kConfigCount; ++c) {
          if (kConfigs[c].textureChip != chip) continue;
          mine[size_t(c)].frame = frameIn(program, c);
          if (c == 0 && (!longRun || seed % kMaskedEvery == 0)) addShiftedPlays(program, 0, &mine[0]);
          if (HasFatalFailure()) return;
        }
      }
    for (auto &[seed, mine] : plays) {
      const Program program = generateIndexProgram(seed);
      for (int c = 1; c < kConfigCount; ++c) {
        const bool counted = c == 1 && !mine[0].shifted.empty();
        const std::vector<std::string> found =
            differences(program, c, &mine[0], &mine[size_t(c)], counted ? &coverage : nullptr);
        if (HasFatalFailure()) return;
        if (!found.empty()) {
          report(seed, c, found);
          break;
        }
      }
    }
  }
  if (coverage.programs < kLeastProgramsForShares) return;
  EXPECT_GE(double(coverage.comparedPixels), kLeastComparedShare * double(coverage.pixels));
  EXPECT_GE(double(coverage.programsThatDrew), kLeastDrawingShare * double(coverage.programs));
}

INSTANTIATE_TEST_SUITE_P(Parts, IndexFuzz, ::testing::Range(0, kParts));

} // namespace
} // namespace index_fuzz_test
