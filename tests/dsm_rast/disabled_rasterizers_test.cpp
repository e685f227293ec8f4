// VTOGL_CORVAN_DISABLE_RASTERIZERS: the name list and the marks it leaves in
// the process-wide table for every later context.
#include "dsm_rast/rast_world.h"

#include "dsm_rasterizer_table.h"
#include "dsm_selection_flags.h"
#include "win32/win32.h"

#include <cstdlib>
#include <string>

namespace dsm_test {
namespace {

constexpr const char *kVariable = "VTOGL_CORVAN_DISABLE_RASTERIZERS";
constexpr DWORD kOtherProcess = 4242;

class DsmRastDisabled : public RastWorld {
 protected:
  void TearDown() override {
    unsetenv(kVariable);
    RastWorld::TearDown();
  }
  std::vector<int> marked() const {
    std::vector<int> rows;
    for (int r = 0; r < DSM_RASTERIZER_ROWS; ++r) {
      const DsmRasterizerRow &row = priv->rasterizerTable[r];
      if ((row.bfdOne & BFD_DO_NOT_BID) && (row.bfdMask & BFD_DO_NOT_BID)) rows.push_back(r);
    }
    return rows;
  }
};

TEST_F(DsmRastDisabled, NamedProgramsStayDisabledForEveryLaterContext) {
  setenv(kVariable, " corvan_gp_rgba, corvan_gp_tm_points junk,,x", 1);
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  EXPECT_TRUE(vtCorvanDSM_isRasterizerDisabled("corvan_gp_rgba"));
  EXPECT_TRUE(vtCorvanDSM_isRasterizerDisabled("x"));
  // Only the value's leading white space is skipped: the blank after the
  // first comma ends an empty name, and the rest up to the next comma goes.
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("corvan_gp_tm_points"));
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("junk"));
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("CORVAN_GP_RGBA"));
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled(""));
  const std::vector<int> rows = {7, 8, 9, 10, 11, 12, 13};
  EXPECT_EQ(marked(), rows);
  const uint32_t noAccelerator = BFD_GA_DISABLED;
  priv->rmmf |= RMMF_COLOR_RGBA;
  EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_TRIANGLES, noAccelerator), -1);
  EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_POINTS, noAccelerator), -1);
  EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_POINTS, BFD_NO_HW_TEXTURE), 18);
  EXPECT_TRUE(priv->classSelectionMasks[GL_POINTS].bfd & BFD_DO_NOT_BID);

  // A second context without the variable: the list is empty, the rows stay
  // disabled.
  unsetenv(kVariable);
  TearDown();
  RastWorld::SetUp();
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("x"));
  EXPECT_EQ(marked(), rows);
  priv->rmmf |= RMMF_COLOR_RGBA;
  EXPECT_EQ(vtCorvanDSM_chooseRasterizer(priv, GL_TRIANGLES, noAccelerator), -1);

  // The marks and the list are the process's: another process's context
  // bids with every row.
  TearDown();
  win32_setCurrentProcessId(kOtherProcess);
  RastWorld::SetUp();
  makeContext(rgbaFormat(8, 8, 8, 0, 24));
  EXPECT_TRUE(marked().empty());
  TearDown();
  win32_setCurrentProcessId(1);
  RastWorld::SetUp();
}

TEST_F(DsmRastDisabled, AtMostAHundredNamesAreKept) {
  std::string value;
  for (int i = 0; i <= 100; ++i) value += "n" + std::to_string(i) + (i % 2 ? "," : "\ttail,");
  setenv(kVariable, value.c_str(), 1);
  vtCorvanDSM_readDisabledRasterizers();
  EXPECT_TRUE(vtCorvanDSM_isRasterizerDisabled("n0"));
  EXPECT_TRUE(vtCorvanDSM_isRasterizerDisabled("n99"));
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("n100"));
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("tail"));
  setenv(kVariable, "", 1);
  vtCorvanDSM_readDisabledRasterizers();
  EXPECT_FALSE(vtCorvanDSM_isRasterizerDisabled("n0"));
}

} // namespace
} // namespace dsm_test
