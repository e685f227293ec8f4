// Texturing and fog of the software draw-pixels pass, at the raster
// position (see pixel_fragment.h).
#include "pixel_fragment.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fog.h"
#include "dsm_selection_flags.h"
#include "texel_formats.h"
#include "kdsm_pixels.h"
#include "ogl_colour_index.h"
#include "ogl_context.h"
#include "texmem.h"

namespace {

constexpr uint32_t kTextureBits = REMF_TEXTURE_1D | REMF_TEXTURE_2D | REMF_TEXTURE_3D;
constexpr uint32_t kIndexFog = 0x8000000; // pixelPathFlags: the device module asks the pass to fog
constexpr uint32_t kLargestEntryBytes = 16;

bool readClientBytes(uintptr_t address, void *out, uint64_t bytes) {
  HANDLE h = vtKdsm_secureRange(address, bytes, ENG_SECURE_READ);
  const bool ok = h && EngSecureRead(h, reinterpret_cast<const void *>(address), out, ULONG(bytes));
  vtKdsm_release(h);
  return ok;
}
template <typename T> bool readOglField(uintptr_t ogl, size_t offset, T *out) {
  return ogl && readClientBytes(ogl + offset, out, sizeof(T));
}

void *poolCopy(uint64_t bytes) { return EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), DRV_POOL_TAG); }

uint32_t targetOf(uint32_t remf) {
  return remf & REMF_TEXTURE_1D ? OGL_TARGET_1D : remf & REMF_TEXTURE_2D ? OGL_TARGET_2D : OGL_TARGET_3D;
}

// The framed level-0 bytes the sampler addresses (rows of width + 2 texels;
// 3 rows for a 1-D level, height + 2 otherwise; depth + 2 slices for 3-D),
// or 0 for a level it cannot sample or the pass does not copy.
uint64_t framedLevelBytes(const OglTextureLevel &l, uint32_t target) {
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(l.texelFormat & 0xF);
  const uint32_t w = l.width, h = target == OGL_TARGET_1D ? 1 : l.height, d = target == OGL_TARGET_3D ? l.depth : 1;
  if (!info || !info->bytes || w == 0 || h == 0 || d == 0 || w > KDSM_PASS_TEXTURE_MAX_SIDE ||
      h > KDSM_PASS_TEXTURE_MAX_SIDE || d > KDSM_PASS_TEXTURE_MAX_SIDE)
    return 0;
  uint64_t texels = (uint64_t(w) + 2) * (uint64_t(h) + 2);
  if (target == OGL_TARGET_3D)
    texels *= uint64_t(d) + 2;
  const uint64_t bytes = texels * info->bytes;
  return bytes <= KDSM_PASS_TEXTURE_MAX_BYTES ? bytes : 0;
}

// Whether the manager's object holds the same level 0 the client describes.
bool sameLevelZero(const KdsmTextureObject &o, const OglTextureLevel &l, uint32_t target, uint64_t bytes) {
  if (!o.kernelCopy || o.frame != 1 || o.dimension != target + 1 || o.width != l.width)
    return false;
  if (target != OGL_TARGET_1D && o.height != l.height)
    return false;
  if (target == OGL_TARGET_3D && o.depth != l.depth)
    return false;
  const uint64_t levelZero = vtKdsm_levelOffset(&o, 1) * o.bytesPerTexel;
  return levelZero == bytes && vtKdsm_texelCount(&o) * o.bytesPerTexel >= bytes;
}

// The colour table the sampler looks texels up in, its entries copied.
void copyColorTable(uintptr_t ogl, KdsmPixelFragment &f) {
  uintptr_t address = 0;
  if (!readOglField(ogl, offsetof(OglContext, currentColorTable), &address) || !address ||
      !readClientBytes(address, &f.table, sizeof f.table))
    return;
  const uintptr_t entries = reinterpret_cast<uintptr_t>(f.table.storage);
  f.table.storage = nullptr;
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(f.table.formatWords[DSM_COLOR_TABLE_FORMAT_WORD]);
  uint32_t entryBytes = f.table.formatWords[DSM_COLOR_TABLE_ENTRY_BYTES_WORD];
  if (!entryBytes && info)
    entryBytes = info->bytes;
  if (!info || !entries || f.table.entryCount == 0 || f.table.entryCount > KDSM_PASS_COLOR_TABLE_MAX ||
      entryBytes == 0 || entryBytes > kLargestEntryBytes) {
    f.table.entryCount = 0;
    return;
  }
  const uint64_t bytes = uint64_t(f.table.entryCount) * entryBytes;
  f.tableEntries = poolCopy(bytes);
  if (f.tableEntries && readClientBytes(entries, f.tableEntries, bytes))
    f.table.storage = f.tableEntries;
  else
    f.table.entryCount = 0;
}

