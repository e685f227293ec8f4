// The texture-memory client's two entries the texture unit calls, taken over
// at link time (the program links with --wrap on their symbols, see
// tests/dsm_texture/CMakeLists.txt): calls from the texture unit reach these
// in place of the real client, which stays linked for everything else.
#include "doubles/dsm/texture_slot_double.h"

#include "ogl_texture.h"

namespace dsm_test {
TextureSlotDouble &textureSlots() {
  static TextureSlotDouble state;
  return state;
}
} // namespace dsm_test

extern "C" {

// vtCorvanDSM_validateTextureSlot(uint32_t, DsmTextureHandleNode *, OglTextureObject *)
DsmTextureHandleNode *__wrap__Z31vtCorvanDSM_validateTextureSlotjP20DsmTextureHandleNodeP16OglTextureObject(
    uint32_t handle, DsmTextureHandleNode *, OglTextureObject *) {
  dsm_test::TextureSlotDouble &d = dsm_test::textureSlots();
  d.validated.push_back(handle);
  if (!d.node) return nullptr;
  d.answer = {handle, 0, d.slot, nullptr};
  return &d.answer;
}

// vtCorvanDSM_defineHwTexture(OglTextureObject *)
void __wrap__Z27vtCorvanDSM_defineHwTextureP16OglTextureObject(OglTextureObject *) {
  dsm_test::textureSlots().defines++;
}

} // extern "C"
