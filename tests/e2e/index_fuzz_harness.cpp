/*
 * Plays each seed's program in the four configurations and reports the seeds whose pictures differ
 * from the first configuration's. compareSeeds gathers a chunk of frames through frameIn, then
 * hands each pair to differences, which makes shifted plays only after a first comparison finds
 * something; report cuts a differing program down by playing it afresh. They share textureChip_
 * and booted_: frameIn reboots the stack whenever the chip setting it needs is not the one booted,
 * so the order of plays decides how often that happens. After a fatal failure in booting, frameIn
 * returns an empty frame and compareSeeds stops.
 */
#include "index_fuzz_harness.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "oglrt/oglrt.h"
#include "reference_gl.h"

namespace fuzz {
namespace {

// Seeds whose plays are kept at once.
constexpr unsigned kChunk = 50;
// Colour-index windows and overlays are offered on the 8-bit desktop.
constexpr int kDesktopBits = 8;

std::string configText(const IndexFuzzConfig &c) {
  return std::string(c.pipeline ? "pipeline" : "device-direct") + (c.textureChip ? "" : ", no texture chip");
}

} // namespace

void IndexFuzzStack::prepareRegistry() { ASSERT_TRUE(setBoardConfiguration(textureChip_, kDesktopBits)); }

void IndexFuzzStack::boot(bool textureChip) {
  shutDown();
  // Set before the base SetUp because prepareRegistry reads it. booted_ turns true before
  // openWindow, so shutDown still cleans up after a window that failed to open.
  textureChip_ = textureChip;
  E2eStack::SetUp();
  if (HasFatalFailure()) return;
  booted_ = true;
  openWindow();
}

void IndexFuzzStack::shutDown() {
  // Lets boot call this before the first start, and TearDown after a start that failed.
  if (!booted_) return;
  closeGlWindow(&window_);
  E2eStack::TearDown();
  booted_ = false;
}

Frame IndexFuzzStack::frameIn(const Program &program, int c, Shift shift) {
  const IndexFuzzConfig &config = kIndexFuzzConfigs[c];
  if (!booted_ || textureChip_ != config.textureChip) boot(config.textureChip);
  if (HasFatalFailure()) return {};
  forcePipeline(config.pipeline);
  HGLRC context = makeContext();
  EXPECT_NE(context, nullptr);
  EXPECT_TRUE(wglMakeCurrent(window_.dc, context));
  Frame frame = renderIndexes(program, stackTable(), shift.x, shift.y);
  // The window's own context is current again before the play's is deleted, so the thread is not
  // left without a context between plays.
  wglMakeCurrent(window_.dc, window_.context);
  wglDeleteContext(context);
  return frame;
}

void IndexFuzzStack::addShiftedPlays(const Program &program, int c, IndexPlays *plays) {
  // A filled shifted list stands for both lists, so a second call plays nothing again.
  if (!plays->shifted.empty()) return;
  for (const Shift &s : kEdgeShifts) plays->shifted.push_back(frameIn(program, c, s));
  for (const Shift &s : kWideShifts) plays->shiftedWide.push_back(frameIn(program, c, s));
}

std::vector<std::string> IndexFuzzStack::differences(const Program &program, int c, IndexPlays *base,
                                                     IndexPlays *other, Coverage *coverage) {
  std::vector<const IndexPlays *> masks{base};
  // With no shifted plays and nothing to count, the first comparison goes without masks.
  if (!coverage && base->shifted.empty()) masks.clear();
  std::vector<std::string> found = compareIndexes(program, other->frame, base->frame, masks, target_, coverage);
  if (found.empty() || (!base->shifted.empty() && !other->shifted.empty())) return found;
  // Reached only when something differs and a side still lacks its shifted plays. The second
  // comparison leaves out coverage, so a seed is not counted twice.
  addShiftedPlays(program, 0, base);
  addShiftedPlays(program, c, other);
  return compareIndexes(program, other->frame, base->frame, {base, other}, target_);
}

std::vector<std::string> IndexFuzzStack::freshDifferences(const Program &program, int c) {
  IndexPlays base, other;
  base.frame = frameIn(program, 0);
  other.frame = frameIn(program, c);
  return differences(program, c, &base, &other);
}

void IndexFuzzStack::report(uint32_t seed, int c, const std::vector<std::string> &found) {
  Program program = generate(seed);
  const std::string first = differenceKey(found.front());
  // A shorter program counts as differing only if one of its lines has the key of the first
  // difference found, so the cut cannot drift to a different one. Each try costs at least two
  // plays, and reboots where c has the other chip setting. found must not be empty.
  cutDown(&program, [&](const Program &p) {
    for (const std::string &line : freshDifferences(p, c))
      if (differenceKey(line) == first) return true;
    return false;
  });
  // A parameterized test replays as its first part: the seed is the part's
  // first.
  const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  // For example, Suite.Case/7 becomes Suite.Case/0.
  if (test->value_param()) name = name.substr(0, name.rfind('/')) + "/0";
  std::ostringstream o;
  o << "seed " << seed << ", " << playedOn() << configText(kIndexFuzzConfigs[c]) << " against "
    << configText(kIndexFuzzConfigs[0]) << ":\n";
  for (const std::string &line : found) o << "  " << line << "\n";
  o << "replay alone:\n  LARK_FUZZ_FIRST=" << seed << " LARK_FUZZ_SEEDS=1 " << selfPath() << " --gtest_filter='"
    << name << "'\n";
  o << "cut-down program:\n" << listing(program);
  IndexPlays base, other;
  base.frame = frameIn(program, 0);
  other.frame = frameIn(program, c);
  o << "the cut-down program's differences:\n";
  // This call also fills the shifted plays of base and other when they differ, so it has to come
  // before indexPicture takes them.
  for (const std::string &line : differences(program, c, &base, &other)) o << "  " << line << "\n";
  if (std::getenv("LARK_FUZZ_PICTURE"))
    o << "the window (x differs, e edge, E edge that differs):\n"
      << indexPicture(other.frame, base.frame, {&base, &other});
  // Not fatal, so the HasFatalFailure checks in compareSeeds let it go on to the next seed.
  ADD_FAILURE() << o.str();
}

void IndexFuzzStack::compareSeeds(unsigned seeds, unsigned first, const std::function<bool(uint32_t)> &maskFirst,
                                  Coverage *coverage,
                                  const std::function<void(const std::vector<IndexPlays> &)> &seen) {
  // 120 seeds make the chunks 0 to 49, 50 to 99 and 100 to 119. Programs are not kept between
  // passes but generated again, so generate must give the same program for a seed each time.
  for (unsigned chunk = 0; chunk < seeds; chunk += kChunk) {
    const unsigned end = std::min(seeds, chunk + kChunk);
    std::vector<std::vector<IndexPlays>> plays(end - chunk, std::vector<IndexPlays>(size_t(kIndexFuzzConfigCount)));
    for (bool chip : {true, false})
      for (unsigned i = chunk; i < end; ++i) {
        const uint32_t seed = first + i;
        const Program program = generate(seed);
        std::vector<IndexPlays> &mine = plays[i - chunk];
        for (int c = 0; c < kIndexFuzzConfigCount; ++c) {
          if (kIndexFuzzConfigs[c].textureChip != chip) continue;
          mine[size_t(c)].frame = frameIn(program, c);
          if (c == 0 && maskFirst(seed)) addShiftedPlays(program, 0, &mine[0]);
          if (HasFatalFailure()) return;
        }
      }
    for (unsigned i = chunk; i < end; ++i) {
      const uint32_t seed = first + i;
      const Program program = generate(seed);
      std::vector<IndexPlays> &mine = plays[i - chunk];
      if (seen) seen(mine);
      for (int c = 1; c < kIndexFuzzConfigCount; ++c) {
        // Only configuration 1 counts, so a masked seed enters coverage once and not once for each
        // comparison.
        const bool counted = c == 1 && !mine[0].shifted.empty();
        const std::vector<std::string> found =
            differences(program, c, &mine[0], &mine[size_t(c)], counted ? coverage : nullptr);
        if (HasFatalFailure()) return;
        if (!found.empty()) {
          report(seed, c, found);
          break;
        }
      }
    }
  }
}

} // namespace fuzz
