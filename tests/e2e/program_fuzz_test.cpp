// Generated OpenGL programs played through the whole stack and through
// Mesa's off-screen renderer, compared away from primitive edges: errors
// after every step, query answers, colour, depth and stencil. Each
// configuration (with and without the texture chip, at 32 and 8 bits) runs
// a range of seeds in device-direct and in pipeline mode and compares the
// two modes with each other too. LARK_FUZZ_SEEDS=N runs N seeds per test,
// LARK_FUZZ_FIRST=K starts at seed K, LARK_FUZZ_MODE=direct or pipeline
// plays one mode. A failing seed prints the command that replays it alone
// and the program cut down to the steps the difference needs.
#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_stack.h"
#include "fuzz_compare.h"
#include "fuzz_generator.h"
#include "oglrt/oglrt.h"
#include "reference_gl.h"

#ifndef LARK_FUZZ_DEFAULT_SEEDS
#define LARK_FUZZ_DEFAULT_SEEDS 40
#endif

namespace program_fuzz_test {
namespace {

using namespace fuzz;

// Seeds each test runs by default; the sanitizer build runs fewer.
constexpr unsigned kDefaultSeeds = LARK_FUZZ_DEFAULT_SEEDS;
constexpr unsigned kDefaultFirst = 1;
// Seed ranges of one configuration: part p of a configuration runs the
// seeds first + p * seeds onwards.
constexpr int kParts32 = 3, kParts8 = 1;
// One step of the reference's 8-bit alpha: the alpha-shifted plays move the
// alpha test's reference by it.
constexpr float kAlphaStep = 1.0f / 255;

struct FuzzConfig {
  bool textureChip;
  int bitsPerPixel;
  int part;
};
void PrintTo(const FuzzConfig &c, std::ostream *out) {
  *out << (c.textureChip ? "texture chip, " : "no texture chip, ") << c.bitsPerPixel << " bits, part " << c.part;
}

std::string configName(const ::testing::TestParamInfo<FuzzConfig> &info) {
  return std::string(info.param.textureChip ? "TextureChip_" : "NoTextureChip_") +
         std::to_string(info.param.bitsPerPixel) + "Bits_Part" + std::to_string(info.param.part);
}

enum class Mode { Direct, Pipeline };
const char *modeName(Mode mode) { return mode == Mode::Direct ? "direct" : "pipeline"; }

class ProgramFuzz : public E2eStack, public ::testing::WithParamInterface<FuzzConfig> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().textureChip, GetParam().bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
    std::string error;
    ASSERT_TRUE(openGlWindow(&window_, 100, 80, kWindowWidth, kWindowHeight, &error)) << error;
    const GlTable &gl = stackTable();
    GLint redBits = 0;
    gl.glGetIntegerv(GL_RED_BITS, &redBits);
    gl.glGetIntegerv(GL_DEPTH_BITS, &target_.depthBits);
    gl.glGetIntegerv(GL_STENCIL_BITS, &target_.stencilBits);
    ASSERT_EQ(redBits, GetParam().bitsPerPixel == 8 ? 3 : 8);
    ASSERT_GT(target_.depthBits, 0);
    ASSERT_GT(target_.stencilBits, 0);
    target_.threeThreeTwo = GetParam().bitsPerPixel == 8;
    // Mesa starts once here, so a missing library fails the test early.
    ASSERT_TRUE(ReferenceGl::open(kWindowWidth, kWindowHeight, &error)) << error;
  }
  void TearDown() override {
    closeGlWindow(&window_);
    E2eStack::TearDown();
  }

  GeneratorOptions options() const { return {.screenLinearTextured = !GetParam().textureChip}; }

  // The program played on a new context of the stack's window in mode.
  Frame stackFrame(const Program &program, Mode mode) {
    forcePipeline(mode == Mode::Pipeline);
    HGLRC context = wglCreateContext(window_.dc);
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(wglMakeCurrent(window_.dc, context));
    Frame frame = render(program, stackTable(), false);
    wglMakeCurrent(window_.dc, window_.context);
    wglDeleteContext(context);
    return frame;
  }

