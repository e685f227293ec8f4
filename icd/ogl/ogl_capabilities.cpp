// glEnable, glDisable and glIsEnabled through one capability table, the
// client-array switches, the hints and the list base.
#include "ogl/ogl_capabilities.h"

#include "glob/glob_drawable.h"
#include "ocm_context.h"
#include "ogl/ogl_call.h"
#include "ogl/ogl_deferred_save.h"
#include "pcm_services.h"

#include <GL/glext.h>
#include <array>

namespace {

using R = OglCapReceiver;

// The terms follow the row groups of buildCapabilities in order and add up to 70. A new row needs
// its term here.
constexpr uint32_t kCapabilityCount = 6 + 8 + 1 + 9 + 9 + 1 + 2 + 6 + 4 + 3 + 4 + 16 + 1;

// Evaluated at compile time. Each row ties a GL value to one bit of enableWords and to the
// receiver of its changes. The loops rely on GL values, bits and, where i is added to the
// argument, state ids that run consecutively.
constexpr std::array<OglCapability, kCapabilityCount> buildCapabilities() {
  std::array<OglCapability, kCapabilityCount> t{};
  uint32_t n = 0;
  auto row = [&](GLenum cap, int word, int bit, R receiver, uint32_t arg) {
    t[n++] = OglCapability{cap, uint8_t(word), uint8_t(bit), receiver, arg};
  };
  for (int i = 0; i < 6; ++i) row(GL_VERTEX_ARRAY + i, 0, i, R::ClientArray, 0);
  for (int i = 0; i < 8; ++i) row(GL_LIGHT0 + i, 1, i, R::Pipeline, PCM_STATE_LIGHT0_ENABLE + i);
  row(GL_SCISSOR_TEST, 2, 0, R::Fragment, 20);
  // The nine one-dimensional maps take bits 1 to 9 of word 2 and the two-dimensional ones bits 10
  // to 18, which leaves bit 19 for GL_AUTO_NORMAL.
  for (int i = 0; i < 9; ++i) row(GL_MAP1_COLOR_4 + i, 2, 1 + i, R::Unnotified, 0);
  for (int i = 0; i < 9; ++i) row(GL_MAP2_COLOR_4 + i, 2, 10 + i, R::Unnotified, 0);
  row(GL_AUTO_NORMAL, 2, 19, R::Unnotified, 0);
  row(GL_NORMALIZE, 3, 0, R::Pipeline, PCM_STATE_NORMALIZE_ENABLE);
  row(GL_RESCALE_NORMAL_EXT, 3, 1, R::Pipeline, PCM_STATE_RESCALE_NORMAL_ENABLE);
  // All six planes send the same state id, so the notice does not tell which plane changed.
  for (int i = 0; i < 6; ++i) row(GL_CLIP_PLANE0 + i, 3, 2 + i, R::Pipeline, PCM_STATE_CLIP_PLANE_ENABLES);
  row(GL_FOG, 3, 8, R::Pipeline, PCM_STATE_FOG_ENABLE);
  row(GL_COLOR_MATERIAL, 3, 9, R::ColorMaterial, PCM_STATE_COLOR_MATERIAL_ENABLE);
  row(GL_LIGHTING, 3, 10, R::Pipeline, PCM_STATE_LIGHTING_ENABLE);
  row(GL_CULL_FACE, 3, 11, R::Pipeline, PCM_STATE_CULL_FACE_ENABLE);
  row(GL_TEXTURE_1D, 3, 12, R::Texture, PCM_STATE_TEXTURE_1D_ENABLE);
  row(GL_TEXTURE_2D, 3, 13, R::Texture, PCM_STATE_TEXTURE_1D_ENABLE + 1);
  row(GL_TEXTURE_3D_EXT, 3, 14, R::Texture, PCM_STATE_TEXTURE_1D_ENABLE + 2);
  for (int i = 0; i < 4; ++i) row(GL_TEXTURE_GEN_S + i, 3, 15 + i, R::Pipeline, PCM_STATE_TEXTURE_GEN_S_ENABLE + i);
  row(GL_POINT_SMOOTH, 4, 0, R::Raster, 1);
  row(GL_LINE_SMOOTH, 4, 1, R::Raster, 0);
  row(GL_LINE_STIPPLE, 4, 2, R::Raster, 5);
  row(GL_POLYGON_SMOOTH, 4, 3, R::Raster, 2);
  row(GL_POLYGON_STIPPLE, 4, 4, R::Raster, 13);
  row(GL_POLYGON_OFFSET_POINT, 4, 5, R::Raster, 11);
  row(GL_POLYGON_OFFSET_LINE, 4, 6, R::Raster, 10);
  row(GL_POLYGON_OFFSET_FILL, 4, 7, R::Raster, 9);
  row(GL_ALPHA_TEST, 4, 8, R::Fragment, 1);
  row(GL_BLEND, 4, 9, R::Fragment, 3);
  row(GL_INDEX_LOGIC_OP, 4, 10, R::Fragment, 6);
  row(GL_COLOR_LOGIC_OP, 4, 11, R::Fragment, 5);
  row(GL_DITHER, 4, 12, R::Fragment, 11);
  row(GL_DEPTH_TEST, 4, 13, R::DepthBuffer, 8);
  row(GL_STENCIL_TEST, 4, 14, R::StencilBuffer, 18);
  row(OGL_CAP_OCCLUSION_TEST, 4, 15, R::Fragment, 22);
  // Shares word 4, bit 15 with the row before it, so a switch through either value is seen through
  // both.
  row(OGL_CAP_OCCLUSION_TEST_ALIAS, 4, 15, R::Fragment, 22);
  // A wrong count reaches the throw, which a constant expression may not evaluate, so a mismatch
  // stops the build instead of leaving zeroed rows that would match a cap of 0.
  return n == kCapabilityCount ? t : throw "every row of the table is filled";
}

constexpr std::array<OglCapability, kCapabilityCount> kCapabilities = buildCapabilities();

// The depth and stencil tests: the buffer the test needs, and whether the
// framebuffer has bits of it.
struct TestBuffer {
  uint32_t pendingBit;
  uint32_t readyWhich; // ancillaryBufferReady argument
  // A pointer to member, because the depth and stencil bits are read from whichever context is
  // current.
  uint32_t OglContext::*bits;
};
constexpr TestBuffer kDepthBuffer{0x10, 1, &OglContext::depthBits};
constexpr TestBuffer kStencilBuffer{0x20, 2, &OglContext::stencilBits};

// Creates the test's buffer when it is still pending; false when that fails
// (GL_OUT_OF_MEMORY recorded, the buffer still pending).
bool readyTestBuffer(GlobContextRecord *record, const TestBuffer &buffer) {
  // No pending bit means there is nothing to create, which counts as ready. A missing
  // DiPublicContext counts as a failed allocation.
  OcmContext *ocm = record->ocmContext;
  if (!ocm || !(ocm->pendingBuffers & buffer.pendingBit)) return true;
  DiPublicContext *di = record->diPublicContext;
  if (!di || vtGlob_allocDrawableBuffers(0, buffer.pendingBit, &di->colorDescription, &di->ancillaryDescription) !=
                 0) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return false;
  }
  // Cleared only after the allocation succeeded, so a failed attempt is repeated the next time the
  // test is enabled.
  ocm->pendingBuffers &= ~buffer.pendingBit;
  vtOgl_callDevice(record, &DsmPublicContext::ancillaryBufferReady, buffer.readyWhich);
  return true;
}

