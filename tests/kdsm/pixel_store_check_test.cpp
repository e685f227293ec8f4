// The kernel module's build of the pixel engine stores only inside the
// client range its command secured: a pack whose client image runs past
// the range writes the part inside and nothing beyond, and without a bound
// command it writes nothing at all.
#include "pixel_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KernelPixelEngine : public ::testing::Test {
protected:
  void SetUp() override {
    modes = OglPixelStoreModes{0, 0, 0, 0, 0, 4, 0, 0};
    transfer = OglPixelModeAttrib{};
    transfer.redScale = transfer.greenScale = transfer.blueScale = transfer.alphaScale = 1.0f;
    for (uint8_t &t : texels) t = 0x42;
  }
  void TearDown() override { vtKdsm_unbindPixelEnv(); }
  void bind(const void *base, size_t bytes) {
    const float inverse[4] = {1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f};
    vtKdsm_bindPixelEnv(
        KdsmPixelEnvArgs{&modes, &modes, &transfer, nullptr, DSM_STAGE_PACK, 1, inverse, 1.0f, base, bytes});
  }
  // 4 x 2 RGBA8 texels packed as GL_RGBA bytes into client.
  void packInto(std::vector<uint8_t> &client) {
    DsmPixelBuffer in{texels, 4, 2, 1, 0, 4, 16, 0, 0};
    DsmPixelBuffer out{client.data(), 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, 0, 0, 0, 0};
    vtCorvanDSM_packTexelsToClient(&in, &out);
  }
  OglPixelStoreModes modes{};
  OglPixelModeAttrib transfer{};
  uint8_t texels[32];
};

TEST_F(KernelPixelEngine, StoresStayInsideTheSecuredRange) {
  std::vector<uint8_t> client(64, 0);
  bind(client.data(), 16 + 6); // the first row and six bytes of the second
  packInto(client);
  for (size_t i = 0; i < client.size(); ++i) EXPECT_EQ(client[i], i < 22 ? 0x42 : 0) << "byte " << i;
  EXPECT_FALSE(vtCorvanDSM_storeAllowed(client.data() - 1, 1));
  EXPECT_FALSE(vtCorvanDSM_storeAllowed(client.data() + 21, 2));
  EXPECT_TRUE(vtCorvanDSM_storeAllowed(client.data() + 20, 2));
}

TEST_F(KernelPixelEngine, WithoutABoundCommandNothingIsStored) {
  std::vector<uint8_t> client(64, 0);
  bind(client.data(), client.size());
  vtKdsm_unbindPixelEnv();
  EXPECT_FALSE(vtCorvanDSM_storeAllowed(client.data(), 1));
  // A texel store into a destination outside the range is refused too.
  bind(client.data(), 8);
  uint8_t outside[4] = {};
  DsmSpanContext cursor{};
  cursor.color[0] = cursor.color[1] = cursor.color[2] = cursor.color[3] = 1.0f;
  DsmPixelBuffer destination{outside, 1, 1, 1, 0, 4, 4, 0, 0};
  vtCorvanDSM_storeTexel(&cursor, &destination);
  EXPECT_EQ(outside[0], 0);
  destination.data = client.data() + 4;
  vtCorvanDSM_storeTexel(&cursor, &destination);
  EXPECT_EQ(client[4], 255);
}

} // namespace