  // The program played on new Mesa contexts: as it is and, for the edge
  // mask, shifted (and with the alpha test's reference moved).
  ReferenceFrames referenceFrames(const Program &program, bool shifted = true, bool alphaShifted = true) {
    ReferenceFrames frames;
    std::string error;
    {
      auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
      frames.frame = render(program, mesa->table(), true, 0, 0, 0, target_.threeThreeTwo);
    }
    if (!shifted) return frames;
    for (const Shift &shift : kEdgeShifts) {
      auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
      frames.shifted.push_back(render(program, mesa->table(), true, shift.x, shift.y, 0, target_.threeThreeTwo));
    }
    for (const Shift &shift : kWideShifts) {
      auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
      frames.shiftedWide.push_back(render(program, mesa->table(), true, shift.x, shift.y, 0, target_.threeThreeTwo));
    }
    if (alphaShifted) frames.alphaShifted = alphaShiftedFrames(program);
    return frames;
  }

  std::vector<Frame> alphaShiftedFrames(const Program &program) {
    std::vector<Frame> frames;
    if (!program.traits.alphaFunc) return frames;
    std::string error;
    for (float step : {kAlphaStep, -kAlphaStep}) {
      auto mesa = ReferenceGl::open(kWindowWidth, kWindowHeight, &error);
      frames.push_back(render(program, mesa->table(), true, 0, 0, step, target_.threeThreeTwo));
    }
    return frames;
  }

  // A difference: mode against the reference, or (with against unset) the
  // two modes against each other.
  std::vector<std::string> differences(const Program &program, Mode mode, bool againstOtherMode) {
    const ReferenceFrames reference = referenceFrames(program);
    const Frame ours = stackFrame(program, mode);
    if (!againstOtherMode) return compare(program, ours, reference.frame, reference, target_, false);
    const Frame other = stackFrame(program, mode == Mode::Direct ? Mode::Pipeline : Mode::Direct);
    return compare(program, ours, other, reference, target_, true);
  }

  void report(uint32_t seed, Mode mode, bool againstOtherMode, const std::vector<std::string> &found) {
    Program program = generateProgram(seed, options());
    // The cut-down keeps the first difference itself (what differs where),
    // not just any: muting a step could make another one appear.
    const std::string first = differenceKey(found.front());
    cutDown(&program, [&](const Program &p) {
      for (const std::string &line : differences(p, mode, againstOtherMode))
        if (differenceKey(line) == first) return true;
      return false;
    });
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    name = name.substr(0, name.rfind("_Part")) + "_Part0";
    std::ostringstream o;
    o << "seed " << seed << ", " << modeName(mode)
      << (againstOtherMode ? " against the other mode" : " against the reference") << ":\n";
    for (const std::string &line : found) o << "  " << line << "\n";
    o << "replay alone:\n  LARK_FUZZ_FIRST=" << seed << " LARK_FUZZ_SEEDS=1 LARK_FUZZ_MODE=" << modeName(mode) << " "
      << selfPath() << " --gtest_filter='" << name << "'\n";
    o << "cut-down program:\n" << listing(program);
    const std::vector<std::string> left = differences(program, mode, againstOtherMode);
    o << "the cut-down program's differences:\n";
    for (const std::string &line : left) o << "  " << line << "\n";
    if (std::getenv("LARK_FUZZ_PICTURE")) {
      const ReferenceFrames reference = referenceFrames(program);
      o << "the window (x differs, e edge, E edge that differs):\n"
        << picture(stackFrame(program, mode), reference.frame, reference);
    }
    ADD_FAILURE() << o.str();
  }

  // Runs of more seeds than the default compare every kMaskedEvery-th
  // seed away from the edge mask from the start (those count in the
  // coverage) and the others first without it: the mask only ever leaves
  // differences out, so the shifted plays that make it are needed only
  // when something differs.
  static constexpr uint32_t kMaskedEvery = 8;

