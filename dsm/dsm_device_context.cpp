// The device side of a rendering context.
#include "dsm_device_context.h"

#include "dsm_command_page.h"
#include "dsm_command_stream.h"
#include "dsm_current.h"
#include "dsm_kernel_channel.h"
#include "dsm_pixel_paths.h"
#include "dsm_rasterizer_table.h"
#include "dsm_texture_handle_table.h"
#include "ogl_env.h"
#include "ogl_colour_index.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kTextureChipBit = 0x80000; // of board register 0x922008

// Whether the board has the texture chip: ESC_READ_REGISTER on the context's
// device context, repeated while busy; a failed probe counts as none.
bool probeTextureChip(HDC dc) {
  uint32_t offset = BOARD_REG_BOARD_STATUS;
  uint32_t value = 0;
  int result;
  do {
    result = ExtEscape(dc, ESC_READ_REGISTER, int(sizeof offset), reinterpret_cast<LPCSTR>(&offset),
                       int(sizeof value), reinterpret_cast<LPSTR>(&value));
  } while (uint32_t(result) == OGL_ESCAPE_BUSY);
  // The value starts at 0 and counts only when the escape answers above 0, so an unsupported or
  // failed read cannot report a chip.
  return result > 0 && (value & kTextureChipBit);
}

float wordAsFloat(uint32_t word) { return std::bit_cast<float>(word); }

// A material colour of the snapshot: three words, the alpha from the shadow.
void copyColour(float out[4], const uint32_t *words, float alpha) {
  for (int i = 0; i < 3; ++i) out[i] = wordAsFloat(words[i]);
  out[3] = alpha;
}

// Words 15-28 (front) or 29-42 (back) of the snapshot into one material.
// Colour-material codes of a face's tracked components (as in the face's
// colour-material bits) whose alpha the shadow keeps, with the shadow slot
// of the front face's alpha.
struct TrackedAlpha {
  uint32_t code, slot;
};
enum : uint32_t { TRACK_AMBIENT = 1, TRACK_SPECULAR = 4, TRACK_EMISSION = 8 };
enum : uint32_t { SHADOW_AMBIENT_ALPHA = 0, SHADOW_SPECULAR_ALPHA = 2, SHADOW_EMISSION_ALPHA = 4 };
constexpr TrackedAlpha kTrackedAlphas[] = {{TRACK_AMBIENT, SHADOW_AMBIENT_ALPHA},
                                           {TRACK_SPECULAR, SHADOW_SPECULAR_ALPHA},
                                           {TRACK_EMISSION, SHADOW_EMISSION_ALPHA}};

// Front alphas sit in the even slots and back ones in the odd slots: a tracked back specular goes
// to 2 + 1 = 3. Diffuse is not in the table because its alpha arrives with the snapshot. A
// component that is not tracked keeps the alpha it had.
void latchTrackedMaterialAlphas(DsmPrivateContext *c, float alpha) {
  for (int face = 0; face < 2; ++face) {
    const uint32_t tracked = face == 0 ? c->frontColorMaterialBits : c->backColorMaterialBits;
    for (const TrackedAlpha &t : kTrackedAlphas)
      if (tracked & t.code) c->shadowMaterialAlpha[t.slot + uint32_t(face)] = alpha;
  }
}

// A material takes 14 words: ambient 0-2, diffuse with its alpha 3-6, specular 7-9, emission
// 10-12, shininess 13. That is why the front face starts at word 15 and the back face at 29. The
// colour indexes are not read from the snapshot but handed in by the caller.
void copyMaterial(OglMaterial &material, const uint32_t *words, bool integerShininess, const float alphas[3],
                  const float indexes[3]) {
  copyColour(material.ambient, words, alphas[0]);
  for (int i = 0; i < 4; ++i) material.diffuse[i] = wordAsFloat(words[3 + i]);
  copyColour(material.specular, words + 7, alphas[1]);
  copyColour(material.emission, words + 10, alphas[2]);
  // The same word holds either a signed integer or the bits of a float. The two must not be mixed
  // up: an integer 64 read as float bits would be a value close to zero.
  material.shininess = integerShininess ? float(int32_t(words[13])) : wordAsFloat(words[13]);
  for (int i = 0; i < 3; ++i) material.colorIndexes[i] = indexes[i];
}

} // namespace

