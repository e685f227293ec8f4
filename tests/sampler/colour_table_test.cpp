// Colour tables: the look-up before filtering (entries chosen by the stored
// value, then filtered as fractions), the look-up after filtering for each
// table format, the span's post-filter look-up; and the store and fetch
// slots of the device module on a device context.
#include "dsm/dsm_world.h"
#include "sampler_fixture.h"

#include <cstring>

namespace {

using sampler_test::Sampler;
using sampler_test::TestSpan;
using sampler_test::TestTexture;

// A table of entries in a texel format, held by the test.
struct TestTable {
  std::vector<uint8_t> entries;
  OglColorTable record{};
  TestTable(uint32_t format, std::vector<std::vector<uint8_t>> rows, bool prefilter) {
    const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(format);
    for (const std::vector<uint8_t> &row : rows) {
      std::vector<uint8_t> entry(info->bytes, 0);
      std::memcpy(entry.data(), row.data(), std::min(row.size(), entry.size()));
      entries.insert(entries.end(), entry.begin(), entry.end());
    }
    record.storage = entries.data();
    record.deviceHandle = -1;
    record.entryCount = uint32_t(rows.size());
    record.formatWords[DSM_COLOR_TABLE_FORMAT_WORD] = uint16_t(format);
    record.formatWords[DSM_COLOR_TABLE_ENTRY_BYTES_WORD] = uint16_t(info->bytes);
    record.flagBytes[DSM_COLOR_TABLE_ENABLE_BYTE] = 1;
    record.flagBytes[DSM_COLOR_TABLE_PREFILTER_BYTE] = prefilter ? 1 : 0;
  }
};

// Four luminance texels 0, 85, 170, 255 select entries 0 to 3 of a
// four-entry RGBA table.
TEST_F(Sampler, BeforeFilteringEachTexelIsReplacedByItsEntry) {
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_L8, 4, 1, 0, 1);
  texture.fill(0, [](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{uint32_t(85 * i)}; });
  TestTable table(DSM_TEXEL_RGBA8, {{0, 0, 0, 0}, {255, 0, 0, 51}, {0, 255, 0, 102}, {0, 0, 255, 255}}, true);
  ogl->currentColorTable = &table.record;
  use(texture, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  ASSERT_TRUE(state.remf & REMF_PREFILTER_INDEX_TEXTURE);
  EXPECT_FLOAT_EQ(state.colorTableScale, 3.0f / 255);
  TexelRgba out{};
  vtCorvanDSM_fetch2D(&state, 0.375f, 0.5f, 0, GL_NEAREST, &out);
  EXPECT_FLOAT_EQ(out.red, 1.0f);
  EXPECT_FLOAT_EQ(out.alpha, 0.2f);
  // Half-way between texels 1 and 2: the entries' fractions, not truncated.
  vtCorvanDSM_fetch2D(&state, 0.5f, 0.5f, 0, GL_LINEAR, &out);
  EXPECT_FLOAT_EQ(out.red, 0.5f);
  EXPECT_FLOAT_EQ(out.green, 0.5f);
  EXPECT_FLOAT_EQ(out.alpha, 0.3f);

  // An RGB table gives alpha 1; a luminance table keeps the texel's own alpha.
  TestTable rgb(DSM_TEXEL_RGB8, {{9, 9, 9}, {10, 20, 30}, {9, 9, 9}, {9, 9, 9}}, true);
  ogl->currentColorTable = &rgb.record;
  prepare(OGL_TARGET_2D);
  vtCorvanDSM_fetch2D(&state, 0.375f, 0.5f, 0, GL_NEAREST, &out);
  EXPECT_FLOAT_EQ(out.blue, 30.0f / 255);
  EXPECT_FLOAT_EQ(out.alpha, 1.0f);
  TestTexture la(OGL_TARGET_2D, DSM_TEXEL_LA8, 4, 1, 0, 1);
  la.fill(0, [](int32_t i, int32_t, int32_t) { return std::vector<uint32_t>{uint32_t(85 * i), 60}; });
  TestTable lum(DSM_TEXEL_L8, {{0}, {40}, {80}, {120}}, true);
  ogl->currentColorTable = &lum.record;
  use(la, DSM_WRAP_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST);
  vtCorvanDSM_fetch2D(&state, 0.875f, 0.5f, 0, GL_NEAREST, &out);
  EXPECT_FLOAT_EQ(out.green, 120.0f / 255);
  EXPECT_FLOAT_EQ(out.alpha, 60.0f / 255);
}

// After filtering, components select entries by the table's format. The
// texel (0, 1/3, 2/3, 1) on a four-entry table selects entries 0, 1, 2, 3.
TEST_F(Sampler, AfterFilteringComponentsAreLookedUpByTheTableFormat) {
  const TexelRgba texel{0.0f, 1.0f / 3, 2.0f / 3, 1.0f};
  const float b = 1.0f / 255;
  struct Case {
    uint32_t format;
    std::vector<std::vector<uint8_t>> rows;
    TexelRgba expected;
  } cases[] = {
      {DSM_TEXEL_RGBA8, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}, {1 * b, 6 * b, 11 * b, 16 * b}},
      {DSM_TEXEL_RGB8, {{1, 2, 3}, {5, 6, 7}, {9, 10, 11}, {13, 14, 15}}, {1 * b, 6 * b, 11 * b, 1.0f}},
      {DSM_TEXEL_LA8, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {1 * b, 1 * b, 1 * b, 8 * b}},
      {DSM_TEXEL_L8, {{1}, {3}, {5}, {7}}, {1 * b, 1 * b, 1 * b, 1.0f}},
      {DSM_TEXEL_A8, {{1}, {3}, {5}, {7}}, {0.0f, 1.0f / 3, 2.0f / 3, 7 * b}},
      {DSM_TEXEL_I8, {{1}, {3}, {5}, {7}}, {1 * b, 1 * b, 1 * b, 1 * b}},
  };
  TestTexture texture(OGL_TARGET_2D, DSM_TEXEL_RGBA8, 1, 1, 0, 1);
  for (const Case &c : cases) {
    TestTable table(c.format, c.rows, false);
    ogl->currentColorTable = &table.record;
    use(texture, GL_REPEAT, GL_NEAREST, GL_NEAREST);
    ASSERT_TRUE(state.remf & REMF_POSTFILTER_INDEX_TEXTURE);
    TexelRgba out = texel;
    vtCorvanDSM_lookupPostFilter(&state, &out);
    EXPECT_FLOAT_EQ(out.red, c.expected.red) << c.format;
    EXPECT_FLOAT_EQ(out.green, c.expected.green) << c.format;
    EXPECT_FLOAT_EQ(out.blue, c.expected.blue) << c.format;
    EXPECT_FLOAT_EQ(out.alpha, c.expected.alpha) << c.format;
  }
}