  void runSeed(uint32_t seed) {
    const Program program = generateProgram(seed, options());
    const bool maskedFromStart = !std::getenv("LARK_FUZZ_SEEDS") || seed % kMaskedEvery == 0;
    // The alpha-shifted plays only ever leave out what the shifted ones
    // left in: they too are played only when something differs.
    ReferenceFrames reference = referenceFrames(program, maskedFromStart, false);
    bool masked = maskedFromStart, alphaMasked = false;
    // The differences of ours against theirs, under the edge mask where
    // any shows without it.
    auto differencesOf = [&](const Frame &ours, const Frame &theirs, bool againstOtherMode) {
      std::vector<std::string> found = compare(program, ours, theirs, reference, target_, againstOtherMode,
                                               maskedFromStart && !againstOtherMode ? &coverage_ : nullptr);
      if (!found.empty() && !masked) {
        ReferenceFrames full = referenceFrames(program, true, false);
        reference.shifted = std::move(full.shifted);
        reference.shiftedWide = std::move(full.shiftedWide);
        masked = true;
        found = compare(program, ours, theirs, reference, target_, againstOtherMode);
      }
      if (found.empty() || alphaMasked || !program.traits.alphaFunc) return found;
      reference.alphaShifted = alphaShiftedFrames(program);
      alphaMasked = true;
      return compare(program, ours, theirs, reference, target_, againstOtherMode);
    };
    const std::string only = std::getenv("LARK_FUZZ_MODE") ? std::getenv("LARK_FUZZ_MODE") : "";
    std::vector<Frame> frames;
    bool clean = true;
    for (Mode mode : {Mode::Direct, Mode::Pipeline}) {
      if (!only.empty() && only != modeName(mode)) continue;
      frames.push_back(stackFrame(program, mode));
      const std::vector<std::string> found = differencesOf(frames.back(), reference.frame, false);
      if (!found.empty()) {
        clean = false;
        report(seed, mode, false, found);
      }
    }
    if (clean && frames.size() == 2) {
      const std::vector<std::string> found = differencesOf(frames[0], frames[1], true);
      if (!found.empty()) report(seed, Mode::Direct, true, found);
    }
  }

  GlWindow window_;
  Target target_;
  Coverage coverage_;
};

// Most of every window is compared and most programs draw: a mask that
// took everything or programs that left the clear colour would compare
// nothing. Shares of a few programs say nothing of the mask (one program
// of faint edges may leave more than half its window out): a replay of a
// single seed is not held to them.
constexpr double kLeastComparedShare = 0.5, kLeastDrawingShare = 0.5;
constexpr int kLeastProgramsForShares = 4;

TEST_P(ProgramFuzz, SeedsMatchTheReference) {
  const unsigned seeds = environmentNumber("LARK_FUZZ_SEEDS", kDefaultSeeds);
  const unsigned first = environmentNumber("LARK_FUZZ_FIRST", kDefaultFirst) + unsigned(GetParam().part) * seeds;
  for (unsigned i = 0; i < seeds; ++i) {
    runSeed(first + i);
    if (HasFatalFailure()) return;
  }
  if (coverage_.programs < kLeastProgramsForShares) return;
  EXPECT_GE(double(coverage_.comparedPixels), kLeastComparedShare * double(coverage_.pixels));
  EXPECT_GE(double(coverage_.programsThatDrew), kLeastDrawingShare * double(coverage_.programs));
}

std::vector<FuzzConfig> configs() {
  std::vector<FuzzConfig> out;
  for (bool chip : {true, false}) {
    for (int part = 0; part < kParts32; ++part) out.push_back({chip, 32, part});
    for (int part = 0; part < kParts8; ++part) out.push_back({chip, 8, part});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Configs, ProgramFuzz, ::testing::ValuesIn(configs()), configName);

} // namespace
} // namespace program_fuzz_test
