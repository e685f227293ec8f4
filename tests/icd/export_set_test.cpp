// larkgl.so exports exactly its interface: read from its dynamic symbol table.
#include "api/ocm_api.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Names of the defined global symbols in the dynamic symbol table of a 64-bit
// ELF file. Absolute symbols (the version node) are not exports.
std::set<std::string> definedDynamicSymbols(const char *path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file is held in memory, so the ELF file offsets used below index directly into this
  // buffer.
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // An empty set stands for an unreadable or unsuitable file. The test asserts that the set is not
  // empty before it compares anything.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
  // Headers are copied out with memcpy because the byte buffer gives no alignment guarantee for
  // ELF structures. Section i starts at e_shoff plus i times e_shentsize.
  auto section = [&](size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol section, sh_link is the index of the string section that holds its
    // names.
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, file.data() + at, sizeof sym);
      const int binding = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are what the library imports from elsewhere, so they do not count as
      // exports.
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS) continue;
      // Weak definitions can be linked against just like global ones and therefore count. Local
      // symbols do not.
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      // st_name is an offset into the string section, and the name found there ends at its null
      // byte.
      names.insert(file.data() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

// The fixed names are written out by hand and the runtime's calls are added from kOcmApiInfo.
// Entries whose slot is at or beyond OCM_RUNTIME_SLOTS are not added, so those that are exported
// must appear by name in the list.
std::set<std::string> expectedExportNames() {
  std::set<std::string> names = {
      // Client-driver entry points.
      "DrvValidateVersion", "DrvSetCallbackProcs", "DrvCreateContext", "DrvCreateLayerContext",
      "DrvDeleteContext", "DrvCopyContext", "DrvShareLists", "DrvSetContext", "DrvReleaseContext",
      "DrvGetProcAddress", "DrvDescribeLayerPlane", "DrvSetLayerPaletteEntries", "DrvGetLayerPaletteEntries",
      "DrvRealizeLayerPalette", "DrvSwapLayerBuffers",
      // Variables the device module links against.
      "vtOgl_context", "vtGlob_context", "vtSum_context", "vtPcm_context", "vtOcm_context", "vtDlm_context",
      "vtDi_publicContext", "vtDsm_publicContext", "vtDsm_privateContext", "vtOgl_singleThreaded", "vtGlob_pfn",
      "vtGlob_pfnGetCurrentValue", "vtGlob_pfnGetDHGLRC", "vtOgl_envTable", "vtogl_locks",
      // The packets the device module keeps with a display list.
      "vtDlm_deviceImage", "vtDlm_keepDeviceImage",
      // Extension entry points and the command layer's wrappers.
      "glCopyTexSubImage3DEXT", "glTexImage3DEXT", "glTexSubImage3DEXT",
      "vtOcm_glColorTableEXT_onionskin", "vtOcm_glColorSubTableEXT_onionskin",
      "vtOcm_glGetColorTableEXT_onionskin", "vtOcm_glGetColorTableParameterivEXT_onionskin",
      "vtOcm_glGetColorTableParameterfvEXT_onionskin", "vtOcm_glTexImage3DEXT_onionskin",
      "vtOcm_glTexSubImage3DEXT_onionskin"};
  // The runtime's 336 calls.
  for (const OcmApiInfo &e : kOcmApiInfo)
    if (e.slot < OCM_RUNTIME_SLOTS) names.insert(e.name);
  return names;
}

// Symbols the sanitizer runtime adds to instrumented libraries.
bool toolchainSymbol(const std::string &name) {
  // rfind with start position 0 can match only at the beginning of the name, which makes it a
  // prefix test.
  return name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0 || name.rfind("__ubsan", 0) == 0;
}

TEST(IcdExportSet, LarkglExportsExactlyItsInterface) {
  std::set<std::string> actual = definedDynamicSymbols(LARKGL_PATH);
  ASSERT_FALSE(actual.empty()) << "cannot read " << LARKGL_PATH;
  // Only the names read from the library are filtered, so a plain build and a sanitizer build meet
  // the same expectation.
  std::erase_if(actual, toolchainSymbol);
  const std::set<std::string> expected = expectedExportNames();
  // Checks the expectation itself: 336 + 3 + 7 + 15 + 15 + 2 is 378. A set swallows duplicates, so
  // a name entered twice in place of another would give 377 here.
  EXPECT_EQ(expected.size(), size_t(OCM_RUNTIME_SLOTS + 3 + 7 + 15 + 15 + 2));

  std::vector<std::string> missing, extra;
  // The two differences are reported separately: missing names would break callers that link
  // against them, while extra names mean that something internal became visible.
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << ::testing::PrintToString(extra);
}

} // namespace
