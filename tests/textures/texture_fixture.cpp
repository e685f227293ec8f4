/*
 * Builds a complete current context for each test and takes it apart again. SetUp connects the
 * OpenGL state, the recording device slots and the display-list context through the context
 * record, because the entries under test find them there. Calls then leave their traces in the
 * pending error, the notification log and the device double, which the helpers read and clear.
 * List compilation is opened and closed directly on the display-list context.
 */
#include "textures/texture_fixture.h"

#include "alloc_tracker.h"
#include "dlm_list.h"
#include "glob_entry_points.h"
#include "ogl/ogl_state.h"

namespace textures_test {
namespace {

SumPixelFormat rgbaFormat() {
  SumPixelFormat format{};
  format.rgba = 1;
  format.doubleBuffer = 1;
  format.colorBits = 32;
  format.redBits = format.greenBits = format.blueBits = format.alphaBits = 8;
  format.depthBits = 24;
  return format;
}

// The procedure table is ordered by slot, not by API index, so the index is translated first. The
// apiTable filled in SetUp is indexed directly.
template <typename Fn> void put(OcmProcTable &table, int index, Fn fn) {
  table.slot[kOcmApiInfo[index].slot] = reinterpret_cast<OcmProc>(fn);
}

} // namespace

std::vector<unsigned char> rgbaImage(int w, int h) {
  std::vector<unsigned char> bytes(size_t(w) * h * 4);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i / 4 + 1);
  return bytes;
}

void TextureTest::SetUp() {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  ctx = TestContext::make();
  ogl = &ctx->ogl;
  ctx->makeCurrent();
  ASSERT_EQ(vtGlob_initAllocator(), 0);
  const SumPixelFormat format = rgbaFormat();
  ASSERT_EQ(vtOgl_initState(ogl, &ctx->ocm, &format), 0);
  notification_recorder::fillDeviceSlots(&dsm);
  texture_device::reset();
  // Comes after fillDeviceSlots, so that the texture slots end up with the texture double and not
  // the general recorder.
  texture_device::fill(&dsm);
  di.oglContext = ogl;
  ctx->record.diPublicContext = &di;
  ctx->record.dsmPublicContext = &dsm;
  ctx->record.pcmContext = &pcm;
  ASSERT_EQ(vtDlm_initContext(&dlm, nullptr), 0);
  ctx->record.dlmContext = &dlm;
  OcmProcTable &table = ctx->glob.procTable;
  put(table, OCM_IDX_glTexImage1D, &vtOcm_glTexImage1D);
  put(table, OCM_IDX_glTexImage2D, &vtOcm_glTexImage2D);
  put(table, OCM_IDX_glCallList, &vtDlm_glCallList);
  put(table, OCM_IDX_BindDLTexture, &vtOgl_BindDLTexture);
  // What compile-and-execute runs at once.
  ctx->ocm.apiTable.entry[OCM_IDX_glTexImage1D] = reinterpret_cast<OcmProc>(&vtOcm_glTexImage1D);
  ctx->ocm.apiTable.entry[OCM_IDX_glTexImage2D] = reinterpret_cast<OcmProc>(&vtOcm_glTexImage2D);
  notification_recorder::clear();
  // A failed assertion above returns before this line, and TearDown then skips its work on a
  // half-built context.
  bound_ = true;
}

void TextureTest::TearDown() {
  if (!bound_) return;
  ctx->makeCurrent();
  vtDlm_destroyContext(&dlm);
  vtOgl_destroyState(ogl, nullptr, nullptr);
  // Frees every class, so it has to follow the two destroy calls, which still work on their
  // contexts.
  vtGlob_freeClass(ALLOC_CLASS_ALL);
  runtime_double::setCurrentValue(nullptr);
  bound_ = false;
}

uint32_t TextureTest::takeError() {
  const uint32_t error = ogl->pendingError;
  ogl->pendingError = 0;
  return error;
}

std::vector<Notification> TextureTest::taken() {
  std::vector<Notification> out;
  for (const Notification &n : notification_recorder::log())
    if (n.to == notification_recorder::To::Pipeline) out.push_back(n);
  // Clears the whole log, including notifications to other receivers that were not returned.
  notification_recorder::clear();
  return out;
}

// Replaces the whole flags word, so other flags set in di are lost.
void TextureTest::setInsideBegin(bool inside) { di.flags = inside ? DI_FLAG_INSIDE_BEGIN : 0; }

GLuint TextureTest::newTexture(GLenum target) {
  GLuint name = 0;
  vtOcm_glGenTextures(1, &name);
  vtOcm_glBindTexture(target, name);
  return name;
}

void TextureTest::beginList(GLenum mode) {
  if (!dlm.compileVector) dlm.compileVector = CommandVector::create(&dlm);
  dlm.listMode = mode;
  dlm.compiling = 1;
}

void TextureTest::endList(GLuint name) {
  // Textures recorded in the list are finished before the commands are built into it. A null list
  // is still defined when no command was recorded, which makes an empty list; null with commands
  // pending defines nothing.
  vtOgl_finishListTextures();
  DisplayList *list = dlm.compileVector->build(&dlm);
  if (list || dlm.compileVector->count == 0) dlm.lists->define(&ctx->record, list, name);
  dlm.compileVector->reset(&dlm, false);
  dlm.compiling = 0;
}

void TextureTest::callList(GLuint name) { vtDlm_glCallList(name); }

} // namespace textures_test
