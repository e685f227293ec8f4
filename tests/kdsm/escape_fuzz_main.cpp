// libFuzzer entry of the escape fuzzer (built with LARK_FUZZ=ON and clang).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "escape_fuzz.h"

static KdsmEscapeFuzzer fuzzer;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string error;
  if (!fuzzer.setUp(&error)) {
    std::fprintf(stderr, "escape fuzzer set-up failed: %s\n", error.c_str());
    std::abort();
  }
  // libFuzzer owns main and ends by exiting, so the tear-down hangs on exit; fuzzer is static and
  // needs no capture.
  std::atexit([] { fuzzer.tearDown(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string failure;
  if (!fuzzer.run(data, size, &failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    // abort() makes libFuzzer report a crash and save the input.
    std::abort();
  }
  return 0;
}
