// The environment table: 28 variables read once per process, exported as
// vtOgl_envTable. The device module reads rows by position, so the row order
// is part of the interface.
#pragma once

#include "lark_export.h"

struct OglEnvEntry {
  const char *name;
  const char *value; // NULL when the variable is unset
};

// X(name): the rows in table order.
#define OGL_ENV_ROWS(X)                    \
  X(VTOGL_FORCE_PQD)                       \
  X(VTOGL_LIB_PATH)                        \
  X(VTOGL_LIGHTING_SPACE)                  \
  X(VTOGLINT_DSM_DISABLE_ACCELERATION)     \
  X(VTOGLINT_DSM_DISABLE_CLEAR_TEARING)    \
  X(VTOGLINT_DSM_DISABLE_RASTERIZERS)      \
  X(VTOGLINT_DSM_DISABLE_TEXTURE_MAP_HW)   \
  X(VTOGLINT_DSM_DMA_BLOCKSIZE)            \
  X(VTOGLINT_DSM_ENABLE_DB_TEARING)        \
  X(VTOGLINT_DSM_SHOW_WINNER)              \
  X(VTOGLINT_DUMP_SPANS)                   \
  X(VTOGLINT_DUMP_VDS)                     \
  X(VTOGLINT_ENABLE_MIT_SHMEM)             \
  X(VTOGLINT_FORCE_INDIRECT_CONTEXTS)      \
  X(VTOGLINT_FORCE_NOHADD)                 \
  X(VTOGLINT_FORCE_RK11)                   \
  X(VTOGL_FORCE_QXB)                       \
  X(VTOGLINT_GLU_ERROR_PATH)               \
  X(VTOGLINT_LOAD_VERBOSE)                 \
  X(VTOGLINT_TXTR_SHMEM_THRESHOLD)         \
  X(VTOGLINT_USE_C_STREAMLINES)            \
  X(VTOGLINT_USE_RK20_ASM)                 \
  X(VTOGLINT_USE_RK20_C)                   \
  X(VTOGLTEMP_FRAG_OP_SHOW_CALLS)          \
  X(VTOGLTEMP_TEXTURE3D)                   \
  X(VTOGL_ALLOW_LOCAL_INDIRECT_CONTEXTS)   \
  X(VTOGL_DSM_ENABLE_FAST_BUFFER_SWAP)     \
  X(VTOGL_DISABLE_PREFETCH)

// Row numbers: OGL_ENV_VTOGL_FORCE_PQD == 0 ...
enum OglEnvRow : int {
#define OGL_ENV_ROW_INDEX(name) OGL_ENV_##name,
  OGL_ENV_ROWS(OGL_ENV_ROW_INDEX)
#undef OGL_ENV_ROW_INDEX
  OGL_ENV_ROW_COUNT
};
static_assert(OGL_ENV_ROW_COUNT == 28);

// The rows, then a terminating row {NULL, NULL}.
LARK_EXPORT_C OglEnvEntry vtOgl_envTable[OGL_ENV_ROW_COUNT + 1];

// Fills every value from the process environment the first time it is
// called in the process; later calls change nothing.
void vtOgl_fillEnvTable(void);
