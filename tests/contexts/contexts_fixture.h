// The fixture of the context tests: the runtime's callbacks, the scripted
// kernel route naming the recording device module, windows with a pixel
// format, and contexts that are released and deleted afterwards.
#pragma once

#include "contexts/kernel_script.h"
#include "doubles/icd/runtime_double.h"
#include "doubles/recdsm/recdsm.h"
#include "glob/glob_module_table.h"
#include "glob_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace contexts_test {

// The recording module's control, loaded through the client driver's
// loader directory.
RecDsmControl *recdsm();
void resetRecdsm(const RecDsmSettings &settings = recdsmDefaultSettings());

// The calls the module logged from index first on, and those of one slot.
std::vector<RecDsmCall> loggedCalls(uint32_t first = 0);
std::vector<RecDsmCall> loggedCallsOf(int slot, uint32_t first = 0);

// The slots and first argument of calls, in order.
std::vector<std::pair<int, uint64_t>> slotsAndKinds(const std::vector<RecDsmCall> &calls);
// The re-send of make-current: every device state group with its "all" kind.
inline const std::vector<std::pair<int, uint64_t>> kResend = {{154, 18}, {155, 23}, {156, 4},
                                                               {157, 4},  {158, 5},  {159, 0x1DFF}};

// The thread's current value, the binding count, the shortcut flag and the
// nine exported pointers.
struct ShortcutState {
  void *current;
  uint32_t boundCount;
  uint8_t singleThreaded;
  void *exported[9];
  bool operator==(const ShortcutState &) const = default;
};
ShortcutState shortcutState();
void PrintTo(const ShortcutState &state, std::ostream *out);

// The device-module rows 1-4 empty for the life of the object; the rows as
// they were come back afterwards and name blocks made meanwhile are freed.
class FreshModuleRows {
 public:
  FreshModuleRows();
  ~FreshModuleRows();

 private:
  GlobModuleRow saved_[GLOB_MODULE_ROWS];
};

class ContextsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new visible window of this size with the script's pixel format, and its
  // device context.
  HDC windowDc(int width, int height);
  // DrvCreateContext(dc), deleted at teardown unless the test deleted it.
  GlobContextRecord *create(HDC dc);
  // DrvSetContext with the runtime double's publish callback.
  const OcmProcTable *bind(GlobContextRecord *record, HDC dc);
  void forget(GlobContextRecord *record); // the test deleted it

  HDC dc = nullptr; // a 640 x 480 window
  std::vector<HWND> windows;
  std::vector<GlobContextRecord *> contexts;
};

} // namespace contexts_test