// The common path of glEnable, glDisable and the attribute stack. It makes no deferred save,
// because glPushAttrib copies the enable words at once.
void setCapability(GLenum cap, bool on) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  const OglCapability *row = vtOgl_findCapability(cap);
  if (!row) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  // The client-array entries do their own glBegin test, so these rows are tested even when they
  // come through vtOgl_enable.
  if (row->receiver == R::ClientArray) {
    if (on) vtOcm_glEnableClientState(cap);
    else vtOcm_glDisableClientState(cap);
    return;
  }
  OglContext *ogl = record->oglContext;
  uint32_t &word = ogl->enableWords[row->word];
  const uint32_t mask = 1u << row->bit;
  if (row->receiver == R::Unnotified) {
    word = on ? (word | mask) : (word & ~mask);
    return;
  }
  // An unchanged flag ends here, so repeated calls neither notify a receiver nor try to create a
  // buffer.
  if (bool(word & mask) == on) return;
  const bool bufferTest = row->receiver == R::DepthBuffer || row->receiver == R::StencilBuffer;
  // Every row but the depth test picks the stencil entry here. It is used only for the two buffer
  // tests.
  const TestBuffer &buffer = row->receiver == R::DepthBuffer ? kDepthBuffer : kStencilBuffer;
  // On failure the flag stays off, so the test is never on while its buffer is still pending.
  if (bufferTest && on && !readyTestBuffer(record, buffer)) return;
  // Written before the receivers are told, since vtOgl_updateCurrentTexture reads the enable words
  // to choose the texture. GL_FOG, for example, is mask 0x100 of word 3.
  word = on ? (word | mask) : (word & ~mask);
  switch (row->receiver) {
  case R::Pipeline: vtPcm_stateChanged(row->arg); break;
  case R::Texture:
    // With GL_TEXTURE_3D_EXT on, enabling GL_TEXTURE_2D leaves the 3-D object in use, so the
    // choice is made again from all the flags and not from cap.
    vtOgl_updateCurrentTexture();
    vtPcm_stateChanged(row->arg);
    break;
  case R::ColorMaterial: vtPcm_colorMaterialChanged(row->arg); break;
  case R::Raster: vtOgl_callDevice(record, &DsmPublicContext::rasterStateChanged, row->arg); break;
  case R::Fragment: vtOgl_callDevice(record, &DsmPublicContext::fragmentStateChanged, row->arg); break;
  // The flag is already stored, so glIsEnabled reports the test as on even without such a buffer.
  // Turning it off always notifies.
  case R::DepthBuffer:
  case R::StencilBuffer:
    // Enabling a test of a buffer the framebuffer lacks is silent.
    if (!on || ogl->*buffer.bits != 0)
      vtOgl_callDevice(record, &DsmPublicContext::fragmentStateChanged, row->arg);
    break;
  default: break;
  }
}

