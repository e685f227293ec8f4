// Level storage of a texture object: every level framed by one texel on each
// side; the levels that fit level 0 lie one after the other in one pyramid
// block, the others in buffers of their own. Byte counts are 64-bit.
#include "alloc_tracker.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_textures.h"
#include "pcm_services.h"

#include <cstdint>
#include <cstring>

namespace {

// The largest level size the 16-bit size fields and the size rules allow.
constexpr uint64_t kMaxLevelSize = 32768;

uint32_t log2Floor(uint32_t size) {
  uint32_t log = 0;
  while (size > 1) size >>= 1, ++log;
  return log;
}

uint32_t half(uint32_t size) { return (size + 1) / 2; }

struct Dims {
  uint32_t width, height, depth;
};

// The size of level n of a pyramid whose level 0 is d.
Dims levelDims(uint32_t target, Dims d, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    d.width = half(d.width);
    if (target != OGL_TARGET_1D) d.height = half(d.height);
    if (target == OGL_TARGET_3D) d.depth = half(d.depth);
  }
  return d;
}

void *blockOf(const OglTextureObject *object) { return object->levels[0].data; }

void freeOwnBuffer(OglTextureLevel &level) {
  if (!vtOgl_levelOwnsBuffer(level)) return;
  vtGlob_free(level.data, ALLOC_CLASS_PROCESS);
  level.data = nullptr;
  level.layout &= ~OGL_LEVEL_OWNS_BUFFER;
}

void setLayout(OglTextureLevel &level, uint32_t bytesPerTexel, uint32_t border) {
  level.layout = (level.layout & OGL_LEVEL_OWNS_BUFFER) | (bytesPerTexel & OGL_LEVEL_BYTES_PER_TEXEL) |
                 ((border << OGL_LEVEL_BORDER_SHIFT) & OGL_LEVEL_BORDER_MASK);
}

void setSizes(OglTextureLevel &level, Dims d) {
  level.width = uint16_t(d.width);
  level.height = uint16_t(d.height);
  level.depth = uint16_t(d.depth);
  level.widthLog2 = log2Floor(d.width);
  level.heightLog2 = log2Floor(d.height);
  level.depthLog2 = log2Floor(d.depth);
}

uint64_t framedSize(uint32_t target, const OglTextureLevel &level) {
  return vtOgl_textureLevelSize(target, level.width, level.height, level.depth, vtOgl_levelBytesPerTexel(level), 1);
}

// A copy of size bytes of source in a new process-wide buffer; null (with
// GL_OUT_OF_MEMORY) when it cannot be had.
void *copyOf(const void *source, uint64_t size) {
  void *copy = size <= SIZE_MAX ? vtGlob_alloc(size_t(size), ALLOC_CLASS_PROCESS) : nullptr;
  if (!copy) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return nullptr;
  }
  if (source) std::memcpy(copy, source, size_t(size));
  return copy;
}

} // namespace