// The texel of the raster position's coordinates, with q = 1.
void lookUp(uint32_t target, const float coords[4], KdsmPixelFragment &f) {
  float tc[DSM_TC_ELEMENTS] = {};
  tc[DSM_TC_S] = coords[0];
  tc[DSM_TC_T] = coords[1];
  tc[DSM_TC_R] = coords[2];
  tc[DSM_TC_Q] = 1.0f;
  DsmTextureSpan span{};
  span.texCoords = tc;
  span.count = 1;
  span.flags = DSM_TEXTURE_SPAN_FROM_IMAGE;
  span.texels = &f.texel;
  if (target == OGL_TARGET_1D)
    vtCorvanDSM_lookupTexel1D(&f.sampler, &span);
  else if (target == OGL_TARGET_2D)
    vtCorvanDSM_lookupTexel2D(&f.sampler, &span);
  else
    vtCorvanDSM_lookupTexel3D(&f.sampler, &span);
}

// The texel of the raster position, from the bound texture of the enabled
// dimension.
bool prepareTexture(const KdsmFragmentInput &in, KdsmPixelFragment &f) {
  const uintptr_t ogl = in.oglContext;
  const uint32_t target = targetOf(in.remf);
  uintptr_t bound = 0;
  float coords[4];
  if (!readOglField(ogl, offsetof(OglContext, boundTextures) + target * sizeof(void *), &bound) || !bound ||
      !readOglField(ogl, offsetof(OglContext, current.currentRasterTextureCoords), &coords))
    return false;
  // The sampler's state comes from a kernel context holding only what it
  // reads; the object keeps level 0 alone and no client pointer.
  f.object = static_cast<OglTextureObject *>(poolCopy(sizeof(OglTextureObject)));
  auto *state = static_cast<OglContext *>(poolCopy(sizeof(OglContext)));
  const bool read =
      f.object && state && readClientBytes(bound, f.object, sizeof(OglTextureObject)) &&
      readOglField(ogl, offsetof(OglContext, texture.textureParams) + target * sizeof(OglTextureParams), &f.params) &&
      readOglField(ogl, offsetof(OglContext, texture.textureEnvMode), &state->texture.textureEnvMode) &&
      readOglField(ogl, offsetof(OglContext, texture.textureEnvColor), &state->texture.textureEnvColor);
  KdsmLevelZero texels{};
  if (read) {
    copyColorTable(ogl, f);
    OglTextureObject &object = *f.object;
    const OglTextureLevel level0 = object.levels[0];
    texels = vtKdsm_beginLevelZero(object, target, framedLevelBytes(level0, target));
    object.next = nullptr;
    object.link = nullptr;
    object.pendingImages = nullptr;
    object.target = target;
    object.levelCount = 1;
    std::memset(object.levels, 0, sizeof object.levels);
    object.levels[0] = level0;
    object.levels[0].data = const_cast<void *>(texels.texels);
  }
  if (texels.texels) {
    state->texture.textureParams[target] = f.params;
    state->boundTextures[target] = f.object;
    state->currentColorTable = f.table.storage ? &f.table : nullptr;
    vtCorvanDSM_prepareSampler(&f.sampler, state, target, in.colourMax, in.colourMax[3]);
    f.sampler.params = &f.params; // not the context's copy, which goes now
    lookUp(target, coords, f);
    // The texel is all the pass needs of the level: the environment reads
    // only the object's texel format.
    f.object->levels[0].data = nullptr;
  }
  const bool sampled = texels.texels != nullptr;
  vtKdsm_endLevelZero(texels);
  EngFreeMem(state);
  return sampled;
}

