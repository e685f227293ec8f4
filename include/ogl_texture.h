// Texture records of the GL state: parameters, levels, objects, the texture
// namespace that sharing contexts have in common, and the list of hidden
// display-list textures. The device module reads objects and levels in place.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { OGL_TEXTURE_TARGETS = 3, OGL_TEXTURE_LEVELS = 16, OGL_TEXTURE_BUCKETS = 512 };

// Target indices.
inline constexpr uint32_t OGL_TARGET_1D = 0;
inline constexpr uint32_t OGL_TARGET_2D = 1;
inline constexpr uint32_t OGL_TARGET_3D = 2;

// OglTextureObject flags.
inline constexpr uint32_t TEXF_SHARED_MEMORY = 0x1;
inline constexpr uint32_t TEXF_IMAGE_IN_TEXTURE_MEMORY = 0x2;
inline constexpr uint32_t TEXF_BORROWED_STORAGE = 0x4;

// The parameters of one object, and of each bound object in the context's
// texture group.
struct OglTextureParams {
  float texturePriority;
  uint32_t name;
  uint32_t textureWrapS, textureWrapT, textureWrapR;
  uint32_t textureMinFilter;
  uint32_t textureMagFilter;
  float textureBorderColor[4];
  uint8_t generateMipmap;
  uint8_t textureCompare;
  uint8_t reserved[2];
  uint32_t textureCompareOperator;
};
static_assert(sizeof(OglTextureParams) == 52);

// Layout-word fields of a level.
inline constexpr uint32_t OGL_LEVEL_BYTES_PER_TEXEL = 0xF;
inline constexpr uint32_t OGL_LEVEL_OWNS_BUFFER = 0x10;
inline constexpr uint32_t OGL_LEVEL_BORDER_SHIFT = 5;
inline constexpr uint32_t OGL_LEVEL_BORDER_MASK = 0x60;
// Level 0 sized and placed by the first image of a higher level, with no
// image of its own yet: the texture is incomplete and queries see no level.
inline constexpr uint32_t OGL_LEVEL_SIZED_ONLY = 0x80;

struct OglTextureLevel {
  void *data;             // first texel of the framed storage; null: level undefined
  uint32_t texelFormat;   // bits 0-3: device texel-format code
  uint32_t internalFormat;
  uint32_t layout;        // bytes per texel, owns-buffer bit, border
  uint16_t width, height, depth;
  uint16_t reserved;
  uint32_t widthLog2, heightLog2, depthLog2;
  uint32_t reserved2;
};
// Everything after the data pointer is pointer-free and keeps its 32-bit
// layout.
static_assert(offsetof(OglTextureLevel, reserved2) + 4 - offsetof(OglTextureLevel, texelFormat) == 36);

struct OglListTexImage;

struct OglTextureObject {
  OglTextureObject *next;   // next object in the bucket chain
  OglTextureObject **link;  // the pointer that points at this object
  uint32_t refCount;
  uint32_t target;          // target index
  uint32_t flags;           // TEXF_*
  uint8_t imagesPending;
  uint8_t reserved[3];
  OglListTexImage *pendingImages;
  // -1: the device holds no texture for the object. Otherwise a 32-bit id
  // unique in the process (vtOgl_newDeviceTextureId), which the device
  // module maps to its texture; never an address.
  int32_t deviceTexture;
  uint32_t borrowedName;
  uint32_t sharedMemoryHandle;
  uint16_t levelCount;
  uint16_t reserved2;
  OglTextureParams params;
  OglTextureLevel levels[OGL_TEXTURE_LEVELS];
};
// The pointer-free runs keep their 32-bit layout.
static_assert(offsetof(OglTextureObject, imagesPending) - offsetof(OglTextureObject, refCount) == 12);
static_assert(offsetof(OglTextureObject, params) - offsetof(OglTextureObject, deviceTexture) == 16);

struct OglTextureNameRange {
  OglTextureNameRange *next;
  uint32_t first;
  uint32_t count;
};

// One per group of sharing contexts (process-wide memory).
struct OglTextureNamespace {
  uint32_t refCount;
  OglTextureObject **buckets;       // 512 chain heads; null until the first insertion
  OglTextureNameRange *nameRanges;  // names handed out and not deleted, ascending
};

// One image recorded into a display list, waiting to be settled.
struct OglListTexImage {
  uint32_t target;
  int32_t level;
  uint32_t internalFormat;
  int32_t width, height, depth;
  int32_t border;
  uint32_t format, type;
  void *pixels;           // the compiler's tight copy, owned by the record
  OglListTexImage *next;
};

struct OglListTextureNode {
  OglTextureObject *object;
  OglListTextureNode *next;
};

// The hidden display-list textures of a group of sharing contexts. The
// hidden objects and their names live in a namespace of their own, which the
// application's texture commands never search.
struct OglListTextureList {
  uint32_t refCount;
  OglListTextureNode *head;  // one node per live BindDLTexture record
  OglTextureNamespace hidden;
};