// The two-dimensional span looks its texels up after filtering; the
// one-dimensional span does not.
TEST_F(Sampler, TheTwoDimensionalSpanLooksUpAfterFiltering) {
  TestTable table(DSM_TEXEL_L8, {{200}, {100}}, false);
  ogl->currentColorTable = &table.record;
  for (uint32_t target : {OGL_TARGET_2D, OGL_TARGET_1D}) {
    TestTexture texture(target, DSM_TEXEL_L8, 2, 2, 0, 1);
    texture.fill(0, [](int32_t, int32_t, int32_t) { return std::vector<uint32_t>{0}; });
    use(texture, GL_REPEAT, GL_NEAREST, GL_NEAREST);
    TestSpan span(1);
    span.at(0.25f, 0.25f);
    if (target == OGL_TARGET_2D) vtCorvanDSM_textureSpan2D(&state, &span.span);
    else vtCorvanDSM_textureSpan1D(&state, &span.span);
    EXPECT_FLOAT_EQ(span.texels[0].red, target == OGL_TARGET_2D ? 200.0f / 255 : 0.0f) << target;
  }
}

// A record whose entries are narrower than its format, or with no entries,
// is left alone by the look-ups and the slots.
TEST_F(Sampler, ATableThatCannotHoldItsEntriesIsNotRead) {
  TestTable table(DSM_TEXEL_RGBA8, {{1, 2, 3, 4}}, false);
  table.record.formatWords[DSM_COLOR_TABLE_ENTRY_BYTES_WORD] = 2;
  TexelRgba out{-7, -7, -7, -7};
  vtCorvanDSM_colorTableEntry(&table.record, 0, &out);
  EXPECT_EQ(out.red, -7.0f);
  vtCorvanDSM_colorTableEntry(&table.record, 1, &out);
  EXPECT_EQ(out.red, -7.0f);
}

class ColourTableSlots : public dsm_test::DsmWorld {
protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(dsm_test::rgbaFormat(8, 8, 8, 8, 24));
    for (OglPixelStoreModes *m : {&gl->pixelStore.pack, &gl->pixelStore.unpack}) *m = {0, 0, 0, 0, 0, 4, 0, 0};
  }
};

// Stored through the slot in the table's format, read back under the pack
// state; a table without room is left alone.
TEST_F(ColourTableSlots, EntriesRoundTripThroughTheSlots) {
  TestTable table(DSM_TEXEL_LA8, {{0, 0}, {0, 0}, {0, 0}}, false);
  const uint8_t rgba[] = {10, 99, 99, 20, 30, 99, 99, 40, 255, 0, 0, 128};
  EXPECT_EQ(dsm.storeColorTable(&table.record, GL_RGBA, GL_UNSIGNED_BYTE, rgba), 0);
  EXPECT_EQ(table.entries, (std::vector<uint8_t>{10, 20, 30, 40, 255, 128}));
  uint8_t back[3 * 2 + 4];
  std::memset(back, 0xEE, sizeof back);
  dsm.getColorTable(&table.record, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 6), table.entries);
  EXPECT_EQ(back[6], 0xEE) << "nothing past the entries";

  TestTable empty(DSM_TEXEL_LA8, {{5, 6}}, false);
  empty.record.entryCount = 0;
  EXPECT_EQ(dsm.storeColorTable(&empty.record, GL_RGBA, GL_UNSIGNED_BYTE, rgba), 0);
  EXPECT_EQ(empty.entries, (std::vector<uint8_t>{5, 6}));
  empty.record.entryCount = 1;
  empty.record.formatWords[DSM_COLOR_TABLE_FORMAT_WORD] = DSM_TEXEL_DEPTH16;
  EXPECT_EQ(dsm.storeColorTable(&empty.record, GL_RGBA, GL_UNSIGNED_BYTE, rgba), 0);
  EXPECT_EQ(empty.entries, (std::vector<uint8_t>{5, 6}));
}

} // namespace