// A borrower takes private copies of the storage it uses; false when a copy
// cannot be had (the object then borrows on).
bool vtOgl_takePrivateStorage(OglListTextureList *list, OglTextureObject *object) {
  if (!(object->flags & TEXF_BORROWED_STORAGE)) return true;
  // Texels a direct load wrote into texture memory alone (FasterDownload)
  // come back into the shared storage first: the copies must hold them.
  GlobContextRecord *record = vtOgl_currentRecord();
  if ((object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY) && object->deviceTexture != -1 && record)
    vtOgl_callDevice(record, &DsmPublicContext::hwTextureImageChanged, object);
  OglTextureLevel &level0 = object->levels[0];
  uint16_t count = 0;
  const uint64_t size = vtOgl_texturePyramidSize(object->target, level0.width, level0.height, level0.depth, 1,
                                                 vtOgl_levelBytesPerTexel(level0), 0, &count, nullptr);
  const auto *borrowed = static_cast<const unsigned char *>(level0.data);
  unsigned char *block = nullptr;
  if (borrowed && size != 0 && !(block = static_cast<unsigned char *>(copyOf(borrowed, size)))) return false;
  OglTextureLevel levels[OGL_TEXTURE_LEVELS];
  std::memcpy(levels, object->levels, sizeof levels);
  for (int n = 1; n < OGL_TEXTURE_LEVELS; ++n) {
    OglTextureLevel &level = levels[n];
    if (!level.data) continue;
    const auto *data = static_cast<const unsigned char *>(level.data);
    if (vtOgl_levelOwnsBuffer(level)) {
      level.data = copyOf(data, framedSize(object->target, level));
      if (!level.data) {
        for (int k = 1; k < n; ++k)
          if (vtOgl_levelOwnsBuffer(levels[k])) vtGlob_free(levels[k].data, ALLOC_CLASS_PROCESS);
        vtGlob_free(block, ALLOC_CLASS_PROCESS);
        return false;
      }
    } else if (borrowed && data >= borrowed && data < borrowed + size) {
      level.data = block + (data - borrowed);
    } else {
      level.data = nullptr;
    }
  }
  levels[0].data = block;
  levels[0].layout &= ~OGL_LEVEL_OWNS_BUFFER;
  // The hidden object's records are cleared before it is released, so that
  // nothing of its storage is freed through this object.
  const uint32_t hiddenName = object->borrowedName;
  std::memcpy(object->levels, levels, sizeof levels);
  // The private copies hold every texel; no device texture holds newer.
  object->flags &= ~(TEXF_BORROWED_STORAGE | TEXF_IMAGE_IN_TEXTURE_MEMORY);
  const bool hadDeviceTexture = object->deviceTexture != -1;
  object->deviceTexture = -1;
  object->borrowedName = 0xFFFFFFFFu;
  vtOgl_releaseHiddenTexture(list, hiddenName);
  // The device texture was the hidden object's: the texture unit must take
  // this object's own texels from now on, a sub-image's change with them.
  if (hadDeviceTexture) vtPcm_stateChanged(PCM_STATE_TEXTURE_BINDING);
  return true;
}

uint64_t vtOgl_textureLevelSize(uint32_t target, uint32_t width, uint32_t height, uint32_t depth,
                                uint32_t bytesPerTexel, uint32_t frame) {
  const uint64_t rowTexels = uint64_t(width) + 2 * frame;
  if (target == OGL_TARGET_1D) return rowTexels * (1 + 2 * frame) * bytesPerTexel;
  const uint64_t plane = rowTexels * (uint64_t(height) + 2 * frame) * bytesPerTexel;
  return target == OGL_TARGET_3D ? plane * (uint64_t(depth) + 2 * frame) : plane;
}

uint64_t vtOgl_textureLevelOffset(uint32_t target, uint32_t width, uint32_t height, uint32_t depth,
                                  uint32_t bytesPerTexel, uint32_t frame, uint32_t level) {
  uint64_t offset = 0;
  Dims d{width, height, depth};
  for (uint32_t n = 0; n < level; ++n) {
    offset += vtOgl_textureLevelSize(target, d.width, d.height, d.depth, bytesPerTexel, frame);
    d = levelDims(target, d, 1);
  }
  return offset;
}

uint64_t vtOgl_texturePyramidSize(uint32_t target, uint32_t width, uint32_t height, uint32_t depth, uint32_t frame,
                                  uint32_t bytesPerTexel, uint32_t level, uint16_t *levelCount, uint64_t *offset) {
  uint32_t largest = width;
  if (target != OGL_TARGET_1D && height > largest) largest = height;
  if (target == OGL_TARGET_3D && depth > largest) largest = depth;
  const uint32_t count = largest ? log2Floor(largest) + 1 : 0;
  if (levelCount) *levelCount = uint16_t(count);
  uint64_t size = 0;
  Dims d{width, height, depth};
  for (uint32_t n = 0; n < count; ++n) {
    if (n == level && offset) *offset = size;
    size += vtOgl_textureLevelSize(target, d.width, d.height, d.depth, bytesPerTexel, frame);
    d = levelDims(target, d, 1);
  }
  return size;
}

