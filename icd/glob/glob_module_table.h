// The process-wide cache of loaded device modules and the binding of a new
// context to its device module. Rows, their names and loaded libraries are
// never released. Only context creation touches the table, under the
// context lock.
#pragma once

#include "glob_context.h"
#include "sum_context.h"

#include <cstdint>

enum : uint32_t {
  GLOB_KEY_SOFTWARE_MODULE = 0x11111111, // "pqd.dll", "_vtPQD_info"
  GLOB_KEY_BOARD_MODULE = 0x22222222,    // named by the kernel module
};
enum : int {
  GLOB_MODULE_ROWS = 5,
  GLOB_NAME_BLOCK_BYTES = 35,   // library name, then the info-entry name
  GLOB_INFO_NAME_OFFSET = 15,
  GLOB_NAME_ESCAPE_OUTPUT = 256,
  GLOB_NAME_BUSY_RETRIES = 64,  // busy answers to the name escape repeated at most this often
};

struct GlobModuleRow {
  uint32_t key; // 0: empty
  char *libraryName;
  char *infoEntryName;
  HMODULE module;
  uint32_t reserved;
  DsmInfoFn infoEntry;
};
extern GlobModuleRow vtGlob_moduleTable[GLOB_MODULE_ROWS];

// The row with key, else the first empty row; GLOB_MODULE_ROWS when neither.
int32_t vtGlob_findModuleRow(uint32_t key);
// Loads (once) the module of key and gives its info entry. 0 or -1.
int32_t vtGlob_loadDeviceModule(uint32_t key, DsmInfoFn *info, uint8_t *softwareModule, HDC dc);
// The board module, or the software module when VTOGL_FORCE_PQD is set. 0
// or -1.
int32_t vtGlob_bindDeviceModule(GlobContext *glob, SumContext *sum, HDC dc);
