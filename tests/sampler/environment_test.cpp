// The texture environment: the four modes over the base formats (colour
// and alpha kept where the format has none), an unknown mode, and the
// secondary colour of texture lighting, limited to the channel maximum and
// not added to image spans.
#include "sampler_fixture.h"

namespace {

using sampler_test::Sampler;
using sampler_test::TestSpan;
using sampler_test::TestTexture;

// Far outside 0 to 1, so a mode that did use an alpha texel's colour could not pass: modulating
// red would give 100 * -7 = -700 instead of 100.
constexpr float kIgnored = -7.0f; // colour of an alpha texel: never read

// One mode applied to one base format. The texel holds fractions of 1, while the expected RGBA
// result is in the fragment's units of 255 and keeps its fraction, as in 150 * 0.25 = 37.5.
struct Case {
  uint32_t mode;
  uint32_t format;
  TexelRgba texel;
  float expected[4];
};

// Fragment colour (100, 150, 200, 50) in units of 255; environment colour
// (0.2, 0.4, 0.6, 0.8).
const TexelRgba kRgba{0.5f, 0.25f, 1.0f, 0.4f}, kRgb{0.5f, 0.25f, 1.0f, 1.0f}, kLa{0.5f, 0.5f, 0.5f, 0.4f},
    kL{0.5f, 0.5f, 0.5f, 1.0f}, kA{kIgnored, kIgnored, kIgnored, 0.4f}, kI{0.5f, 0.5f, 0.5f, 0.5f};
const Case kCases[] = {
    {GL_MODULATE, DSM_TEXEL_RGBA8, kRgba, {50, 37.5f, 200, 20}},
    {GL_MODULATE, DSM_TEXEL_RGB8, kRgb, {50, 37.5f, 200, 50}},
    {GL_MODULATE, DSM_TEXEL_LA8, kLa, {50, 75, 100, 20}},
    {GL_MODULATE, DSM_TEXEL_L8, kL, {50, 75, 100, 50}},
    {GL_MODULATE, DSM_TEXEL_A8, kA, {100, 150, 200, 20}},
    {GL_MODULATE, DSM_TEXEL_I8, kI, {50, 75, 100, 25}},
    {GL_REPLACE, DSM_TEXEL_RGBA8, kRgba, {127.5f, 63.75f, 255, 102}},
    {GL_REPLACE, DSM_TEXEL_RGB8, kRgb, {127.5f, 63.75f, 255, 50}},
    {GL_REPLACE, DSM_TEXEL_LA8, kLa, {127.5f, 127.5f, 127.5f, 102}},
    {GL_REPLACE, DSM_TEXEL_L8, kL, {127.5f, 127.5f, 127.5f, 50}},
    {GL_REPLACE, DSM_TEXEL_A8, kA, {100, 150, 200, 102}},
    {GL_REPLACE, DSM_TEXEL_I8, kI, {127.5f, 127.5f, 127.5f, 127.5f}},
    {GL_DECAL, DSM_TEXEL_RGBA8, kRgba, {111, 115.5f, 222, 50}},
    {GL_DECAL, DSM_TEXEL_RGB8, kRgb, {127.5f, 63.75f, 255, 50}}, // replaces the colour
    {GL_DECAL, DSM_TEXEL_LA8, kLa, {111, 141, 171, 50}},
    {GL_DECAL, DSM_TEXEL_L8, kL, {127.5f, 127.5f, 127.5f, 50}},
    {GL_DECAL, DSM_TEXEL_A8, kA, {100, 150, 200, 50}},
    {GL_DECAL, DSM_TEXEL_I8, kI, {113.75f, 138.75f, 163.75f, 50}},
    {GL_BLEND, DSM_TEXEL_RGBA8, kRgba, {75.5f, 138, 153, 20}},
    {GL_BLEND, DSM_TEXEL_RGB8, kRgb, {75.5f, 138, 153, 50}},
    {GL_BLEND, DSM_TEXEL_LA8, kLa, {75.5f, 126, 176.5f, 20}},
    {GL_BLEND, DSM_TEXEL_L8, kL, {75.5f, 126, 176.5f, 50}},
    {GL_BLEND, DSM_TEXEL_A8, kA, {100, 150, 200, 20}},
    {GL_BLEND, DSM_TEXEL_I8, kI, {75.5f, 126, 176.5f, 127}}, // alpha towards the environment's
    {GL_BLEND, DSM_TEXEL_I16, kI, {75.5f, 126, 176.5f, 127}},
    {GL_ADD, DSM_TEXEL_RGBA8, kRgba, {100, 150, 200, 50}},       // not one of the four: unchanged
};

// The texture is never filled, since it only supplies the base format; the texel value comes
// straight from the span, so no fetch or filter affects the result.
TEST_F(Sampler, EnvironmentModesOverTheBaseFormats) {
  const float envColor[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  for (const Case &c : kCases) {
    TestTexture texture(OGL_TARGET_2D, c.format, 1, 1, 0, 1);
    // Mode and colour go into the context before use(), which prepares the sampler state from it.
    ogl->texture.textureEnvMode = c.mode;
    for (int k = 0; k < 4; ++k) ogl->texture.textureEnvColor[k] = envColor[k];
    use(texture, GL_REPEAT, GL_NEAREST, GL_NEAREST);
    TestSpan span(1, c.texel);
    const float fragment[4] = {100, 150, 200, 50};
    for (int k = 0; k < 4; ++k) span.span.color[k] = fragment[k];
    // The result overwrites the span's colour in place, so each case starts from a new span and
    // fragment.
    vtCorvanDSM_textureEnvironment(&state, &span.span);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(span.span.color[k], c.expected[k], 1e-3f) << std::hex << c.mode << std::dec << " format "
                                                            << c.format << " component " << k;
  }
}

// No mode is set here; the expected values are those of GL_MODULATE, with the secondary colour
// added for primitives: red is 100 * 0.5 + 0.1 * 255 = 75.5.
TEST_F(Sampler, TextureLightingAddsTheSecondaryColourToPrimitivesOnly) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_RGBA8, 1, 1, 0, 1);
  use(texture, GL_REPEAT, GL_NEAREST, GL_NEAREST);
  // Raised after use(), because preparing the state works out these flags anew.
  state.remf |= REMF_PRELIGHT_TEXTURE;
  // The last three values are the secondary colour, as fractions of 1. Image and bitmap spans get
  // them too, so only the span's flags can account for the missing addition.
  const float attributes[9] = {0, 0, 0, 0, 0, 0, 0.1f, 0.5f, 1.0f};
  struct Case {
    uint32_t flags;
    float expected[3];
  } cases[] = {
      {0, {75.5f, 165, 255}}, // 200 + 255 is held at 255
      {DSM_TEXTURE_SPAN_FROM_IMAGE, {50, 37.5f, 200}},
      {DSM_TEXTURE_SPAN_FROM_BITMAP, {50, 37.5f, 200}},
  };
  for (const Case &c : cases) {
    TestSpan span(1, kRgba);
    span.span.flags = c.flags;
    span.span.attributes = attributes;
    const float fragment[4] = {100, 150, 200, 50};
    for (int k = 0; k < 4; ++k) span.span.color[k] = fragment[k];
    vtCorvanDSM_textureEnvironment(&state, &span.span);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(span.span.color[k], c.expected[k], 1e-3f) << c.flags << " " << k;
    // Alpha is 50 * 0.4 in every case, as the secondary colour adds nothing to it.
    EXPECT_FLOAT_EQ(span.span.color[3], 20.0f);
  }
}

} // namespace
