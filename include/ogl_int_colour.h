// The one conversion of a signed 32-bit colour component to float,
// (2c + 1) / (2^32 - 1), shared by the client driver (pipeline calls and
// display lists) and the device module (device-direct calls), so that a
// value reads back the same whichever path took it.
#pragma once

#include <cstdint>

inline float oglIntColourToFloat(int32_t c) { return float((2.0 * double(c) + 1.0) * (1.0 / 4294967295.0)); }
