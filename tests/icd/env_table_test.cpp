// The exported environment table: its rows in interface order, filled from
// the environment by the first DrvValidateVersion and never refreshed.
#include "larkgl_library.h"
#include "ogl_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Looks the table up in the loaded library by symbol name and compares its rows by position with
// kRows, so reordering either side is a failure. The test clears and sets the variables first,
// checks that the values are still null, then lets DrvValidateVersion fill them. A second call
// after further changes must leave them as they were. Since the fill happens once per process, all
// of this sits in one test, and an earlier DrvValidateVersion call in the same process would break
// it.
const char *const kRows[] = {
    "VTOGL_FORCE_PQD",
    "VTOGL_LIB_PATH",
    "VTOGL_LIGHTING_SPACE",
    "VTOGLINT_DSM_DISABLE_ACCELERATION",
    "VTOGLINT_DSM_DISABLE_CLEAR_TEARING",
    "VTOGLINT_DSM_DISABLE_RASTERIZERS",
    "VTOGLINT_DSM_DISABLE_TEXTURE_MAP_HW",
    "VTOGLINT_DSM_DMA_BLOCKSIZE",
    "VTOGLINT_DSM_ENABLE_DB_TEARING",
    "VTOGLINT_DSM_SHOW_WINNER",
    "VTOGLINT_DUMP_SPANS",
    "VTOGLINT_DUMP_VDS",
    "VTOGLINT_ENABLE_MIT_SHMEM",
    "VTOGLINT_FORCE_INDIRECT_CONTEXTS",
    "VTOGLINT_FORCE_NOHADD",
    "VTOGLINT_FORCE_RK11",
    "VTOGL_FORCE_QXB",
    "VTOGLINT_GLU_ERROR_PATH",
    "VTOGLINT_LOAD_VERBOSE",
    "VTOGLINT_TXTR_SHMEM_THRESHOLD",
    "VTOGLINT_USE_C_STREAMLINES",
    "VTOGLINT_USE_RK20_ASM",
    "VTOGLINT_USE_RK20_C",
    "VTOGLTEMP_FRAG_OP_SHOW_CALLS",
    "VTOGLTEMP_TEXTURE3D",
    "VTOGL_ALLOW_LOCAL_INDIRECT_CONTEXTS",
    "VTOGL_DSM_ENABLE_FAST_BUFFER_SWAP",
    "VTOGL_DISABLE_PREFETCH",
};

TEST(IcdEnvTable, RowsInOrderFilledOnceByTheFirstValidateVersion) {
  // Values inherited from the calling shell would otherwise appear in rows that are expected to be
  // null.
  for (const char *name : kRows) unsetenv(name);
  setenv("VTOGL_FORCE_PQD", "", 1); // set but empty still counts as set
  setenv("VTOGLINT_DSM_DISABLE_ACCELERATION", "1", 1);
  setenv("VTOGLTEMP_TEXTURE3D", "on", 1);

  auto *table = larkglSymbol<OglEnvEntry>("vtOgl_envTable");
  auto validate = larkglFunction<int (*)(uint32_t)>("DrvValidateVersion");
  ASSERT_NE(table, nullptr);
  ASSERT_NE(validate, nullptr);
  constexpr int kCount = sizeof(kRows) / sizeof(kRows[0]);
  // Ties the list to the library's row constants, so the loop index can be used with the OGL_ENV_
  // cases below.
  static_assert(kCount == OGL_ENV_ROW_COUNT);
  for (int row = 0; row < kCount; ++row) {
    EXPECT_STREQ(table[row].name, kRows[row]) << row;
    EXPECT_EQ(table[row].value, nullptr) << "filled before DrvValidateVersion: " << kRows[row];
  }
  // A row with a null name follows the last of the 28 rows, at table[28], and ends the table.
  EXPECT_EQ(table[kCount].name, nullptr);
  EXPECT_EQ(table[kCount].value, nullptr);

  EXPECT_EQ(validate(0x00010000), 1);
  // Run after both calls with the same expectations. An unset variable gives null while one set to
  // nothing gives an empty string, and the two must stay distinct.
  auto expectValues = [&] {
    for (int row = 0; row < kCount; ++row) {
      SCOPED_TRACE(kRows[row]);
      switch (row) {
        case OGL_ENV_VTOGL_FORCE_PQD: EXPECT_STREQ(table[row].value, ""); break;
        case OGL_ENV_VTOGLINT_DSM_DISABLE_ACCELERATION: EXPECT_STREQ(table[row].value, "1"); break;
        case OGL_ENV_VTOGLTEMP_TEXTURE3D: EXPECT_STREQ(table[row].value, "on"); break;
        default: EXPECT_EQ(table[row].value, nullptr);
      }
    }
    EXPECT_EQ(table[kCount].value, nullptr);
  };
  expectValues();

  // One variable is changed, one is added and one is removed, so a refresh of any of these kinds
  // would show.
  setenv("VTOGLTEMP_TEXTURE3D", "off", 1);
  setenv("VTOGL_LIB_PATH", "/elsewhere", 1);
  unsetenv("VTOGLINT_DSM_DISABLE_ACCELERATION");
  EXPECT_EQ(validate(0xFFFFFFFF), 1);
  expectValues();
}

} // namespace
