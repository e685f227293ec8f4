// The vertex formats with a fixed input program of their own (format bit
// DSM_FORMAT_PRESET): the module's producers that write their data packets
// themselves rather than through the packed-vertex copy.
#pragma once

#include <cstdint>

struct DsmFormatPreset {
  uint32_t format;
  uint32_t programWords;   // words of the program, one per data word it routes
  uint32_t vertsPerPacket; // items one data packet carries at most
  const uint32_t *program;
};

// The preset of format, or nullptr when the module has none.
const DsmFormatPreset *vtCorvanDSM_findFormatPreset(uint32_t format);
