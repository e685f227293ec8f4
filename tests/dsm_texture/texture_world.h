// A context with texture hardware and a texture object the test shapes,
// bound as the GL state's current texture; the texture unit's register
// writes read back from the submitted stream, and the client driver's
// pipeline requests recorded.
#pragma once

#include "doubles/dsm/texture_slot_double.h"
#include "dsm_notify/notify_world.h"
#include "dsm_texture_registers.h"

#include <GL/gl.h>
#include <vector>

namespace dsm_test {

inline std::vector<uint32_t> &pipelineRequests() {
  static std::vector<uint32_t> calls;
  return calls;
}

class TextureWorld : public NotifyWorld {
protected:
  void SetUp() override {
    NotifyWorld::SetUp();
    start(rgbaFormat(8, 8, 8, 0, 24));
    priv->deviceFlags |= DSM_DEVICE_TEXTURE_CHIP;
    di.contextServices.requirePipeline = [](uint32_t on) { pipelineRequests().push_back(on); };
    pipelineRequests().clear();
    textureSlots() = TextureSlotDouble{};
    gl->currentTexture = &object;
    gl->texture.textureEnvMode = GL_MODULATE;
    shape(256, 256, 9, 1);
    params(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
  }

  // A 2D texture: level i halves level 0's sizes, all of one texel format.
  void shape(uint16_t width, uint16_t height, uint16_t levels, uint32_t format, uint32_t target = OGL_TARGET_2D) {
    object = OglTextureObject{};
    object.target = target;
    object.deviceTexture = 7;
    object.levelCount = levels;
    for (uint16_t i = 0; i < levels; ++i) {
      OglTextureLevel &l = object.levels[i];
      l.width = uint16_t(std::max(1, width >> i));
      l.height = uint16_t(std::max(1, height >> i));
      l.depth = 1;
      l.texelFormat = format;
      l.layout = 4;
    }
  }
  OglTextureParams &params(GLenum min, GLenum mag, GLenum wrapS, GLenum wrapT, GLenum wrapR = GL_REPEAT) {
    OglTextureParams &p = gl->texture.textureParams[object.target];
    p.textureMinFilter = min;
    p.textureMagFilter = mag;
    p.textureWrapS = wrapS;
    p.textureWrapT = wrapT;
    p.textureWrapR = wrapR;
    return p;
  }
  Writes validate(uint32_t flags) {
    return writesOf([&] { dsm.validateTextureUnit(flags); });
  }
  // The value the last write of a list sent to a register.
  static uint32_t lastTo(const Writes &writes, uint32_t address) {
    uint32_t value = 0xDEADDEAD;
    for (const RegisterWrite &w : writes)
      if (w.address == address) value = w.value;
    return value;
  }
  static bool wrote(const Writes &writes, uint32_t address) { return lastTo(writes, address) != 0xDEADDEAD; }

  OglTextureObject object{};
};

} // namespace dsm_test
