// The runtime reaches its per-thread state at a fixed offset from the thread
// pointer: the library is marked for static TLS and imports no
// __tls_get_addr, so no GL call pays for a dynamic TLS lookup; and every
// thread still sees only its own state.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "oglrt/oglrt.h"

namespace {

const link_map *runtimeMap() {
  // The map of the library that holds oglrt_currentProcTable.
  Dl_info info{};
  void *extra = nullptr;
  if (!dladdr1(reinterpret_cast<void *>(&oglrt_currentProcTable), &info, &extra, RTLD_DL_LINKMAP))
    return nullptr;
  return static_cast<const link_map *>(extra);
}

TEST(RuntimeThreadModel, TheLibraryUsesStaticTlsAndNoDynamicLookup) {
  const link_map *map = runtimeMap();
  ASSERT_NE(map, nullptr);
  ASSERT_NE(std::string(map->l_name).find("oglrt"), std::string::npos) << map->l_name;
  ElfW(Xword) flags = 0;
  for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_FLAGS)
      flags = d->d_un.d_val;
  EXPECT_NE(flags & DF_STATIC_TLS, 0u) << "the runtime's thread state is not initial-exec";
  std::ifstream file(map->l_name, std::ios::binary);
  ASSERT_TRUE(file) << map->l_name;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("__tls_get_addr"), std::string::npos) << "the runtime imports __tls_get_addr";
}

TEST(RuntimeThreadModel, EachThreadSeesItsOwnProcTable) {
  const OcmProc *mine = oglrt_currentProcTable();
  const OcmProc *theirs = nullptr;
  std::thread([&] { theirs = oglrt_currentProcTable(); }).join();
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(oglrt_currentProcTable(), mine);
}

} // namespace