// The fog factor and terms of the raster position's fog value.
bool prepareFog(const KdsmClientContext &client, const KdsmFragmentInput &in, KdsmPixelFragment &f) {
  uint32_t mode = 0;
  float colour[3];
  double value = 0.0;
  if (!vtKdsm_readField(client, KDSM_FIELD(fragment.fogMode), &mode) ||
      !vtKdsm_readField(client, KDSM_FIELD(fragment.fogColour), &colour) ||
      !vtKdsm_readField(client, KDSM_FIELD(span.attributes) + DSM_ATTR_FOG * sizeof(double), &value))
    return false;
  f.fogContext = static_cast<DsmPrivateContext *>(poolCopy(sizeof(DsmPrivateContext)));
  if (!f.fogContext)
    return false;
  DsmPrivateContext &c = *f.fogContext;
  c.rmmf = in.rmmf;
  c.fragment.fogMode = mode;
  std::memcpy(c.fragment.fogColour, colour, sizeof colour);
  std::memcpy(c.fragment.colourMax, in.colourMax, sizeof c.fragment.colourMax);
  DsmSpanContext span{};
  span.attributes[DSM_ATTR_FOG] = std::isnan(value) ? 0.0 : std::clamp(value, -KDSM_PASS_FOG_LIMIT, KDSM_PASS_FOG_LIMIT);
  vtCorvanDSM_computeFog(&c, &span);
  f.fogFactor = span.fogFactor;
  std::memcpy(f.fogTerm, span.fogTerm, sizeof f.fogTerm);
  return true;
}

} // namespace

KdsmLevelZero vtKdsm_beginLevelZero(const OglTextureObject &object, uint32_t target, uint64_t bytes) {
  KdsmLevelZero level{};
  const OglTextureLevel &level0 = object.levels[0];
  if (!bytes || bytes > KDSM_PASS_TEXTURE_MAX_BYTES)
    return level;
  if (object.deviceTexture != -1) {
    vtKdsm_textureTablesLock();
    const KdsmTextureObject *held =
        vtKdsm_findTextureObject(EngGetCurrentProcessId(), uint32_t(object.deviceTexture));
    if (held && sameLevelZero(*held, level0, target, bytes)) {
      level.texels = held->kernelCopy;
      level.tablesLocked = true;
      return level;
    }
    vtKdsm_textureTablesUnlock();
  }
  const uintptr_t address = reinterpret_cast<uintptr_t>(level0.data);
  level.secured = vtKdsm_secureRange(address, bytes, ENG_SECURE_READ);
  level.texels = level.secured ? EngSecurePointer(level.secured, level0.data, ULONG(bytes), ENG_SECURE_READ) : nullptr;
  if (!level.texels)
    vtKdsm_release(level.secured);
  return level;
}

void vtKdsm_endLevelZero(KdsmLevelZero &level) {
  if (level.tablesLocked)
    vtKdsm_textureTablesUnlock();
  vtKdsm_release(level.secured);
  level = KdsmLevelZero{};
}

void vtKdsm_preparePixelFragment(const KdsmClientContext &client, const KdsmFragmentInput &in,
                                 KdsmPixelFragment &f) {
  f = KdsmPixelFragment{};
  f.texel = TexelRgba{0.0f, 0.0f, 0.0f, 1.0f};
  // A stencil image is neither textured nor fogged.
  if (in.sourceFormat == GL_STENCIL_INDEX)
    return;
  if ((in.bfdFront & BFD_NO_HW_TEXTURE) && (in.remf & kTextureBits))
    f.texturing = prepareTexture(in, f);
  // Only colour-index drawing is fogged here; the drawing engine behind the
  // pixel port fogs RGBA pixels with the factor the device module sent it.
  if ((in.remf & REMF_FOG) && (in.pathFlags & kIndexFog))
    f.fog = prepareFog(client, in, f);
}

void vtKdsm_applyPixelFragment(KdsmPixelFragment &f, DsmSpanContext &span) {
  if (f.texturing) {
    DsmTextureSpan t{};
    t.count = 1;
    t.flags = DSM_TEXTURE_SPAN_FROM_IMAGE;
    t.texels = &f.texel;
    std::memcpy(t.color, span.color, sizeof t.color);
    vtCorvanDSM_textureEnvironment(&f.sampler, &t);
    std::memcpy(span.color, t.color, sizeof t.color);
  }
  if (f.fog) {
    span.fogFactor = f.fogFactor;
    std::memcpy(span.fogTerm, f.fogTerm, sizeof f.fogTerm);
    vtCorvanDSM_applyFog(f.fogContext, &span);
    // A fogged index beyond the buffer's bits keeps its low bits, as every
    // index the pass stores does (fog is not capped at the largest index).
    const uint32_t largest = uint32_t(std::clamp(f.fogContext->fragment.colourMax[0], 0.0f, 4294967040.0f));
    span.color[0] = float(uint32_t(oglNearestIndex(span.color[0])) & largest);
  }
}

void vtKdsm_releasePixelFragment(KdsmPixelFragment &f) {
  EngFreeMem(f.object);
  EngFreeMem(f.tableEntries);
  EngFreeMem(f.fogContext);
  f = KdsmPixelFragment{};
}