void setClientState(GLenum array, bool on) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // The six array values are consecutive, so the range test covers them all and the subtraction
  // below gives bits 0 to 5. GL_EDGE_FLAG_ARRAY becomes mask 0x20.
  if (array < GL_VERTEX_ARRAY || array > GL_EDGE_FLAG_ARRAY) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  OglContext *ogl = record->oglContext;
  uint32_t &word = ogl->enableWords[OGL_ENABLE_WORD_CLIENT];
  const uint32_t mask = 1u << (array - GL_VERTEX_ARRAY);
  word = on ? (word | mask) : (word & ~mask);
  // Unlike setCapability, this notifies even when the flag was already as asked.
  vtPcm_stateChanged(PCM_STATE_CLIENT_ARRAY_ENABLES);
  // Any accepted switch ends the interleaved state, even one that changes no flag.
  ogl->vertexArrays.interleavedActive = 0;
}

// The hint word of a target, or null.
uint32_t *hintOf(OglContext *ogl, GLenum target) {
  OglHintAttrib &h = ogl->hint;
  switch (target) {
  case GL_PERSPECTIVE_CORRECTION_HINT: return &h.perspectiveCorrectionHint;
  case GL_POINT_SMOOTH_HINT: return &h.pointSmoothHint;
  case GL_LINE_SMOOTH_HINT: return &h.lineSmoothHint;
  case GL_POLYGON_SMOOTH_HINT: return &h.polygonSmoothHint;
  case GL_FOG_HINT: return &h.fogHint;
  case OGL_GENERATE_MIPMAP_HINT: return &h.generateMipmapHint;
  default: return nullptr;
  }
}

} // namespace

