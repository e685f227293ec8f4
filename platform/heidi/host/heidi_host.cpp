// heidi_host: boots the simulated workstation, loads varnhd through its
// HD_Device export, binds the device to a window, plays a scene file of
// device-coordinate draw actions and prints what reached the device and the
// board; --png writes the window as the monitor shows it.
//
//   heidi_host SCENE [--png FILE] [--pipeline]
#include <cstdio>
#include <cstring>
#include <string>

#include "heidi_session.h"
#include "text_file.h"

int main(int argc, char **argv) {
  HeidiSessionOptions options;
  const char *scenePath = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--png") == 0 && k + 1 < argc)
      options.pngPath = argv[++k];
    else if (std::strcmp(argv[k], "--pipeline") == 0)
      options.pipeline = true;
    else if (argv[k][0] != '-' && !scenePath)
      scenePath = argv[k];
    else {
      std::fprintf(stderr, "usage: heidi_host SCENE [--png FILE] [--pipeline]\n");
      return 2;
    }
  }
  if (!scenePath) {
    std::fprintf(stderr, "usage: heidi_host SCENE [--png FILE] [--pipeline]\n");
    return 2;
  }
  std::string why;
  if (!demo_readRegularFile(scenePath, &options.sceneText, &why)) {
    std::fprintf(stderr, "cannot read %s: %s\n", scenePath, why.c_str());
    return 1;
  }
  HeidiSessionResult result;
  std::string error;
  bool ok = heidi_runSession(options, &result, &error);
  if (ok || result.deviceMade) // a refused scene or window has nothing to sum up
    heidi_printSummary(result, stdout);
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", scenePath, error.c_str());
    return 1;
  }
  return 0;
}
