// The stateful escape fuzzer, driven by a seeded generator: a short run of
// random cases here; KDSM_FUZZ_CASES raises the count and KDSM_FUZZ_SECONDS
// runs for a time instead, for the long run:
//   KDSM_FUZZ_SECONDS=600 build/release/bin/kdsm_stateful_fuzz_tests
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "escape_fuzz_stateful.h"
#include "ogl_escape.h"

TEST(KdsmStatefulFuzz, TwoProcessesNeverReachEachOther) {
  KdsmStatefulFuzzer fuzzer;
  std::string error;
  ASSERT_TRUE(fuzzer.setUp(&error)) << error;
  const char *cases = std::getenv("KDSM_FUZZ_CASES");
  const char *seconds = std::getenv("KDSM_FUZZ_SECONDS");
  const long limit = cases ? std::atol(cases) : seconds ? 0 : 40;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atol(seconds) : 0);
  std::mt19937_64 random(0x5EED1507);
  long i = 0;
  for (; limit ? i < limit : std::chrono::steady_clock::now() < end; ++i) {
    std::vector<uint8_t> data(64 + random() % 1024);
    for (uint8_t &b : data)
      b = uint8_t(random());
    std::string failure;
    ASSERT_TRUE(fuzzer.run(data.data(), data.size(), &failure)) << "case " << i << ": " << failure;
  }
  // The cases reach the handlers that matter, and the other process.
  for (uint32_t sub : {OGLCMD_SUBMIT_COMMANDS, OGLCMD_CLEAR_BUFFERS, OGLCMD_ACCUM, OGLCMD_SWAP_LAYER_BUFFERS,
                       OGLCMD_ATTACH_WINDOW, OGLCMD_ADD_DAMAGE_RECT})
    EXPECT_GT(fuzzer.answered(sub), 0u) << oglCmdInfo(sub)->name;
  EXPECT_GT(fuzzer.crossProcessCalls(), 0u);
  std::printf("%ld cases, %llu calls, %llu naming the other process\n", i,
              static_cast<unsigned long long>(fuzzer.escapes()),
              static_cast<unsigned long long>(fuzzer.crossProcessCalls()));
  fuzzer.tearDown();
}
