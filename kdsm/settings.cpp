// The module's settings under the subkey "OpenGL", read through the
// miniport's setting control code. Text values arrive as 16-bit characters;
// a switch is decided by the low byte of the first one.
#include <cstring>

#include "kdsm.h"

const KdsmSwitchInfo kKdsmSwitches[KDSM_SWITCH_COUNT] = {
#define KDSM_SWITCH_ROW(name, bytes, missing, rule) {#name, bytes, missing, rule},
    KDSM_SWITCH_SETTINGS(KDSM_SWITCH_ROW)
#undef KDSM_SWITCH_ROW
};

uint32_t vtKdsm_readSetting(const char *name, void *buffer, uint32_t size) {
  DrvOglSettingRequest request{"OpenGL", name, buffer, size};
  DWORD returned = 0;
  return EngDeviceIoControl(g_kdsmBoard->block.miniportHandle, IOCTL_DRV_READ_OPENGL_SETTING, &request,
                            sizeof request, nullptr, 0, &returned) == 0
             ? 1
             : 0;
}

size_t vtKdsm_narrowSetting(const char16_t *text, size_t count, char *out, size_t bytes) {
  if (bytes == 0)
    return 0;
  size_t n = 0;
  for (; n < count && n + 1 < bytes && text[n] != 0; ++n)
    out[n] = text[n] < 0x80 ? char(text[n]) : '?';
  out[n] = '\0';
  return n;
}

uint32_t vtKdsm_switchValue(KdsmSwitchRule rule, char16_t first) {
  const unsigned char c = static_cast<unsigned char>(first & 0xFF);
  return rule == KDSM_ON_IF_T ? (c == 'T') : (c != 'F');
}

// Reads a text value into a zeroed buffer of `bytes` bytes; the first
// character, or -1 when the value is missing.
static int32_t readFirstCharacter(const char *name, uint32_t bytes) {
  char16_t buffer[256] = {};
  if (bytes > sizeof buffer)
    bytes = sizeof buffer;
  if (!vtKdsm_readSetting(name, buffer, bytes))
    return -1;
  return buffer[0];
}

uint32_t vtKdsm_readBoolSetting(const char *name, uint32_t defaultOn) {
  const int32_t first = readFirstCharacter(name, 256);
  if (first < 0)
    return defaultOn ? 1 : 0;
  return vtKdsm_switchValue(defaultOn ? KDSM_ON_UNLESS_F : KDSM_ON_IF_T, char16_t(first));
}

uint32_t vtKdsm_readSwitch(KdsmSwitch which) {
  const KdsmSwitchInfo &info = kKdsmSwitches[which];
  const int32_t first = readFirstCharacter(info.name, info.bufferBytes);
  if (first < 0)
    return info.whenMissing;
  return vtKdsm_switchValue(info.rule, char16_t(first));
}

uint32_t vtKdsm_chipCountFromText(const char16_t *text, size_t count) {
  size_t i = 0;
  while (i < count && (text[i] == u' ' || text[i] == u'\t'))
    ++i;
  bool negative = false;
  if (i < count && (text[i] == u'-' || text[i] == u'+'))
    negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < count && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > 3) // 2 x 4 already exceeds the largest count
      value = 4;
  }
  if (negative && value != 0)
    return 6;
  const int64_t chips = 2 * value;
  return chips < 2 ? 2 : chips > 6 ? 6 : uint32_t(chips);
}

uint32_t vtKdsm_chipCount() {
  char16_t text[6] = {}; // the 12-byte buffer
  if (vtKdsm_readSetting("NUM_TOVRICK", text, sizeof text))
    return vtKdsm_chipCountFromText(text, sizeof text / sizeof text[0]);
  return vtKdsm_readReg(0) == 0x49443D4Du ? 4 : 6;
}

void vtKdsm_readGamma(double factors[3]) {
  static const char *const names[3] = {"GammaRed", "GammaGreen", "GammaBlue"};
  for (int c = 0; c < 3; ++c) {
    uint32_t percent = 0;
    if (!vtKdsm_readSetting(names[c], &percent, sizeof percent))
      percent = 100;
    factors[c] = percent * 0.01;
  }
}
