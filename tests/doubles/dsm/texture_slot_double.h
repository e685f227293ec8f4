// The texture-memory client's two entries the texture unit calls, for the
// texture unit's tests: the slot each validation answers (or no node at
// all) and the defines made. The program wraps the two symbols at link
// time, so the texture unit's calls reach the double.
#pragma once

#include "dsm_texture_handles.h"

#include <cstdint>
#include <vector>

namespace dsm_test {

struct TextureSlotDouble {
  bool node = true;  // false: validation finds no node
  int32_t slot = -1; // the node's slot
  std::vector<uint32_t> validated; // handles, in order
  int defines = 0;
  DsmTextureHandleNode answer{};
};
TextureSlotDouble &textureSlots();

} // namespace dsm_test
