// The four pixel-stage chains a device context starts with.
#include "dsm/dsm_world.h"
#include "dsm_pixel_paths.h"

namespace dsm_test {
namespace {

class DsmPixelChains : public DsmWorld {};

TEST_F(DsmPixelChains, CreationSetsUpFourChainsThatSelectAtTheirFirstUse) {
  ASSERT_EQ(create(), 0);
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
    EXPECT_EQ(chain.selectedStages, 0u);
  }
}

TEST(DsmPixelChain, TestedMasksAreTheUnionOfTheRowsWithinTheRequiredStages) {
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
  vtCorvanDSM_initPixelChain(&chain, 0x59, table);
  EXPECT_EQ(chain.requiredStages, 0x59u);
  EXPECT_EQ(chain.descriptorTable, table);
  EXPECT_EQ(chain.pathFlagsTested, 0x04000000u) << "stage bits are left out";
  EXPECT_EQ(chain.remfTested, 0x3u);
  EXPECT_EQ(chain.rmmfTested, 0x30u);
  EXPECT_EQ(chain.bfdTested, 0x300u);
  // The get row's input side and the put row's output side.
  EXPECT_EQ(chain.fbFormatsTested, 0x200100u | 0x02000004u);
}

} // namespace
} // namespace dsm_test
