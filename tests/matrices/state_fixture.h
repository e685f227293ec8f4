// A current context for the GL state entries: an initialised OglContext
// (RGBA, 8 index bits, 24 depth and 8 stencil bits), its DiPublicContext, a
// PcmContext and a DsmPublicContext whose every slot records; the
// notification log starts empty.
#pragma once

#include "di_public_context.h"
#include "doubles/icd/test_context.h"
#include "doubles/state/notification_recorder.h"
#include "dsm_public_context.h"
#include "pcm_services.h"
#include "sum_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace matrices_test {

using notification_recorder::colorMaterial;
using notification_recorder::device;
using notification_recorder::Notification;
using notification_recorder::pipeline;

// Device slot numbers the setters call.
enum : int {
  SLOT_ARRAY_POINTER_CHANGED = 142,
  SLOT_FLUSH_COMMAND_PAGE = 148,
  SLOT_RASTER = 154,
  SLOT_FRAGMENT = 155,
  SLOT_VALIDATE_TEXTURE_UNIT = 159,
  SLOT_ANCILLARY_BUFFER_READY = 160,
};

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The notifications since the last call (or since set-up).
  std::vector<Notification> taken();
  // The pending GL error, cleared.
  uint32_t takeError();
  void setInsideBegin(bool inside);

  std::unique_ptr<TestContext> ctx;
  OglContext *ogl = nullptr;
  DiPublicContext di{};
  DsmPublicContext dsm{};
  PcmContext pcm{};
  SumPixelFormat format{};
};

} // namespace matrices_test