int32_t vtOgl_allocTextureLevel(uint64_t size, uint32_t *, void **data, uint8_t *sharedMemory, uint32_t) {
  *sharedMemory = 0;
  *data = nullptr;
  if (size == 0) return 0;
  // Blocks always come from the heap; the shared-memory threshold of the
  // environment selects nothing here.
  if (size <= SIZE_MAX) *data = vtGlob_alloc(size_t(size), ALLOC_CLASS_PROCESS);
  // A level no image filled yet reads back as zeros, never as old heap bytes.
  if (*data) {
    std::memset(*data, 0, size_t(size));
    return 0;
  }
  vtOgl_setError(GL_OUT_OF_MEMORY);
  return -1;
}

bool vtOgl_levelFitsPyramid(GLenum target, int32_t level, const OglTextureLevel *level0, int32_t width,
                            int32_t height, int32_t depth, int32_t border, uint32_t internalFormat) {
  auto expected = [level](uint32_t size) -> int64_t {
    const uint32_t shifted = level < 32 ? size >> level : 0;
    return shifted ? shifted : 1;
  };
  // Expected sizes stop shrinking at 1, so a level past the last one of
  // level 0's chain would "fit" a place the block does not have.
  uint32_t largest = level0->width;
  if (target != GL_TEXTURE_1D && level0->height > largest) largest = level0->height;
  if (target == OGL_TEXTURE_3D && level0->depth > largest) largest = level0->depth;
  if (level < 0 || level > int32_t(log2Floor(largest)) || largest == 0) return false;
  if (expected(level0->width) != width) return false;
  if ((target == GL_TEXTURE_2D || target == OGL_TEXTURE_3D) && expected(level0->height) != height) return false;
  if (target == OGL_TEXTURE_3D && expected(level0->depth) != depth) return false;
  return uint32_t(border) == vtOgl_levelBorder(*level0) && internalFormat == level0->internalFormat;
}

void vtOgl_markTextureLevel(uint32_t count, void *data) { std::memset(data, 0x81, count); }

