// What the device module keeps once per process: the software fragment
// scratch and the two span buffers every context of the process shares, and
// the rasterizers the process's environment disables. The simulated
// processes share one loaded module, so each process's copy is kept by its
// process instance (win32_currentProcessInstance: a process served an ended
// one's id starts afresh), as a real process maps its own copy of the
// module's data.
#pragma once

#include "dsm_rasterizer_table.h"

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t { DSM_FRAGMENT_SCRATCH_BYTES = 4096, DSM_SPAN_BUFFER_BYTES = 25600 };

struct DsmProcessData {
  unsigned char fragmentScratch[DSM_FRAGMENT_SCRATCH_BYTES];
  unsigned char spanBuffers[2][DSM_SPAN_BUFFER_BYTES];
  // The names read from VTOGL_CORVAN_DISABLE_RASTERIZERS and the rows they
  // marked: the mark holds for every later context of the process.
  std::vector<std::string> disabledNames;
  bool rowDisabled[DSM_RASTERIZER_ROWS];
};

// The calling process's data, made (zeroed) on first use; never freed, so a
// context may keep pointers into it. Null only when memory ran out.
DsmProcessData *vtCorvanDSM_processData(void);