// The extern declarations in the header give these two constants external linkage, which a const
// at namespace scope would otherwise lack.
const OglCapability *const vtOgl_capabilities = kCapabilities.data();
const uint32_t vtOgl_capabilityCount = kCapabilityCount;

const OglCapability *vtOgl_findCapability(GLenum cap) {
  for (const OglCapability &row : kCapabilities)
    if (row.cap == cap) return &row;
  return nullptr;
}

void vtOgl_enable(GLenum cap) { setCapability(cap, true); }
void vtOgl_disable(GLenum cap) { setCapability(cap, false); }

void vtOcm_glEnable(GLenum cap) {
  if (vtOgl_recordOutsideBegin()) vtOgl_enable(cap);
}

void vtOcm_glDisable(GLenum cap) {
  if (vtOgl_recordOutsideBegin()) vtOgl_disable(cap);
}

// Reads only the stored flag, client arrays included, and asks neither the pipeline nor the
// device.
GLboolean vtOcm_glIsEnabled(GLenum cap) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return GL_FALSE;
  const OglCapability *row = vtOgl_findCapability(cap);
  if (!row) {
    vtOgl_setError(GL_INVALID_ENUM);
    return GL_FALSE;
  }
  return (record->oglContext->enableWords[row->word] >> row->bit) & 1 ? GL_TRUE : GL_FALSE;
}

void vtOcm_glEnableClientState(GLenum array) { setClientState(array, true); }
void vtOcm_glDisableClientState(GLenum array) { setClientState(array, false); }

void vtOgl_setHint(GLenum target, GLenum mode) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  uint32_t *hint = hintOf(record->oglContext, target);
  // An unknown target is dropped without an error, and an equal mode without a device call.
  if (!hint || *hint == mode) return;
  *hint = mode;
  switch (target) {
  case GL_PERSPECTIVE_CORRECTION_HINT: vtOgl_callDevice(record, &DsmPublicContext::validateTextureUnit, 0x100u); break;
  case GL_POINT_SMOOTH_HINT: vtOgl_callDevice(record, &DsmPublicContext::rasterStateChanged, 15u); break;
  case GL_LINE_SMOOTH_HINT: vtOgl_callDevice(record, &DsmPublicContext::rasterStateChanged, 14u); break;
  case GL_POLYGON_SMOOTH_HINT: vtOgl_callDevice(record, &DsmPublicContext::rasterStateChanged, 16u); break;
  case GL_FOG_HINT: vtOgl_callDevice(record, &DsmPublicContext::fragmentStateChanged, 21u); break;
  // Only OGL_GENERATE_MIPMAP_HINT gets here, because hintOf has already turned away unknown
  // targets.
  default: vtOgl_callDevice(record, &DsmPublicContext::validateTextureUnit, 0x800u); break;
  }
}

void vtOcm_glHint(GLenum target, GLenum mode) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return;
  // The three hint modes are consecutive, GL_FASTEST lying between the two bounds.
  if (mode < GL_DONT_CARE || mode > GL_NICEST) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  // The hints pending from a glPushAttrib must be saved before vtOgl_setHint overwrites them. The
  // setter itself does not save, as glPopAttrib restores through it.
  if (vtOgl_savePending(GL_HINT_BIT)) vtOgl_saveHintGroup();
  if (!hintOf(record->oglContext, target)) {
    vtOgl_setError(GL_INVALID_ENUM);
    return;
  }
  vtOgl_setHint(target, mode);
}

// Needs no deferred save, since glPushAttrib copies the list base at once, and notifies nobody.
void vtOgl_setListBase(GLuint base) {
  if (OglContext *ogl = vtOgl_currentState()) ogl->listBase = base;
}

void vtOcm_glListBase(GLuint base) {
  if (vtOgl_recordOutsideBegin()) vtOgl_setListBase(base);
}
