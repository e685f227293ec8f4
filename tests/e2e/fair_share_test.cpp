// One busy process never holds another up for long. The engine lock gives
// a waiting escape its turn before the thread that held the lock gets it
// again, and keeps a nested hold whole. And while two threads of a
// hog process read their windows back in a loop, the victim process's
// no-op escape waits about one of the hog's calls per hog thread, not the
// hundreds it waited while the engine lock went back to the thread that
// had just let it go. The wait is counted in the hog's calls that ended
// meanwhile, so that a loaded machine, which slows both alike, does not
// change the figure much. Both modes, at 32 and 8 bits.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e_stack.h"
#include "glob_context.h"
#include "hog_beside_victim.h"
#include "ogl_escape.h"
#include "oglrt/oglrt.h"
#include "sim_process.h"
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

// Whether a thread of this program sleeps (blocked, not just pre-empted).
bool threadSleeps(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')'); // the name may hold spaces
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// The turns themselves, the scheduler left out: this thread holds the engine
// lock twice over (as a driver call made from inside another does) while a
// victim's escape, one that makes a kernel context, waits for it. Letting go
// of the inner hold lets nothing in; letting go of the outer one and asking
// again at once gives the victim its turn first, so its context is there
// when this thread holds the lock again. The recursive mutex the lock was
// handed itself straight back.
class FairTurns : public E2eStack {};

TEST_F(FairTurns, AWaitingEscapeGoesBeforeTheHoldersNextTurn) {
  using namespace std::chrono_literals;
  constexpr DWORD kVictimPid = 902;
  constexpr int kRounds = 3;
  SimProcess victim(kVictimPid);
  OglCmdCreateContext create{};
  create.header.subCommand = OGLCMD_CREATE_CONTEXT;
  victim.call([&](GlWindow &gl) {
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, 100, 100, 64, 48, &error)) << error;
    const auto &records = *static_cast<GlobContextRecord *>(oglrt_driverContext(gl.context));
    create.diPublicContext = reinterpret_cast<uintptr_t>(records.diPublicContext);
    create.dsmPrivateContext = reinterpret_cast<uintptr_t>(records.dsmPrivateContext);
    create.dsmPublicContext = reinterpret_cast<uintptr_t>(records.dsmPublicContext);
    create.oglContext = reinterpret_cast<uintptr_t>(records.oglContext);
  });
  ASSERT_FALSE(HasFatalFailure());
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<long> tid{0};
    OglContextHandleOut made{};
    eng_lock();
    eng_lock();
    const ULONG before = eng_liveObjects(ENG_OBJ_DRIVEROBJ);
    victim.start([&](GlWindow &gl) {
      tid = long(syscall(SYS_gettid));
      ExtEscape(gl.dc, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create), sizeof made,
                reinterpret_cast<LPSTR>(&made));
    });
    // The victim asleep on the lock, twice seen a while apart.
    const auto patience = std::chrono::steady_clock::now() + 20s;
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < patience) {
      std::this_thread::sleep_for(5ms);
      waiting = tid != 0 && threadSleeps(tid);
      if (waiting) {
        std::this_thread::sleep_for(20ms);
        waiting = threadSleeps(tid);
      }
    }
    EXPECT_TRUE(waiting) << "round " << round << ": the victim's escape never waited";
    eng_unlock();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_DRIVEROBJ), before) << "round " << round << ": let in under a nested hold";
    eng_unlock();
    eng_lock();
    EXPECT_EQ(eng_liveObjects(ENG_OBJ_DRIVEROBJ), before + 1)
        << "round " << round << ": the holder took the lock again before the waiting escape";
    eng_unlock();
    victim.join();
    victim.call([&](GlWindow &gl) {
      OglCmdHeader remove{};
      remove.subCommand = OGLCMD_DELETE_CONTEXT;
      remove.contextHandle = made.handle;
      ExtEscape(gl.dc, OPENGL_CMD, sizeof remove, reinterpret_cast<LPCSTR>(&remove), 0, nullptr);
    });
  }
  victim.call([](GlWindow &gl) { closeGlWindow(&gl); });
  victim.stop();
  eng_endProcess(kVictimPid);
}

} // namespace
} // namespace fair_share