void vtOgl_defineTextureLevel(GLenum target, int32_t level, uint32_t internalFormat, int32_t type, int32_t width,
                              int32_t height, int32_t depth, int32_t border) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return;
  OglContext *ogl = record->oglContext;
  const int32_t t = vtOgl_textureTargetIndex(target);
  if (t < 0 || level < 0 || level >= OGL_TEXTURE_LEVELS) return;
  OglTextureObject *object = ogl->boundTextures[t];
  // 1.
  if (t == OGL_TARGET_1D) height = width > 0 ? 1 : 0;
  if (t != OGL_TARGET_3D) depth = 0;
  const Dims dims{uint32_t(width), uint32_t(height), uint32_t(depth)};
  // 2.
  if ((object->flags & TEXF_BORROWED_STORAGE) && !vtOgl_takePrivateStorage(ogl->listTextures, object)) return;
  // 3.
  uint32_t texelFormat = object->levels[level].texelFormat, bytesPerTexel = 0, sizes[4] = {};
  vtOgl_callDevice(record, &DsmPublicContext::chooseTexelFormat, GLenum(internalFormat), GLint(type), &texelFormat,
                   &bytesPerTexel, sizes);
  OglTextureLevel &level0 = object->levels[0];
  // The pixel type may pick the texel size of an unsized format (16 bits
  // from unsigned shorts); one internal format keeps the texels level 0 has,
  // so that levels given from other types still form one pyramid.
  if (level0.data && level0.internalFormat == internalFormat && vtOgl_levelBytesPerTexel(level0) != 0) {
    texelFormat = level0.texelFormat;
    bytesPerTexel = vtOgl_levelBytesPerTexel(level0);
  }
  auto takeLevel0 = [&](Dims d, void *block, uint16_t count) {
    level0.texelFormat = texelFormat;
    level0.internalFormat = internalFormat;
    setLayout(level0, bytesPerTexel, uint32_t(border));
    level0.layout &= ~OGL_LEVEL_OWNS_BUFFER;
    setSizes(level0, d);
    level0.data = block;
    object->levelCount = count;
  };
  // 4. The first image gives level 0 its size; one too large for the size
  // fields cannot be stored.
  if (!level0.data) {
    const uint64_t w0 = uint64_t(dims.width) << level;
    const uint64_t h0 = t == OGL_TARGET_1D ? dims.height : uint64_t(dims.height) << level;
    const uint64_t d0 = t == OGL_TARGET_3D ? uint64_t(dims.depth) << level : 0;
    if (w0 > kMaxLevelSize || h0 > kMaxLevelSize || d0 > kMaxLevelSize) return vtOgl_setError(GL_OUT_OF_MEMORY);
    const Dims d{uint32_t(w0), uint32_t(h0), uint32_t(d0)};
    uint16_t count = 0;
    const uint64_t size = vtOgl_texturePyramidSize(uint32_t(t), d.width, d.height, d.depth, 1, bytesPerTexel, 0,
                                                   &count, nullptr);
    void *block = nullptr;
    uint8_t shared = 0;
    if (vtOgl_allocTextureLevel(size, &object->sharedMemoryHandle, &block, &shared, uint32_t(t)) != 0) return;
    takeLevel0(d, block, count);
    if (level != 0) level0.layout |= OGL_LEVEL_SIZED_ONLY;
  }
  // 5. A level whose texels have another size than level 0's (one internal
  // format can take one or two bytes by the pixel type) would overrun its
  // place in the block: it does not fit either.
  const bool fits = vtOgl_levelFitsPyramid(target, level, &level0, width, height, depth, border, internalFormat) &&
                    bytesPerTexel == vtOgl_levelBytesPerTexel(level0);
  // 6.
  if (object->deviceTexture != -1 && !fits) vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, object);
  uint64_t offset = 0;
  OglTextureLevel &defined = object->levels[level];
  if (level == 0 && !fits) {
    // 8. A new pyramid; the old block stays until the levels that still
    // fit were moved. Nothing changes when the new block cannot be had.
    uint16_t count = 0;
    const uint64_t size = vtOgl_texturePyramidSize(uint32_t(t), dims.width, dims.height, dims.depth, 1,
                                                   bytesPerTexel, 0, &count, nullptr);
    void *block = nullptr;
    uint8_t shared = 0;
    if (vtOgl_allocTextureLevel(size, &object->sharedMemoryHandle, &block, &shared, uint32_t(t)) != 0) return;
    void *const oldBlock = level0.data;
    takeLevel0(dims, block, count);
    for (int n = 1; n < OGL_TEXTURE_LEVELS; ++n) {
      OglTextureLevel &moved = object->levels[n];
      if (!moved.data) continue;
      const uint64_t bytes = framedSize(uint32_t(t), moved);
      if (block && vtOgl_levelBytesPerTexel(moved) == bytesPerTexel &&
          vtOgl_levelFitsPyramid(target, n, &level0, moved.width, moved.height, moved.depth,
                                 int32_t(vtOgl_levelBorder(moved)), moved.internalFormat)) {
        const uint64_t at = vtOgl_textureLevelOffset(uint32_t(t), dims.width, dims.height, dims.depth,
                                                     bytesPerTexel, 1, uint32_t(n));
        std::memcpy(static_cast<unsigned char *>(block) + at, moved.data, size_t(bytes));
        freeOwnBuffer(moved);
        moved.data = static_cast<unsigned char *>(block) + at;
      } else if (!vtOgl_levelOwnsBuffer(moved)) {
        // A level that cannot keep its texels becomes undefined rather than
        // point into the freed block.
        moved.data = copyOf(moved.data, bytes);
        if (moved.data) moved.layout |= OGL_LEVEL_OWNS_BUFFER;
      }
    }
    vtOgl_freeTextureBlock(0, object->sharedMemoryHandle, oldBlock);
  } else if (level > 0) {
    // 9.
    freeOwnBuffer(defined);
    defined.data = nullptr;
    if (fits) {
      vtOgl_texturePyramidSize(uint32_t(t), level0.width, level0.height, level0.depth, 1,
                               vtOgl_levelBytesPerTexel(level0), uint32_t(level), nullptr, &offset);
    } else {
      const uint64_t bytes = vtOgl_textureLevelSize(uint32_t(t), dims.width, dims.height, dims.depth,
                                                    bytesPerTexel, 1);
      if (bytes != 0) {
        defined.data = copyOf(nullptr, bytes);
        if (!defined.data) return;
        defined.layout |= OGL_LEVEL_OWNS_BUFFER;
      }
    }
  }
  // 10.
  defined.texelFormat = texelFormat;
  defined.internalFormat = internalFormat;
  setLayout(defined, bytesPerTexel, uint32_t(border));
  setSizes(defined, dims);
  if (!vtOgl_levelOwnsBuffer(defined) && offset != 0)
    defined.data = static_cast<unsigned char *>(blockOf(object)) + offset;
  if (defined.data) vtOgl_markTextureLevel(bytesPerTexel, defined.data);
}

