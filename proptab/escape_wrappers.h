// The escapes the extension sends on the desktop window's device context:
// re-apply the colour and stereo settings, ask for the texture memory, read
// the board's model word, and reload the kernel-level module.
#pragma once

#include "win32/win32.h"

#include <cstdint>

// The word at offset 0 of the board's address space on the four-chip model.
#define FOUR_CHIP_MODEL_SIGNATURE 0x49443D4Du

int ApplyColorSettings();
int ApplyStereoSettings();
uint32_t QueryTextureMemory();
BOOL IsFourChipBoard();
int ReloadKernelDriver();

// The stereo timing warning is due only when the kernel refused stereo sync
// (answer 1); a failed or busy escape is no refusal.
inline bool StereoSyncRefused(int applyStereoResult) { return applyStereoResult == 1; }
