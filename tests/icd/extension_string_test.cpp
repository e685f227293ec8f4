// The combined extension list: the client driver's names first, each device
// name once unless the client list already holds it, and never more than the
// buffer, whatever the device hands over.
#include "ogl/ogl_queries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IcdExtensionString, DeviceNamesFollowTheClientsOnce) {
  char buffer[500];
  vtOgl_buildExtensionString("  GL_EXT_bgra GL_VT_one   GL_WIN_swap_hint GL_VT_two ", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(vtOgl_clientExtensions) + " GL_VT_one GL_VT_two");
  vtOgl_buildExtensionString(nullptr, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), vtOgl_clientExtensions);
}

TEST(IcdExtensionString, ALongDeviceListStaysWithinTheBuffer) {
  std::string device;
  for (int i = 0; i < 100; ++i) device += " GL_VT_extension_number_" + std::to_string(i);
  char buffer[500];
  const size_t length = vtOgl_buildExtensionString(device.c_str(), buffer, sizeof buffer);
  EXPECT_LT(length, sizeof buffer);
  EXPECT_EQ(std::string(buffer).size(), length);
  // Only whole names: the list ends with a complete one.
  const std::string text(buffer);
  const std::string last = text.substr(text.rfind(' ') + 1);
  EXPECT_NE((device + " ").find(" " + last + " "), std::string::npos);
  // A buffer too small for the client's own names holds an empty list.
  char tiny[16];
  EXPECT_EQ(vtOgl_buildExtensionString("GL_VT_one", tiny, sizeof tiny), 0u);
  EXPECT_EQ(tiny[0], '\0');
}

} // namespace