int32_t vtCorvanDSM_createDeviceContext(void) {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  DsmPrivateContext *c = vtCorvanDSM_current();
  if (!record || !c || !record->diPublicContext) return -1;
  DiPublicContext *di = record->diPublicContext;

  c->deviceBuffers = 0x3;
  c->deviceFlags = DSM_DEVICE_BASE_FLAGS;
  const bool textureChip = probeTextureChip(di->hdc);
  if (!vtOgl_envTable[OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION].value) {
    c->deviceFlags |= DSM_DEVICE_GEOMETRY_BITS;
    c->deviceBuffers |= 0x30;
  }
  if (textureChip) c->deviceFlags |= DSM_DEVICE_TEXTURE_CHIP;
  // Together with the 0x3 set first, the buffers end as 0x3F with acceleration on and as 0xF when
  // the environment variable disables it.
  c->deviceBuffers |= 0xC;
  c->spanLimit = 8192;
  c->maxDrawableWidth = 1600;
  c->maxDrawableHeight = 1200;
  c->hdc = di->hdc;

  vtCorvanDSM_createKernelContext(c);
  if (!c->kernelContext) return -1;
  // The kernel context already exists here, so this failure has to delete it and zero the field;
  // otherwise the context would go on naming a deleted one.
  if (!vtCorvanDSM_setUpCommandBuffers(c)) {
    vtCorvanDSM_deleteKernelContext(c);
    c->kernelContext = 0;
    return -1;
  }
  c->stateOptions = 0;
  // Comes last, so neither failure return above has pixel paths to tear down.
  vtCorvanDSM_initPixelPaths(c);
  return 0;
}

void vtCorvanDSM_destroyDeviceContext(int32_t count, const uint32_t *handles) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!c) return;
  // Taken by reference so that the member itself becomes null and a later pass cannot free the
  // same buffer twice.
  for (void *&buffer : c->pixelSpanBuffers) {
    if (buffer && di && di->allocServices.freeService) di->allocServices.freeService(buffer, 2);
    buffer = nullptr;
  }
  vtCorvanDSM_deleteKernelContext(c);
  // The kernel context's stream went with it: nothing is left to submit.
  c->cmdWritePtr = c->cmdStart;
  if ((c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) && handles) {
    for (int32_t i = 0; i < count; ++i) {
      // This value is skipped as an entry that has no texture to remove or delete.
      if (handles[i] == 0xFFFFFFFF) continue;
      vtCorvanDSM_removeTextureHandle(handles[i]);
      // Zeroed afresh for each handle, so the fields not set here are 0 and nothing carries over
      // from the previous delete.
      TextureRequest request{};
      request.magic = TEXTURE_REQUEST_MAGIC;
      request.command = 6;
      request.processId = GetCurrentProcessId();
      request.handle = handles[i];
      vtCorvanDSM_textureDelete(c, &request);
    }
  }
  vtCorvanDSM_termPixelPaths(c);
}

void vtCorvanDSM_makeCurrent(void) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  if (!c || !di) return;
  c->accessMode = -1;
  di->flags |= 0x1F00;
  // Taken again from di before the window is attached, since the attach gets only c and the device
  // context may differ from the one at creation.
  c->hdc = di->hdc;
  vtCorvanDSM_attachKernelWindow(c);
}

void vtCorvanDSM_installImmediateTable(void) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  DiPublicContext *di = vtCorvanDSM_currentDi();
  // The service is optional: when the client driver supplies none, the table is not handed over.
  if (c && di && di->contextServices.installDeviceVertexEntries)
    di->contextServices.installDeviceVertexEntries(c->immediateTable);
}

