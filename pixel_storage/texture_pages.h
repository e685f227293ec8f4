// The estimate of texture-memory pages a texture takes; the kernel module's
// texture-memory manager and the device module's proxy test use the same.
#pragma once

#include <cstdint>

inline constexpr uint32_t DSM_PAGES_BORDER = 0x1;     // the texture has a border
inline constexpr uint32_t DSM_PAGES_ALL_LEVELS = 0x2; // every mipmap level is placed
inline constexpr uint32_t DSM_PROXY_PAGE_LIMIT = 64;  // half of texture memory

uint32_t vtCorvanDSM_textureMemoryPages(uint32_t dimension, uint32_t width, uint32_t height, uint32_t depth,
                                        uint32_t bits, uint32_t mode);
