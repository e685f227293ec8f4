// The four pixel-stage chains a device context starts with.
#include "dsm/dsm_world.h"
#include "pixel_engine.h"
#include "dsm_pixel_paths.h"
#include "dsm_selection_flags.h"

#include <string>
#include <vector>

namespace dsm_test {
namespace {

// These tests check how a device context picks the table rows that carry out a pixel operation,
// and when it may keep an earlier pick. Creating a context gives each pixel class a chain holding
// its required stages and a row table but no rows. A selection then reads the path flags, the
// enable bits, the frame-buffer mask and the client's format and type, and stores the chosen rows
// in the chain. The staleness check compares a later operation with that stored choice. The tests
// write those inputs straight into the private context, so they must do it after creation and
// before selecting.
class DsmPixelChains : public DsmWorld {};

TEST_F(DsmPixelChains, CreationSetsUpFourChainsThatSelectAtTheirFirstUse) {
  ASSERT_EQ(create(), 0);
  // The position in this array is the class number. The stage bits add up: 0x58 is get 0x40,
  // transfer 0x10 and pack 0x08, while 0x37 has unpack 0x20, transfer 0x10 and zoom 0x04 beside
  // 0x03.
  const struct {
    uint32_t stages;
    const PixelStageDescriptor *table;
  } expected[DSM_PIXEL_CLASSES] = {{0x58, vtCorvanDSM_pixelStageTable},
                                   {0x57, vtCorvanDSM_pixelStageTable},
                                   {0x37, vtCorvanDSM_pixelStageTable},
                                   {0x23, vtCorvanDSM_bitmapStageTable}};
  for (int k = 0; k < DSM_PIXEL_CLASSES; ++k) {
    SCOPED_TRACE(k);
    const PixelStageChain &chain = priv->pixelChains[k];
    EXPECT_EQ(chain.requiredStages, expected[k].stages);
    EXPECT_EQ(chain.descriptorTable, expected[k].table);
    EXPECT_EQ(chain.stageCount, 0u);
    // Every class requires at least one stage, so zero here cannot equal requiredStages and no
    // chain looks already selected.
    EXPECT_EQ(chain.selectedStages, 0u);
  }
}

TEST(DsmPixelChain, TestedMasksAreTheUnionOfTheRowsWithinTheRequiredStages) {
  // After the stage bits a row holds value and mask pairs for path flags, remf, rmmf, bfd, input
  // format and output format. The rows use different bits so that one wrongly counted shows up in
  // the union. The get row's output 0x5 and the put row's input 0x77 must stay out of the format
  // mask.
  const PixelStageDescriptor table[] = {
      // Get, transfer, pack: within a read chain.
      {0x58, 0x04000001, 0x0400007F, 0, 0x1, 0, 0x10, 0, 0x100, 0x200100, 0x200100, 0x5, 0x5, nullptr, "GXP"},
      // Put with a format on its output side.
      {0x01, 0, 0x20, 0, 0x2, 0, 0x20, 0, 0x200, 0x77, 0x77, 0x02000004, 0x02000004, nullptr, "P"},
      // Unpack is not required for reading: this row tests nothing of it.
      {0x20, 0, 0x40000000, 0, 0x8000, 0, 0x8000, 0, 0x8000, 0x1, 0x1, 0x1, 0x1, nullptr, "U"},
      {},
      // Past the end.
      {0x08, 0, 0x80000000, 0, 0x4, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, "after"},
  };
  PixelStageChain chain{};
  // 0x59 contains both 0x58 and 0x01, so the first two rows count, but it lacks 0x20. The last
  // row's 0x08 would fit, so only the empty row before it, which ends the table, keeps it out.
  vtCorvanDSM_initPixelChain(&chain, 0x59, table);
  EXPECT_EQ(chain.requiredStages, 0x59u);
  EXPECT_EQ(chain.descriptorTable, table);
  // The two rows' masks give 0x0400007F | 0x20, and removing the seven stage bits 0x7F leaves
  // 0x04000000.
  EXPECT_EQ(chain.pathFlagsTested, 0x04000000u) << "stage bits are left out";
  EXPECT_EQ(chain.remfTested, 0x3u);
  EXPECT_EQ(chain.rmmfTested, 0x30u);
  EXPECT_EQ(chain.bfdTested, 0x300u);
  // The get row's input side and the put row's output side.
  EXPECT_EQ(chain.fbFormatsTested, 0x200100u | 0x02000004u);
}

} // namespace
} // namespace dsm_test

