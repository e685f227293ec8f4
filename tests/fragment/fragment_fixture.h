// A current context for the fragment, raster and pixel entries: an
// initialised OglContext of a chosen pixel format, its DiPublicContext, a
// PcmContext, a DsmPublicContext whose every slot records, and a dispatch
// whose glBegin, glEnd, glVertex2*, glArrayElement and array slots record
// their calls.
#pragma once

#include "di_public_context.h"
#include "doubles/fragment/buffer_alloc_double.h"
#include "doubles/icd/test_context.h"
#include "doubles/state/notification_recorder.h"
#include "dsm_public_context.h"
#include "pcm_services.h"
#include "sum_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fragment_test {

using notification_recorder::device;
using notification_recorder::Notification;
using notification_recorder::pipeline;

// Device slot numbers.
enum : int {
  SLOT_ACCUM = 104,
  SLOT_BITMAP = 105,
  SLOT_COPY_PIXELS = 106,
  SLOT_DRAW_PIXELS = 107,
  SLOT_READ_PIXELS = 108,
  SLOT_STORE_POLYGON_STIPPLE = 133,
  SLOT_FLUSH_COMMAND_PAGE = 148,
  SLOT_FINISH = 149,
  SLOT_RASTER = 154,
  SLOT_FRAGMENT = 155,
  SLOT_PIXEL = 156,
  SLOT_BUFFER_SELECT = 157,
  SLOT_CLEAR_VALUES = 158,
  SLOT_ANCILLARY_BUFFER_READY = 160,
  SLOT_CLEAR = 164,
};

// The pixel format the fixture binds by default: RGBA, double-buffered, 8
// colour-index bits, 24 depth, 4 stencil and 16 accumulation bits.
SumPixelFormat defaultFormat();

// One call that reached the recording dispatch, with its arguments and the
// call depth at that moment.
struct DispatchCall {
  std::string name;
  std::vector<double> args;
  uint32_t callDepth;
  bool operator==(const DispatchCall &) const = default;
};
void PrintTo(const DispatchCall &call, std::ostream *out);
DispatchCall call(std::string name, std::vector<double> args = {}, uint32_t callDepth = 0);

class FragmentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Tears the state down and binds a fresh context of format.
  void bind(const SumPixelFormat &format);
  // The notifications since the last call.
  std::vector<Notification> taken();
  // The dispatch calls since the last call.
  std::vector<DispatchCall> dispatched();
  // The pending GL error, cleared.
  uint32_t takeError();
  void setInsideBegin(bool inside);
  // The bytes of the GL state record, for "nothing changed" checks.
  std::vector<unsigned char> snapshot() const;

  std::unique_ptr<TestContext> ctx;
  OglContext *ogl = nullptr;
  OcmContext *ocm = nullptr;
  DiPublicContext di{};
  DsmPublicContext dsm{};
  PcmContext pcm{};
  bool bound = false;
};

} // namespace fragment_test