void vtOgl_ensureDeviceTexture(OglTextureObject *object) {
  if (object->deviceTexture != -1) return;
  object->deviceTexture = vtOgl_newDeviceTextureId();
  if (GlobContextRecord *record = vtOgl_currentRecord())
    vtOgl_callDevice(record, &DsmPublicContext::defineHwTexture, object);
}

void vtOgl_layoutGeneratedMipmaps(OglTextureObject *object, uint8_t inTextureMemory) {
  if (!object) return;
  if (inTextureMemory & 1) object->flags |= TEXF_IMAGE_IN_TEXTURE_MEMORY;
  else object->flags &= ~TEXF_IMAGE_IN_TEXTURE_MEMORY;
  const OglTextureLevel &level0 = object->levels[0];
  const bool threeD = object->target == OGL_TARGET_3D;
  Dims d{level0.width, level0.height, threeD ? uint32_t(level0.depth) : 0u};
  for (uint32_t n = 1; n < object->levelCount && n < OGL_TEXTURE_LEVELS; ++n) {
    OglTextureLevel &level = object->levels[n];
    freeOwnBuffer(level);
    d.width = half(d.width);
    d.height = half(d.height);
    if (threeD) d.depth = half(d.depth);
    const Dims sizes{d.width, object->target == OGL_TARGET_1D ? 1u : d.height, d.depth};
    level.width = uint16_t(sizes.width);
    level.widthLog2 = log2Floor(sizes.width);
    level.height = uint16_t(sizes.height);
    level.heightLog2 = log2Floor(sizes.height);
    level.depth = uint16_t(sizes.depth);
    level.depthLog2 = log2Floor(sizes.depth);
    level.texelFormat = level0.texelFormat;
    setLayout(level, vtOgl_levelBytesPerTexel(level0), vtOgl_levelBorder(level0));
    level.data = level0.data ? static_cast<unsigned char *>(level0.data) +
                                   vtOgl_textureLevelOffset(object->target, level0.width, level0.height,
                                                            threeD ? level0.depth : 0u,
                                                            vtOgl_levelBytesPerTexel(level0), 1, n)
                             : nullptr;
  }
  if (GlobContextRecord *record = vtOgl_currentRecord())
    vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, object);
}

void vtOgl_dropDeviceTexture(OglTextureObject *object) {
  if (!object || object->deviceTexture == -1) return;
  if (GlobContextRecord *record = vtOgl_currentRecord())
    vtOgl_callDevice(record, &DsmPublicContext::deleteHwTexture, object);
  object->deviceTexture = -1;
  vtPcm_stateChanged(PCM_STATE_TEXTURE_BINDING);
}
