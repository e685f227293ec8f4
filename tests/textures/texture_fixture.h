// A current context for the texture entries: an initialised OglContext, its
// DiPublicContext and PcmContext, a DsmPublicContext whose slots record
// (texture slots from the texture device double), and a display-list context
// whose compilation the tests open and close by hand.
#pragma once

#include "di_public_context.h"
#include "dlm_services.h"
#include "doubles/icd/test_context.h"
#include "doubles/state/notification_recorder.h"
#include "doubles/textures/texture_device.h"
#include "dsm_public_context.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_textures.h"
#include "pcm_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace textures_test {

using notification_recorder::Notification;
using notification_recorder::pipeline;

enum : int32_t {
  SLOT_TEX_SUB_IMAGE_1D = 109,
  SLOT_COPY_TEX_SUB_IMAGE_1D = 110,
  SLOT_TEX_SUB_IMAGE_2D = 111,
  SLOT_COPY_TEX_SUB_IMAGE_2D = 112,
  SLOT_SET_PRIORITY = 113,
  SLOT_DELETE_HW = 116,
  SLOT_IMAGE_CHANGED = 117,
  SLOT_RESIDENT = 118,
  SLOT_DEFINE_HW = 119,
  SLOT_IMAGE_DEFINED = 120,
  SLOT_COPY_TEX_SUB_IMAGE_3D = 122,
  SLOT_GET_TEX_IMAGE_2D = 124,
  SLOT_FITS_PROXY = 132,
};

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The pending GL error, cleared.
  uint32_t takeError();
  // The pipeline notifications since the last call.
  std::vector<Notification> taken();
  void setInsideBegin(bool inside);
  OglTextureObject *bound(uint32_t target) const { return ogl->boundTextures[target]; }
  // Generates one name and binds it to target (GL_TEXTURE_1D / _2D / _3D).
  GLuint newTexture(GLenum target);

  // Display lists: open a compilation in mode, close it into list name,
  // call a list.
  void beginList(GLenum mode = GL_COMPILE);
  void endList(GLuint name);
  void callList(GLuint name);

  std::unique_ptr<TestContext> ctx;
  OglContext *ogl = nullptr;
  DiPublicContext di{};
  DsmPublicContext dsm{};
  PcmContext pcm{};
  DlmContext dlm{};
  bool bound_ = false;
};

// Bytes of a w x h RGBA image whose texel i has the value i + 1 in every
// byte (wrapping), so positions can be told apart.
std::vector<unsigned char> rgbaImage(int w, int h);

} // namespace textures_test