// Takes one snapshot of the board's registers and spreads it over the GL record, the current
// attributes first and then both materials, whose alphas can depend on the current colour. The
// colour or index that the present colour mode does not use comes from the context's shadow.
void vtCorvanDSM_fetchCurrentState(void) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c || !record || !record->oglContext) return;
  OglContext &gl = *record->oglContext;
  KdsmStateSnapshot snapshot{};
  vtCorvanDSM_getStateRegisters(c, &snapshot);
  const uint32_t *w = snapshot.words;

  OglCurrentAttrib &current = gl.current;
  if (c->colourMode == DSM_COLOUR_INDEX) {
    // The index as the board latched it; the overlay option's is its 4 bits.
    const float index = wordAsFloat(w[5]);
    // The emitters send an overlay index as 17 times its 4 bits, for example 5 as 85 (0x55), and
    // the low 4 bits of that give 5 back.
    current.currentIndex = (c->optionWord & DSM_OPTION_SOFT_IMAGE_OVERLAY) ? float(oglStoredIndex(index) & 0xF) : index;
    std::memcpy(current.currentColor, c->shadowColour, sizeof current.currentColor);
  } else {
    for (int i = 0; i < 3; ++i) current.currentColor[i] = wordAsFloat(w[3 + i]);
    // Word 6 is used as the alpha only when bit 0x2 of word 0 is set; otherwise the colour counts
    // as opaque.
    current.currentColor[3] = (w[0] & 0x2) ? wordAsFloat(w[6]) : 1.0f;
    current.currentIndex = c->shadowIndex;
  }
  for (int i = 0; i < 3; ++i) current.currentNormal[i] = wordAsFloat(w[7 + i]);
  for (int i = 0; i < 4; ++i) current.currentTextureCoords[i] = wordAsFloat(w[10 + i]);
  current.edgeFlag = uint8_t(w[14] & 0xFF);

  // The board tracks a colour-material component's red, green and blue but
  // keeps no alpha for ambient, specular or emission: a tracked one has the
  // current colour's, which stays the material's when the tracking ends.
  if (c->colourMode != DSM_COLOUR_INDEX) latchTrackedMaterialAlphas(c, current.currentColor[3]);
  const float *alpha = c->shadowMaterialAlpha; // front/back ambient, specular, emission
  // These arrays copy the alphas, so the latch above must already have run; filled earlier, they
  // would give a tracked component its previous alpha.
  const float frontAlphas[3] = {alpha[0], alpha[2], alpha[4]};
  const float backAlphas[3] = {alpha[1], alpha[3], alpha[5]};
  copyMaterial(gl.lighting.materials[0], w + 15, (w[1] & 0x2) != 0, frontAlphas, c->shadowFrontIndexes);
  copyMaterial(gl.lighting.materials[1], w + 29, (w[2] & 0x2) != 0, backAlphas, c->shadowBackIndexes);
}

// The fetch keeps its snapshot in a local variable, so there is nothing to release here.
void vtCorvanDSM_releaseCurrentState(void) {}
void vtCorvanDSM_reserved146(void) {}
void vtCorvanDSM_reserved163(void) {}
void vtCorvanDSM_setWindowRectangles(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t *, int32_t, int32_t *,
                                     int32_t, int32_t *) {}

void vtCorvanDSM_getOcclusionResult(uint8_t *result) {
  DsmPrivateContext *c = vtCorvanDSM_current();
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!c) return;
  // The board is asked only while the occlusion test is enabled; otherwise the result stored in
  // the context is answered.
  if (record && record->oglContext &&
      (record->oglContext->enableWords[OGL_ENABLE_WORD_FRAGMENT] & OGL_ENABLE_OCCLUSION_TEST))
    c->occlusionResult = vtCorvanDSM_queryOcclusion(c);
  // Only bit 0 is reported. The stored result is then cleared even when the result pointer is
  // null, so a second call with the test disabled gives 0.
  if (result) *result = uint8_t(c->occlusionResult & 1);
  c->occlusionResult = 0;
}

void vtCorvanDSM_debugQuery(uint32_t type, uint32_t size, void *out) {
  if (type == 1) {
    vtCorvanDSM_verifyRasterizerSelection(vtCorvanDSM_current());
    return;
  }
  // The type 2 reply is three 32-bit words, hence the minimum of 12 bytes.
  if (type != 2 || size < 12 || !out) return;
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  if (!record || !record->oglContext) return;
  // The words of the record as far as it reaches.
  constexpr size_t kWords = sizeof(OglContext) / sizeof(uint32_t);
  const auto *bytes = reinterpret_cast<const unsigned char *>(record->oglContext);
  // Goes through memcpy because the record holds floats and other types, which may not be read
  // through a uint32_t pointer.
  const auto word = [bytes](size_t i) {
    uint32_t value;
    std::memcpy(&value, bytes + i * sizeof value, sizeof value);
    return value;
  };
  // Unsigned, so a large sum wraps modulo 2^32, which is well defined.
  uint32_t sum = 0;
  for (size_t i = 0; i < DSM_DEBUG_STATE_WORDS && i < kWords; ++i) sum += word(i);
  // The reply is word 0, the word just past the summed range (index 3950, as the sum covers 0 to
  // 3949) and the sum. A record too short to have that word gives 0 in its place.
  const uint32_t reply[3] = {word(0), DSM_DEBUG_STATE_WORDS < kWords ? word(DSM_DEBUG_STATE_WORDS) : 0, sum};
  std::memcpy(out, reply, sizeof reply);
}

// Without a current context the rectangle is dropped.
void vtCorvanDSM_addSwapHintRect(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (DsmPrivateContext *c = vtCorvanDSM_current()) vtCorvanDSM_addDamageRect(c, x, y, width, height);
}
