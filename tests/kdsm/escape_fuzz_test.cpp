// The escape fuzzer, driven by a seeded generator: a bounded number of
// random cases (KDSM_FUZZ_CASES raises it for longer runs).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "escape_fuzz.h"

TEST(KdsmEscapeFuzz, RandomRecordsKeepTheKernelOnItsSide) {
  KdsmEscapeFuzzer fuzzer;
  std::string error;
  ASSERT_TRUE(fuzzer.setUp(&error)) << error;
  const char *env = std::getenv("KDSM_FUZZ_CASES");
  const long cases = env ? std::atol(env) : 800;
  std::mt19937_64 random(0x6B64736D);
  for (long i = 0; i < cases; ++i) {
    std::vector<uint8_t> data(64 + random() % 2048);
    for (uint8_t &b : data)
      b = uint8_t(random());
    std::string failure;
    ASSERT_TRUE(fuzzer.run(data.data(), data.size(), &failure)) << "case " << i << ": " << failure;
  }
  // The cases reach the handlers, not only the size checks.
  EXPECT_GT(fuzzer.answered() * 5, fuzzer.escapes()) << fuzzer.answered() << " of " << fuzzer.escapes();
  fuzzer.tearDown();
}
