// The interim demo: the display driver is not there yet, so a small route of
// this program's own answers OPENGL_GETINFO with the display driver's name
// "tolvadrv"; the runtime then finds the client driver through the default
// registry, loads it, validates it and hands over its callbacks. The program
// lists what the driver exports.
#include "oglrt/oglrt.h"
#include "registry/registry.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char16_t kDisplayDriverName[] = u"tolvadrv";

int answerGetInfo(HDC, int escape, int inputSize, const void *input, int outputSize, void *output) {
  uint32_t query = 1;
  if (escape != OPENGL_GETINFO || inputSize < 4 || outputSize < OPENGL_GETINFO_OUTPUT_BYTES)
    return 0;
  std::memcpy(&query, input, sizeof query);
  if (query != 0)
    return 0;
  const uint32_t words[2] = {2, 1};
  auto *out = static_cast<unsigned char *>(output);
  std::memcpy(out, words, sizeof words);
  std::memcpy(out + sizeof words, kDisplayDriverName, sizeof kDisplayDriverName);
  return 1;
}

// The driver's exported variables.
const char *const kVariables[] = {
    "vtOgl_context",      "vtGlob_context",      "vtSum_context",  "vtPcm_context",
    "vtOcm_context",      "vtDlm_context",       "vtDi_publicContext", "vtDsm_publicContext",
    "vtDsm_privateContext", "vtOgl_singleThreaded", "vtGlob_pfn",   "vtGlob_pfnGetCurrentValue",
    "vtGlob_pfnGetDHGLRC", "vtOgl_envTable",     "vtogl_locks",
};

void usage(FILE *to) {
  std::fprintf(to, "usage: lark_demo [--help]\n"
                   "Loads the client driver through the OpenGL runtime stand-in, as an application\n"
                   "would, and lists what the driver exports. The registry file is the default one\n"
                   "unless LARK_REGISTRY_FILE names another; LARK_LIB_DIR overrides where the\n"
                   "libraries are found.\n");
}

// Counts the exports named by kOcmApiInfo: the OpenGL 1.1 calls, the
// extension calls under their plain names and the command-layer wrappers.
void listGlExports(HMODULE module) {
  int gl11 = 0;
  std::string missing, extensions, wrappers;
  int extensionCount = 0, wrapperCount = 0;
  for (const OcmApiInfo &entry : kOcmApiInfo) {
    if (entry.slot < OCM_RUNTIME_SLOTS) {
      if (GetProcAddress(module, entry.name))
        ++gl11;
      else
        missing += std::string(" ") + entry.name;
      continue;
    }
    if (GetProcAddress(module, entry.name)) {
      ++extensionCount;
      extensions += std::string("\n  ") + entry.name;
    }
    std::string wrapper = std::string("vtOcm_") + entry.name + "_onionskin";
    if (GetProcAddress(module, wrapper.c_str())) {
      ++wrapperCount;
      wrappers += "\n  " + wrapper;
    }
  }
  std::printf("OpenGL 1.1 entry points: %d of %d\n", gl11, OCM_RUNTIME_SLOTS);
  if (!missing.empty())
    std::printf("  missing:%s\n", missing.c_str());
  std::printf("extension entry points: %d%s\n", extensionCount, extensions.c_str());
  std::printf("extension wrappers: %d%s\n", wrapperCount, wrappers.c_str());
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    }
    std::fprintf(stderr, "lark_demo: unknown argument '%s'\n", argv[i]);
    usage(stderr);
    return 2;
  }

  Win32KernelRoute route{};
  route.escape = &answerGetInfo;
  win32_setKernelRoute(&route);
  HDC dc = GetDC(nullptr);

  std::printf("registry: %s\n", reg_file());
  OglrtDriverInfo info{};
  if (!oglrt_findDriver(dc, &info)) {
    std::fprintf(stderr, "lark_demo: the runtime found no usable client driver for \"tolvadrv\" "
                         "(registry value HKEY_LOCAL_MACHINE\\%s\\tolvadrv, library directory %s)\n",
                 ICD_REGISTRY_KEY, win32_libraryDirectory());
    return 1;
  }
  std::printf("client driver: \"%s\" -> %s, DrvValidateVersion(%u) accepted\n", info.name, info.library,
              static_cast<unsigned>(info.driverVersion));

  std::printf("client-driver entry points:\n");
#define DEMO_LIST_ENTRY(name) \
  std::printf("  %-26s %s\n", #name, info.procs.name ? "found" : "missing");
  OGLRT_DRV_ENTRIES(DEMO_LIST_ENTRY)
#undef DEMO_LIST_ENTRY

  listGlExports(info.module);

  std::printf("exported variables:\n");
  void *callbacks[3];
  oglrt_callbackProcs(callbacks);
  for (const char *name : kVariables) {
    auto *address = reinterpret_cast<void **>(GetProcAddress(info.module, name));
    std::printf("  %-26s %s", name, address ? "found" : "missing");
    if (address && std::strcmp(name, "vtGlob_pfn") == 0) {
      bool handed = address[0] == callbacks[0] && address[1] == callbacks[1] && address[2] == callbacks[2];
      std::printf(" (%s)", handed ? "holds the runtime's three callbacks" : "does not hold the runtime's callbacks");
    }
    std::printf("\n");
  }

  ReleaseDC(nullptr, dc);
  win32_setKernelRoute(nullptr);
  return 0;
}