// The rows a selection chose, as indices of the class's table.
namespace dsm_test {
namespace {

// The stages are pointers into the chain's own table, so subtracting the table's start gives the
// row index. Only the first stageCount entries are read, and their order is kept because the cases
// compare execution order.
std::vector<int> chosenRows(const PixelStageChain &chain) {
  std::vector<int> rows;
  for (uint32_t i = 0; i < chain.stageCount; ++i) rows.push_back(int(chain.stages[i] - chain.descriptorTable));
  return rows;
}

// A selection case: the class, the required stages, the operation's path
// flags, REMF and BFD, the frame-buffer side's mask, the client's format and
// type, and the rows expected in execution order.
struct ChoiceCase {
  const char *what;
  int pixelClass;
  uint32_t required;
  uint32_t pathFlags;
  uint32_t remf;
  uint32_t fbFormat;
  uint32_t format, type;
  std::vector<int> rows;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside ChoiceCase. It
// makes a failing case print its description instead of raw bytes.
void PrintTo(const ChoiceCase &c, std::ostream *out) { *out << c.what; }

constexpr uint32_t kNoSwap = 0x01000000; // unpack swap-bytes and LSB-first off
constexpr uint32_t kCopying = 0x04000000;
// Each mask joins a format bit and a type bit: 0x200100 is RGBA 0x100 with unsigned byte 0x200000,
// and 0x02000001 is colour index 0x1 with unsigned int 0x02000000.
constexpr uint32_t kRgbaAlpha = 0x200100, kRgbx = 0x200200, kIndexFb = 0x02000001;
constexpr uint32_t kStencilFb = 0x200002, kDepthFb = 0x02000004;

// The expected numbers are positions in the driver's real tables, so inserting or moving a row
// there shifts them. Bitmap cases index the bitmap table; draw and copy cases share the other one,
// which is why row 3 ends both depth draws and depth copies. Execution order need not follow table
// order, as {18, 5} shows.
const ChoiceCase kChoices[] = {
    {"bitmap without swap or LSB-first: the fast bitmap alone", DSM_PIXEL_BITMAP, 0x23, kNoSwap, 0, 0x08000001,
     GL_COLOR_INDEX, GL_BITMAP, {0}},
    {"bitmap with LSB-first: re-packed rows, then the board", DSM_PIXEL_BITMAP, 0x23, 0, 0, 0x08000001,
     GL_COLOR_INDEX, GL_BITMAP, {4, 1}},
    {"RGBA bytes into an RGBA visual", DSM_PIXEL_DRAW, 0x23, kNoSwap, 0, kRgbaAlpha, GL_RGBA, GL_UNSIGNED_BYTE, {1}},
    {"RGB bytes into a visual without alpha planes", DSM_PIXEL_DRAW, 0x23, kNoSwap, 0, kRgbx, GL_RGB,
     GL_UNSIGNED_BYTE, {2}},
    {"RGBA bytes with swap-bytes set", DSM_PIXEL_DRAW, 0x23, 0, 0, kRgbaAlpha, GL_RGBA, GL_UNSIGNED_BYTE, {18, 5}},
    {"RGBA bytes with 2-D texturing", DSM_PIXEL_DRAW, 0x23, kNoSwap, REMF_TEXTURE_2D, kRgbaAlpha, GL_RGBA,
     GL_UNSIGNED_BYTE, {18, 5}},
    {"floats into an RGBA visual", DSM_PIXEL_DRAW, 0x23, kNoSwap, 0, kRgbaAlpha, GL_RGBA, GL_FLOAT, {18, 5}},
    {"floats with zoom", DSM_PIXEL_DRAW, 0x27, kNoSwap, 0, kRgbaAlpha, GL_RGBA, GL_FLOAT, {16, 5}},
    {"floats with transfer and zoom", DSM_PIXEL_DRAW, 0x37, kNoSwap, 0, kRgbaAlpha, GL_RGBA, GL_FLOAT, {15, 5}},
    {"stencil indices", DSM_PIXEL_DRAW, 0x23, kNoSwap, 0, kStencilFb, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, {18, 5}},
    {"stencil indices with transfer", DSM_PIXEL_DRAW, 0x33, kNoSwap, 0, kStencilFb, GL_STENCIL_INDEX, GL_SHORT,
     {17, 5}},
    {"colour indices into a colour-index visual", DSM_PIXEL_DRAW, 0x23, kNoSwap, 0, kIndexFb, GL_COLOR_INDEX,
     GL_UNSIGNED_BYTE, {22, 4}},
    {"colour indices with transfer and zoom", DSM_PIXEL_DRAW, 0x37, kNoSwap, 0, kIndexFb, GL_COLOR_INDEX,
     GL_UNSIGNED_BYTE, {19, 4}},
    {"depth components", DSM_PIXEL_DRAW, 0x23, kNoSwap, 0, kDepthFb, GL_DEPTH_COMPONENT, GL_FLOAT, {22, 3}},
    {"depth components with zoom", DSM_PIXEL_DRAW, 0x27, kNoSwap, 0, kDepthFb, GL_DEPTH_COMPONENT, GL_FLOAT,
     {20, 3}},
    {"copy of colour: the board's copy", DSM_PIXEL_COPY, 0x43, kNoSwap | kCopying, 0, kRgbaAlpha, GL_RGBA,
     GL_UNSIGNED_BYTE, {0}},
    {"copy of colour with texturing", DSM_PIXEL_COPY, 0x43, kNoSwap | kCopying, REMF_TEXTURE_2D, kRgbaAlpha, GL_RGBA,
     GL_UNSIGNED_BYTE, {7, 29}},
    {"copy of colour in a colour-index visual with texturing", DSM_PIXEL_COPY, 0x43, kCopying, REMF_TEXTURE_1D,
     kIndexFb, GL_COLOR_INDEX, GL_UNSIGNED_INT, {8, 29}},
    {"copy of stencil", DSM_PIXEL_COPY, 0x43, kCopying, 0, kStencilFb, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, {7, 29}},
    {"copy of colour with zoom", DSM_PIXEL_COPY, 0x47, kCopying, 0, kRgbaAlpha, GL_RGBA, GL_UNSIGNED_BYTE, {7, 24}},
    {"copy of colour with transfer and zoom", DSM_PIXEL_COPY, 0x57, kCopying, 0, kRgbx, DSM_FORMAT_RGBX,
     GL_UNSIGNED_BYTE, {7, 23}},
    {"copy of stencil with transfer", DSM_PIXEL_COPY, 0x53, kCopying, 0, kStencilFb, GL_STENCIL_INDEX,
     GL_UNSIGNED_BYTE, {7, 25}},
    {"copy of depth", DSM_PIXEL_COPY, 0x43, kCopying, 0, kDepthFb, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {8, 3}},
    {"copy of depth with zoom", DSM_PIXEL_COPY, 0x47, kCopying, 0, kDepthFb, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
     {8, 27, 3}},
    {"copy of depth with transfer and zoom", DSM_PIXEL_COPY, 0x57, kCopying, 0, kDepthFb, GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT, {8, 26, 3}},
    {"copy of depth with transfer", DSM_PIXEL_COPY, 0x53, kCopying, 0, kDepthFb, GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT, {8, 28, 3}},
};

class PixelChainChoice : public DsmWorld, public ::testing::WithParamInterface<ChoiceCase> {};

// Each case runs on a context of its own, so no earlier choice can be mistaken for a fresh one.
TEST_P(PixelChainChoice, TheGreedyScanTakesTheseRows) {
  const ChoiceCase &c = GetParam();
  ASSERT_EQ(create(), 0);
  priv->fragment.pixelPathFlags = c.pathFlags;
  priv->remf = c.remf;
  // Overwriting the mask lets one kind of context stand for RGBA, colour-index, stencil and depth
  // targets alike.
  priv->fbFormatMask = c.fbFormat;
  PixelStageChain &chain = priv->pixelChains[c.pixelClass];
  // Replaces the full set from creation: 0x23 for a draw, for example, is 0x37 without transfer
  // 0x10 and zoom 0x04.
  chain.requiredStages = c.required;
  vtCorvanDSM_choosePixelStages(priv, c.pixelClass, c.format, c.type);
  EXPECT_EQ(chosenRows(chain), c.rows);
  // The chosen rows must together cover every required stage; a match in the row list alone would
  // not show that the chain recorded it.
  EXPECT_EQ(chain.selectedStages, c.required);
  // A chain that cannot be built reports GL_OUT_OF_MEMORY, so an empty list means the selection
  // completed.
  EXPECT_TRUE(allocations().errors.empty());
  EXPECT_FALSE(vtCorvanDSM_pixelChainStale(priv, c.pixelClass, c.format, c.type)) << "the choice is cached";
}

// Test names may hold only letters, digits and underscores, so the index is used instead of the
// description. Adding a case in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Outcomes, PixelChainChoice, ::testing::ValuesIn(kChoices),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// Starts from one cached choice and changes one input at a time, so the order of the steps
// matters: each check relies on the state the earlier ones left.
TEST_F(DsmPixelChains, TheCacheReselectsOnlyForWhatTheRowsTest) {
  ASSERT_EQ(create(), 0);
  priv->fragment.pixelPathFlags = kNoSwap;
  priv->fbFormatMask = kRgbaAlpha;
  PixelStageChain &chain = priv->pixelChains[DSM_PIXEL_DRAW];
  chain.requiredStages = 0x23;
  vtCorvanDSM_choosePixelStages(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_UNSIGNED_BYTE);
  ASSERT_EQ(chosenRows(chain), std::vector<int>{1});
  // Bits no row of the draw class tests.
  priv->remf |= REMF_LINE_SMOOTH | REMF_POLYGON_STIPPLE;
  priv->fragment.pixelPathFlags |= 0x00800000; // the pack bit only the read rows test
  EXPECT_FALSE(vtCorvanDSM_pixelChainStale(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_UNSIGNED_BYTE));
  // What the rows test, the format, the type and the stages each make it stale.
  EXPECT_TRUE(vtCorvanDSM_pixelChainStale(priv, DSM_PIXEL_DRAW, GL_RGB, GL_UNSIGNED_BYTE));
  EXPECT_TRUE(vtCorvanDSM_pixelChainStale(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_FLOAT));
  priv->remf |= REMF_TEXTURE_2D;
  // Format and type equal the cached ones again, so the texture bit alone must cause this.
  EXPECT_TRUE(vtCorvanDSM_pixelChainStale(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_UNSIGNED_BYTE));
  // Selecting again makes the cache current with texturing on, so that the next check sees only
  // the added zoom stage.
  vtCorvanDSM_choosePixelStages(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_UNSIGNED_BYTE);
  EXPECT_EQ(chosenRows(chain), (std::vector<int>{18, 5})) << "texturing drops the fast row";
  chain.requiredStages = 0x27;
  EXPECT_TRUE(vtCorvanDSM_pixelChainStale(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_UNSIGNED_BYTE));
  // Back to the stages of the last selection; otherwise the check below would pass because of 0x27
  // and prove nothing about the frame-buffer mask.
  chain.requiredStages = 0x23;
  priv->fbFormatMask = kRgbx;
  EXPECT_TRUE(vtCorvanDSM_pixelChainStale(priv, DSM_PIXEL_DRAW, GL_RGBA, GL_UNSIGNED_BYTE));
}

TEST(DsmPixelFormatMask, FormatsAndTypesFoldIntoOneMaskAndBack) {
  const struct {
    uint32_t format, type, mask;
  } cases[] = {
      {GL_COLOR_INDEX, GL_BITMAP, 0x08000001},     {GL_RGBA, GL_UNSIGNED_BYTE, 0x200100},
      {DSM_FORMAT_RGBX, GL_UNSIGNED_BYTE, 0x200200}, {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0x02000004},
      {GL_LUMINANCE_ALPHA, GL_SHORT, 0x400800},    {DSM_FORMAT_BGR_PACKED, DSM_TYPE_4444, 0x88000},
      {GL_INTENSITY, DSM_TYPE_332, 0x10001000},    {GL_BGRA_EXT, GL_FLOAT, 0x4004000},
      {0x1234, 0x5678, 0},                          {GL_ALPHA, GL_BYTE, 0x100040},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(vtCorvanDSM_pixelFormatMask(c.format, c.type), c.mask);
    // An unknown format and type give zero, which has no bits to turn back.
    if (!c.mask) continue;
    uint32_t format = 0, type = 0;
    vtCorvanDSM_pixelFormatFromMask(c.mask, &format, &type);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(type, c.type);
  }
  // Priority: colour index before RGB before RGBX before RGBA; unsigned byte
  // first among the types; a part without bits leaves its output alone.
  uint32_t format = 7, type = 9;
  // The mask holds format bits 0x1, 0x100 and 0x200 and type bits 0x200000 and 0x02000000, so both
  // parts need the priority rule.
  vtCorvanDSM_pixelFormatFromMask(0x02200301, &format, &type);
  EXPECT_EQ(format, uint32_t(GL_COLOR_INDEX));
  EXPECT_EQ(type, uint32_t(GL_UNSIGNED_BYTE));
  // 0x380 has the format bits 0x80, 0x100 and 0x200 but no type bit, so type still holds the
  // unsigned byte from the call above.
  vtCorvanDSM_pixelFormatFromMask(0x380, &format, &type);
  EXPECT_EQ(format, uint32_t(GL_RGB));
  EXPECT_EQ(type, uint32_t(GL_UNSIGNED_BYTE)) << "kept";
}

} // namespace
} // namespace dsm_test
