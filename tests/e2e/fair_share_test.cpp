// One busy process never holds another up for long: while two threads of a
// hog process read their windows back in a loop, the victim process's
// no-op escape waits about one of the hog's calls per hog thread, not the
// hundreds it waited while the engine lock went back to the thread that
// had just let it go. The wait is counted in the hog's calls that ended
// meanwhile, so that a loaded machine, which slows both alike, does not
// change the figure much. Both modes, at 32 and 8 bits.
#include <gtest/gtest.h>

#include "e2e_stack.h"
#include "hog_beside_victim.h"
#include "stack_config.h"

namespace fair_share {
namespace {

// Two hog threads: a fair lock lets each in at most once ahead of the
// victim. The bound leaves room for the victim's thread being pre-empted
// on a busy machine between reading the count and asking for the lock.
constexpr int kHogThreads = 2;
constexpr uint64_t kFewHogCalls = 12 * kHogThreads;
// Enough waits to meet the hog's turns, also where the sanitizer build on
// a busy machine makes few a second. The victim draws a frame between two
// no-ops, as a program does: back to back, its own calls would often find
// the lock between two of the hog's even without turns.
constexpr size_t kLeastNoOps = 20;

class FairShare : public E2eStack, public ::testing::WithParamInterface<StackConfig> {
protected:
  void prepareRegistry() override { ASSERT_TRUE(setBoardConfiguration(true, GetParam().bitsPerPixel)); }
};

TEST_P(FairShare, AVictimsEscapeWaitsAFewOfAReadingHogsCalls) {
  forcePipeline(GetParam().pipeline);
  ASSERT_EQ(pdev()->bitsPerPixel, uint32_t(GetParam().bitsPerPixel));
  hog_victim::Setup setup;
  setup.work = hog_victim::HogWork::READ;
  setup.hogThreads = kHogThreads;
  setup.seconds = 1.0;
  setup.leastWaits = kLeastNoOps;
  hog_victim::Figures f;
  std::string error;
  ASSERT_TRUE(hog_victim::run(setup, &f, &error)) << error;
  ASSERT_GE(f.noOp.count(), kLeastNoOps);
  EXPECT_LE(f.noOp.worstHogCalls(), kFewHogCalls)
      << "worst no-op escape " << f.noOp.worstMs() << " ms, the hog's call " << f.hogCall.medianMs()
      << " ms; worst frame " << f.frame.worstMs() << " ms over " << f.frame.worstHogCalls() << " hog calls";
}

INSTANTIATE_TEST_SUITE_P(Modes, FairShare, ::testing::ValuesIn(bothModesAt32And8Bits()), stackConfigName);

} // namespace
} // namespace fair_share
