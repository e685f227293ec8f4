// The texel-format table and the choice of a format for an internal format.
#include "texel_formats.h"

namespace {

// Maps a GL internal format and data type to a texel code, and that code to the sizes and channels
// of its storage. vtCorvanDSM_chooseTexelFormat asks vtCorvanDSM_texelFormatFor, which scans
// kChoices and then uses the code it finds as an index into vtCorvanDSM_texelFormats. The rows of
// that second table do not carry their code, so their order must follow the DsmTexelFormat values.
// Both tables are constant, so the functions can be called in any order.
constexpr GLenum kDepth16 = 0x81A5, kDepth24 = 0x81A6, kDepth32 = 0x81A7;

// X(internal format, code with GL_UNSIGNED_SHORT, code with other types).
struct Choice {
  GLenum internalFormat;
  // The two columns differ only where the internal format leaves the width open: GL_LUMINANCE
  // gives L16 with GL_UNSIGNED_SHORT and L8 otherwise, while GL_LUMINANCE8 gives L8 for both.
  uint32_t withShort, otherwise;
};
// The plain numbers 1 to 4 are the old component counts that GL accepts as internal formats.
// Several formats map to a different width than they ask for: GL_RGB16 is held at 8 bits a
// component and 24-bit depth in a 32-bit texel.
constexpr Choice kChoices[] = {
    {1, DSM_TEXEL_L16, DSM_TEXEL_L8},
    {GL_LUMINANCE, DSM_TEXEL_L16, DSM_TEXEL_L8},
    {GL_LUMINANCE12, DSM_TEXEL_L16, DSM_TEXEL_L16},
    {GL_LUMINANCE16, DSM_TEXEL_L16, DSM_TEXEL_L16},
    {GL_LUMINANCE4, DSM_TEXEL_L8, DSM_TEXEL_L8},
    {GL_LUMINANCE8, DSM_TEXEL_L8, DSM_TEXEL_L8},
    {2, DSM_TEXEL_LA16, DSM_TEXEL_LA8},
    {GL_LUMINANCE_ALPHA, DSM_TEXEL_LA16, DSM_TEXEL_LA8},
    {GL_LUMINANCE4_ALPHA4, DSM_TEXEL_LA8, DSM_TEXEL_LA8},
    {GL_LUMINANCE6_ALPHA2, DSM_TEXEL_LA8, DSM_TEXEL_LA8},
    {GL_LUMINANCE8_ALPHA8, DSM_TEXEL_LA8, DSM_TEXEL_LA8},
    {GL_LUMINANCE12_ALPHA4, DSM_TEXEL_LA16, DSM_TEXEL_LA16},
    {GL_LUMINANCE12_ALPHA12, DSM_TEXEL_LA16, DSM_TEXEL_LA16},
    {GL_LUMINANCE16_ALPHA16, DSM_TEXEL_LA16, DSM_TEXEL_LA16},
    {3, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_R3_G3_B2, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB4, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB5, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB8, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB10, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB12, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_RGB16, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {GL_BGR_EXT, DSM_TEXEL_RGB8, DSM_TEXEL_RGB8},
    {4, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGBA, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGBA2, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGBA4, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGB5_A1, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGBA8, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGB10_A2, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGBA12, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_RGBA16, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_BGRA_EXT, DSM_TEXEL_RGBA8, DSM_TEXEL_RGBA8},
    {GL_ALPHA, DSM_TEXEL_A16, DSM_TEXEL_A8},
    {GL_ALPHA12, DSM_TEXEL_A16, DSM_TEXEL_A16},
    {GL_ALPHA16, DSM_TEXEL_A16, DSM_TEXEL_A16},
    {GL_ALPHA4, DSM_TEXEL_A8, DSM_TEXEL_A8},
    {GL_ALPHA8, DSM_TEXEL_A8, DSM_TEXEL_A8},
    {GL_INTENSITY, DSM_TEXEL_I16, DSM_TEXEL_I8},
    {GL_INTENSITY12, DSM_TEXEL_I16, DSM_TEXEL_I16},
    {GL_INTENSITY16, DSM_TEXEL_I16, DSM_TEXEL_I16},
    {GL_INTENSITY4, DSM_TEXEL_I8, DSM_TEXEL_I8},
    {GL_INTENSITY8, DSM_TEXEL_I8, DSM_TEXEL_I8},
    {GL_DEPTH_COMPONENT, DSM_TEXEL_DEPTH16, DSM_TEXEL_DEPTH32},
    {kDepth16, DSM_TEXEL_DEPTH16, DSM_TEXEL_DEPTH16},
    {kDepth24, DSM_TEXEL_DEPTH32, DSM_TEXEL_DEPTH32},
    {kDepth32, DSM_TEXEL_DEPTH32, DSM_TEXEL_DEPTH32},
};

} // namespace

// Channels: 0 red, 1 green, 2 blue, 3 alpha, 4 depth. Luminance and
// intensity are stored from red.
const DsmTexelFormatInfo vtCorvanDSM_texelFormats[DSM_TEXEL_FORMATS] = {
    {0, {0, 0, 0, 0}, 0, 0, 0, {-1, -1, -1, -1}},
    {4, {1, 1, 1, 1}, DSM_HW_RGBA32, 4, 1, {0, 1, 2, 3}},
    {4, {1, 1, 1, 1}, DSM_HW_RGBA32, 3, 1, {0, 1, 2, -1}},
    {4, {2, 0, 0, 2}, DSM_HW_LA16, 2, 2, {0, 3, -1, -1}},
    {2, {1, 0, 0, 1}, DSM_HW_LA8, 2, 1, {0, 3, -1, -1}},
    {2, {2, 0, 0, 0}, DSM_HW_L16, 1, 2, {0, -1, -1, -1}},
    {1, {1, 0, 0, 0}, DSM_HW_L8, 1, 1, {0, -1, -1, -1}},
    {2, {0, 0, 0, 2}, DSM_HW_A16, 1, 2, {3, -1, -1, -1}},
    {1, {0, 0, 0, 1}, DSM_HW_A8, 1, 1, {3, -1, -1, -1}},
    {2, {2, 0, 0, 0}, DSM_HW_I16, 1, 2, {0, -1, -1, -1}},
    {1, {1, 0, 0, 0}, DSM_HW_I8, 1, 1, {0, -1, -1, -1}},
    {2, {2, 0, 0, 0}, DSM_HW_DEPTH16, 1, 2, {4, -1, -1, -1}},
    {4, {4, 0, 0, 0}, DSM_HW_DEPTH32, 1, 4, {4, -1, -1, -1}},
};

// Row 0 is a placeholder for DSM_TEXEL_NONE, so the range starts at DSM_TEXEL_RGBA8 and code 0
// gives null like any code past the end.
const DsmTexelFormatInfo *vtCorvanDSM_texelFormatInfo(uint32_t code) {
  return code >= DSM_TEXEL_RGBA8 && code < DSM_TEXEL_FORMATS ? &vtCorvanDSM_texelFormats[code] : nullptr;
}

uint32_t vtCorvanDSM_texelFormatFor(GLenum internalFormat, GLint type, uint32_t sizes[4]) {
  // Cleared before the search, so a miss leaves four zeros and not the caller's old values.
  for (int i = 0; i < 4; ++i) sizes[i] = 0;
  for (const Choice &c : kChoices) {
    if (c.internalFormat != internalFormat) continue;
    const uint32_t code = type == GL_UNSIGNED_SHORT ? c.withShort : c.otherwise;
    // The index needs no check because kChoices holds only codes with a row in the table.
    for (int i = 0; i < 4; ++i) sizes[i] = vtCorvanDSM_texelFormats[code].componentSizes[i];
    return code;
  }
  return DSM_TEXEL_NONE;
}

void vtCorvanDSM_chooseTexelFormat(GLenum internalFormat, GLint type, uint32_t *texelFormat, uint32_t *bytesPerTexel,
                                   uint32_t *componentSizes) {
  // A local copy, so the byte count can be summed even when the caller passes null for
  // componentSizes.
  uint32_t sizes[4];
  const uint32_t code = vtCorvanDSM_texelFormatFor(internalFormat, type, sizes);
  // An unknown format keeps the caller's code but still writes zero bytes and sizes, so a zero
  // byte count is the sign of a miss.
  if (code != DSM_TEXEL_NONE && texelFormat) *texelFormat = code;
  // LA16 gives 2 + 0 + 0 + 2 = 4. RGB8 also gives 4: it stores three components, but its fourth
  // size is 1 to count the unused byte.
  if (bytesPerTexel) *bytesPerTexel = sizes[0] + sizes[1] + sizes[2] + sizes[3];
  if (componentSizes)
    for (int i = 0; i < 4; ++i) componentSizes[i] = sizes[i];
}

// Counts shifts until one bit is left, so 9 goes 4, 2, 1 and gives 3.
uint32_t vtCorvanDSM_floorLog2(uint32_t n) {
  uint32_t l = 0;
  while (n > 1) {
    n >>= 1;
    ++l;
  }
  return l;
}
