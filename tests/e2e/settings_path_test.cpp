// Every setting the device module reads, written to the registry and read
// back through the whole path: the device module's OGLCMD_READ_SETTING, the
// kernel module, the miniport and the registry store. The registry's text
// is wide; what the device module decides from it shows in its context.
#include <GL/gl.h>

#include <functional>
#include <string>

#include "dsm_private_context.h"
#include "dsm_public_context.h"
#include "e2e_stack.h"

namespace {

class E2eSettings : public E2eStack {
protected:
  // Opens a context with the settings as they are now and hands its device
  // module records to check.
  void withContext(const std::function<void(const DsmPrivateContext &, const DsmPublicContext &)> &check) {
    GlWindow gl;
    std::string error;
    ASSERT_TRUE(openGlWindow(&gl, 20, 20, 64, 48, &error)) << error;
    HMODULE client = LoadLibraryA("larkgl.dll");
    ASSERT_NE(client, nullptr);
    auto *privateContext = reinterpret_cast<DsmPrivateContext **>(GetProcAddress(client, "vtDsm_privateContext"));
    auto *publicContext = reinterpret_cast<DsmPublicContext **>(GetProcAddress(client, "vtDsm_publicContext"));
    ASSERT_NE(privateContext, nullptr);
    ASSERT_NE(publicContext, nullptr);
    ASSERT_NE(*privateContext, nullptr);
    ASSERT_NE(*publicContext, nullptr);
    check(**privateContext, **publicContext);
    closeGlWindow(&gl);
    FreeLibrary(client);
  }
  void set(const char *name, const char *text) { ASSERT_TRUE(registry_->setDriverSetting(name, text)); }
};

struct Switch {
  const char *name;
  std::function<bool(const DsmPrivateContext &, const DsmPublicContext &)> on;
};

uint32_t option(const DsmPrivateContext &c, uint32_t bit) { return c.optionWord & bit; }

const Switch kSwitches[] = {
    {"VTOGLINT_DISABLE_GA", [](auto &c, auto &) { return option(c, DSM_OPTION_GA_DISABLED); }},
    {"VTOGLINT_LMQX_SHOW_DC_PRIMS", [](auto &c, auto &) { return option(c, DSM_OPTION_SHOW_DC_PRIMS); }},
    {"VTOGLINT_LMQX_SHOW_SPAN_PRIMS", [](auto &c, auto &) { return option(c, DSM_OPTION_SHOW_SPAN_PRIMS); }},
    {"SoftImageOverlay", [](auto &c, auto &) { return option(c, DSM_OPTION_SOFT_IMAGE_OVERLAY); }},
    {"FasterDownload", [](auto &c, auto &p) { return option(c, DSM_OPTION_FASTER_DOWNLOAD) && p.optionBits == 1; }},
    {"NoTextureReadback", [](auto &c, auto &) { return option(c, DSM_OPTION_NO_TEXTURE_READBACK); }},
    {"FORCE_BILINEAR", [](auto &c, auto &) { return option(c, DSM_OPTION_FORCE_BILINEAR); }},
    {"QUAD_STRIP_AS_TRI_STRIP",
     [](auto &c, auto &) { return c.beginWords[2 * GL_QUAD_STRIP + 1] == uint32_t(GL_TRIANGLE_STRIP); }},
    {"VTOGL_LMQX_DISABLE_CONST_COLOR", [](auto &c, auto &) { return (c.stateOptions & 0x8) != 0; }},
    {"DisableConstColor", [](auto &c, auto &) { return (c.rasterModeWord & 0x10) != 0; }},
    {"CORVAN_DISABLE_BELWIN", [](auto &c, auto &) { return !(c.deviceFlags & DSM_DEVICE_TEXTURE_CHIP); }},
    {"VTOGL_LMQX_SEPARATE_SPECULAR_GA",
     [](auto &c, auto &) { return !option(c, DSM_OPTION_TEXTURE_NO_SEPARATE_SPECULAR); }},
};

TEST_F(E2eSettings, EachSwitchIsOnForExactlyTRUE) {
  // With nothing set, every switch is off; the board has the texture chip.
  withContext([](const DsmPrivateContext &c, const DsmPublicContext &p) {
    for (const Switch &s : kSwitches)
      EXPECT_FALSE(s.on(c, p)) << s.name;
    EXPECT_TRUE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
  for (const Switch &s : kSwitches) {
    for (const char *text : {"true", "TRUE ", "TRUEX", "T"}) {
      set(s.name, text);
      withContext([&](const DsmPrivateContext &c, const DsmPublicContext &p) {
        EXPECT_FALSE(s.on(c, p)) << s.name << " = \"" << text << "\"";
      });
    }
    set(s.name, "TRUE");
    withContext([&](const DsmPrivateContext &c, const DsmPublicContext &p) { EXPECT_TRUE(s.on(c, p)) << s.name; });
    set(s.name, "FALSE");
  }
}

TEST_F(E2eSettings, TextureSwitchesReadTheirWholeWord) {
  set("TextureHardwarePresent", "FALSE");
  withContext([](const DsmPrivateContext &, const DsmPublicContext &p) {
    EXPECT_FALSE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
  set("TextureHardwarePresent", "FALSE!");
  withContext([](const DsmPrivateContext &, const DsmPublicContext &p) {
    EXPECT_TRUE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
  // Without the texture chip, IgnoreTexture "TRUE" claims texture hardware
  // all the same; a longer or shorter word does not.
  set("TextureHardwarePresent", "TRUE");
  set("CORVAN_DISABLE_BELWIN", "TRUE");
  withContext([](const DsmPrivateContext &, const DsmPublicContext &p) {
    EXPECT_FALSE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
  set("IgnoreTexture", "TRUE ");
  withContext([](const DsmPrivateContext &, const DsmPublicContext &p) {
    EXPECT_FALSE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
  set("IgnoreTexture", "TRUE");
  withContext([](const DsmPrivateContext &, const DsmPublicContext &p) {
    EXPECT_TRUE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
  set("IgnoreTexture", "TRU");
  withContext([](const DsmPrivateContext &, const DsmPublicContext &p) {
    EXPECT_FALSE(p.capabilities & DSM_CAP_TEXTURE_HARDWARE);
  });
}

TEST_F(E2eSettings, NumbersKeepEveryDigit) {
  withContext([](const DsmPrivateContext &c, const DsmPublicContext &p) {
    EXPECT_EQ(c.cmdBufferSize, 65536u);
    EXPECT_EQ(p.maxTextureSize, 1024u);
  });
  set("CdBufferSize", "20000");
  set("MaxTextureSize", "512");
  // The primitive bytes: untextured words 0-2, textured 3-5, in key order.
  const char *const vpc[] = {
      "VTOGL_CORVANTEMP_VPC_POINTS",     "VTOGL_CORVANTEMP_VPC_LINES",      "VTOGL_CORVANTEMP_VPC_LINE_LOOP",
      "VTOGL_CORVANTEMP_VPC_LINE_STRIP", "VTOGL_CORVANTEMP_VPC_TRIANGLES",  "VTOGL_CORVANTEMP_VPC_TRI_STRIP",
      "VTOGL_CORVANTEMP_VPC_TRI_FAN",    "VTOGL_CORVANTEMP_VPC_QUADS",      "VTOGL_CORVANTEMP_VPC_QUAD_STRIP",
      "VTOGL_CORVANTEMP_VPC_POLYGON",    "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POINTS",
      "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINES", "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINE_LOOP",
      "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_LINE_STRIP", "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRIANGLES",
      "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRI_STRIP", "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_TRI_FAN",
      "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_QUADS", "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_QUAD_STRIP",
      "VTOGL_CORVANTEMP_TEXTURE_MAP_VPC_POLYGON"};
  // Where each key's byte lands: words of four bytes, the last of each
  // group of ten keys starting a fresh word after two.
  const struct {
    int word, byte;
  } at[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1},
            {3, 0}, {3, 1}, {3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {5, 1}};
  for (int k = 0; k < 20; ++k)
    set(vpc[k], std::to_string(11 + k).c_str());
  withContext([&](const DsmPrivateContext &c, const DsmPublicContext &p) {
    EXPECT_EQ(c.cmdBufferSize, 20480u);
    EXPECT_EQ(p.maxTextureSize, 512u);
    for (int k = 0; k < 20; ++k) {
      const uint32_t word = at[k].word < 3 ? c.vpcWords[at[k].word] : c.textureVpcWords[at[k].word - 3];
      EXPECT_EQ((word >> (8 * at[k].byte)) & 0xFF, uint32_t(11 + k)) << vpc[k];
    }
  });
}

} // namespace
