#include "doubles/dsm/texture_slot_double.h"

#include "ogl_texture.h"

namespace dsm_test {
TextureSlotDouble &textureSlots() {
  static TextureSlotDouble state;
  return state;
}
} // namespace dsm_test

__attribute__((weak)) DsmTextureHandleNode *vtCorvanDSM_validateTextureSlot(uint32_t handle, DsmTextureHandleNode *) {
  dsm_test::TextureSlotDouble &d = dsm_test::textureSlots();
  d.validated.push_back(handle);
  if (!d.node) return nullptr;
  d.answer = {handle, 0, d.slot, nullptr};
  return &d.answer;
}

__attribute__((weak)) void vtCorvanDSM_defineHwTexture(OglTextureObject *) { dsm_test::textureSlots().defines++; }
