// Each wrapper takes the desktop window's device context for its one escape
// and releases it before returning, whatever the escape answered.
#include "escape_wrappers.h"

#include "ogl_escape.h"

static int desktopEscape(int escape, int inputSize, const void *input, int outputSize, void *output) {
  const HWND desktop = GetDesktopWindow();
  const HDC dc = GetWindowDC(desktop);
  const int result =
      ExtEscape(dc, escape, inputSize, static_cast<LPCSTR>(input), outputSize, static_cast<LPSTR>(output));
  ReleaseDC(desktop, dc);
  return result;
}

// A header-only OPENGL_CMD: no window object, no kernel context.
static int headerOnlyCommand(uint32_t subCommand, int outputSize, void *output) {
  OglCmdHeader header{};
  header.subCommand = subCommand;
  return desktopEscape(OPENGL_CMD, int(sizeof header), &header, outputSize, output);
}

int ApplyColorSettings() { return headerOnlyCommand(OGLCMD_APPLY_COLOR_SETTINGS, 0, nullptr); }

int ApplyStereoSettings() { return headerOnlyCommand(OGLCMD_APPLY_STEREO_SETTINGS, 0, nullptr); }

uint32_t QueryTextureMemory() {
  uint32_t banks = 0;
  if (headerOnlyCommand(OGLCMD_GET_TEXTURE_MEMORY, int(sizeof banks), &banks) == 0)
    return 0;
  return banks;
}

BOOL IsFourChipBoard() {
  const uint32_t offset = 0;
  uint32_t word = 0;
  if (desktopEscape(ESC_READ_REGISTER, int(sizeof offset), &offset, int(sizeof word), &word) == 0)
    return FALSE;
  return word == FOUR_CHIP_MODEL_SIGNATURE;
}

int ReloadKernelDriver() { return desktopEscape(ESC_RELOAD_OPENGL, 0, nullptr, 0, nullptr); }
