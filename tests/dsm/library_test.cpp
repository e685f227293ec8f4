// tolvadsm.so as the client driver sees it: its exports, where its imports
// bind, and a rendering context's device side created, bound and deleted
// through larkgl.so against the scripted kernel double.
#include "api/ocm_api.h"
#include "dsm/loaded_client_driver.h"
#include "dsm_public_context.h"
#include "glob_context.h"
#include "icd_interface.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dsm_test {
namespace {

// The dynamic symbols of a 64-bit ELF file: defined global ones, and
// undefined ones with the version they ask for ("" when none).
struct DynamicSymbols {
  std::set<std::string> defined;
  std::map<std::string, std::string> undefined;
};

// A 64-bit ELF file read whole, its section headers and records by offset.
struct ElfImage {
  explicit ElfImage(const char *path) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof header) return;
    std::memcpy(&header, bytes.data(), sizeof header);
    valid = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64;
  }
  Elf64_Shdr section(size_t i) const {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  }
  template <typename T> void at(size_t offset, T &out) const { std::memcpy(&out, bytes.data() + offset, sizeof out); }
  // The name of dynamic symbol i of the symbol table in section symbols.
  const char *symbolName(const Elf64_Shdr &symbols, size_t i) const {
    Elf64_Sym sym;
    at(symbols.sh_offset + i * sizeof sym, sym);
    return bytes.data() + section(symbols.sh_link).sh_offset + sym.st_name;
  }

  std::vector<char> bytes;
  Elf64_Ehdr header{};
  bool valid = false;
};

DynamicSymbols readDynamicSymbols(const char *path) {
  const ElfImage file(path);
  DynamicSymbols symbols;
  if (!file.valid) return symbols;
  const auto section = [&](size_t i) { return file.section(i); };
  const auto at = [&](size_t offset, auto &out) { file.at(offset, out); };
  Elf64_Shdr dynsym{}, versym{}, verneed{};
  for (size_t i = 0; i < file.header.e_shnum; ++i) {
    const Elf64_Shdr s = section(i);
    if (s.sh_type == SHT_DYNSYM) dynsym = s;
    if (s.sh_type == SHT_GNU_versym) versym = s;
    if (s.sh_type == SHT_GNU_verneed) verneed = s;
  }
  const char *strings = file.bytes.data() + section(dynsym.sh_link).sh_offset;
  // Version indexes of the needed versions.
  std::map<uint16_t, std::string> versions;
  for (size_t need = verneed.sh_offset, n = 0; verneed.sh_size && n < verneed.sh_info; ++n) {
    Elf64_Verneed entry;
    at(need, entry);
    for (size_t aux = need + entry.vn_aux, a = 0; a < entry.vn_cnt; ++a) {
      Elf64_Vernaux version;
      at(aux, version);
      versions[version.vna_other] = strings + version.vna_name;
      aux += version.vna_next;
    }
    need += entry.vn_next;
  }
  const size_t count = dynsym.sh_size / sizeof(Elf64_Sym);
  for (size_t i = 1; i < count; ++i) {
    Elf64_Sym sym;
    at(dynsym.sh_offset + i * sizeof sym, sym);
    const std::string name = strings + sym.st_name;
    if (sym.st_shndx == SHN_UNDEF) {
      uint16_t index = 0;
      if (versym.sh_size) at(versym.sh_offset + i * sizeof index, index);
      const auto found = versions.find(uint16_t(index & 0x7FFF));
      symbols.undefined[name] = found == versions.end() ? "" : found->second;
    } else if (sym.st_shndx != SHN_ABS && ELF64_ST_BIND(sym.st_info) != STB_LOCAL) {
      symbols.defined.insert(name);
    }
  }
  return symbols;
}

// The types of the dynamic relocations against each named symbol.
std::map<std::string, std::set<uint32_t>> dynamicRelocations(const char *path) {
  const ElfImage file(path);
  std::map<std::string, std::set<uint32_t>> types;
  for (size_t i = 0; file.valid && i < file.header.e_shnum; ++i) {
    const Elf64_Shdr rela = file.section(i);
    if (rela.sh_type != SHT_RELA || file.section(rela.sh_link).sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr symbols = file.section(rela.sh_link);
    for (size_t n = 0; n < rela.sh_size / sizeof(Elf64_Rela); ++n) {
      Elf64_Rela entry;
      file.at(rela.sh_offset + n * sizeof entry, entry);
      if (const size_t sym = ELF64_R_SYM(entry.r_info))
        types[file.symbolName(symbols, sym)].insert(uint32_t(ELF64_R_TYPE(entry.r_info)));
    }
  }
  return types;
}

// The DT_FLAGS word of the file's dynamic section.
uint64_t dynamicFlags(const char *path) {
  const ElfImage file(path);
  for (size_t i = 0; file.valid && i < file.header.e_shnum; ++i) {
    const Elf64_Shdr dynamic = file.section(i);
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    for (size_t n = 0; n < dynamic.sh_size / sizeof(Elf64_Dyn); ++n) {
      Elf64_Dyn entry;
      file.at(dynamic.sh_offset + n * sizeof entry, entry);
      if (entry.d_tag == DT_FLAGS) return entry.d_un.d_val;
    }
  }
  return 0;
}

bool toolchainSymbol(const std::string &name) {
  return name.rfind("__odr_asan", 0) == 0 || name.rfind("__asan", 0) == 0 || name.rfind("__ubsan", 0) == 0;
}

TEST(DsmLibrary, ExportsTheInfoEntriesAndThePerVertexEntries) {
  std::set<std::string> exports = readDynamicSymbols(TOLVADSM_PATH).defined;
  ASSERT_FALSE(exports.empty()) << TOLVADSM_PATH;
  std::erase_if(exports, toolchainSymbol);
  std::set<std::string> expected = {"vtCorvanDSM_info", "tolvadsmDSM_info", "brasqdsmDSM_info"};
  for (const OcmApiInfo &row : kOcmApiInfo) {
    if (row.index >= 2 && row.index <= 115) expected.insert(std::string("vtCorvanDSM_") + row.name);
    const bool colour = row.index >= 2 && row.index <= 33, index = row.index >= 36 && row.index <= 45;
    if (colour || index) expected.insert(std::string("vtCorvanDSM_nop_") + row.name);
  }
  EXPECT_EQ(expected.size(), 3u + 114u + 42u);
  EXPECT_EQ(exports, expected);
}

TEST(DsmLibrary, ImportsFromTheClientDriverBindOnlyToIt) {
  const DynamicSymbols dsm = readDynamicSymbols(TOLVADSM_PATH);
  const std::set<std::string> larkgl = readDynamicSymbols(LARKGL_PATH).defined;
  size_t fromLarkgl = 0;
  for (const auto &[name, version] : dsm.undefined) {
    if (!larkgl.count(name) || toolchainSymbol(name)) continue;
    ++fromLarkgl;
    EXPECT_EQ(version, "LARKGL_1") << name;
  }
  EXPECT_GE(fromLarkgl, 5u); // the callbacks, the shortcut flag and pointers, the environment table
  EXPECT_EQ(dsm.undefined.count("vtGlob_pfn"), 1u);
}

// The per-vertex entries reach the client driver's per-thread shortcut flag
// and exported pointers at a fixed offset from the thread pointer, with no
// __tls_get_addr call per read: every relocation against them, in either
// library, is a static-TLS offset, and the client driver asks the loader for
// static TLS space when it is loaded.
TEST(DsmLibrary, ReachesTheClientDriversPerThreadExportsWithoutADynamicLookup) {
  EXPECT_NE(dynamicFlags(LARKGL_PATH) & DF_STATIC_TLS, 0u);
  const char *const perThread[] = {"vtOgl_context",      "vtGlob_context",       "vtSum_context",
                                   "vtPcm_context",      "vtOcm_context",        "vtDlm_context",
                                   "vtDi_publicContext", "vtDsm_publicContext",  "vtDsm_privateContext",
                                   "vtOgl_singleThreaded"};
  const std::set<uint32_t> staticOffset = {R_X86_64_TPOFF64};
  for (const char *path : {LARKGL_PATH, TOLVADSM_PATH}) {
    const auto relocations = dynamicRelocations(path);
    for (const char *name : perThread) {
      const auto found = relocations.find(name);
      if (found != relocations.end()) {
        EXPECT_EQ(found->second, staticOffset) << path << ": " << name;
      }
    }
  }
  const auto dsm = dynamicRelocations(TOLVADSM_PATH);
  for (const char *name : {"vtOgl_singleThreaded", "vtDsm_privateContext", "vtDsm_publicContext"})
    EXPECT_EQ(dsm.count(name), 1u) << name;
}

// The client driver and the device module loaded as the runtime loads them.
class DsmThroughTheClientDriver : public LoadedClientDriver {
 protected:
  void SetUp() override {
    LoadedClientDriver::SetUp();
    kernel().log.clear();
  }
};

TEST_F(DsmThroughTheClientDriver, ContextLifecycleReachesTheBoard) {
  DHGLRC context = createContext(dc);
  ASSERT_NE(context, nullptr);
  std::vector<uint32_t> commands = kernel().subCommands();
  const std::vector<uint32_t> created = {OGLCMD_GET_DSM_NAME, OGLCMD_CREATE_CONTEXT, OGLCMD_GET_COMMAND_BUFFERS,
                                         OGLCMD_READ_SETTING};
  EXPECT_EQ(commands, created);
  // The module filled the context's slots: the binders sit in the draw slots.
  auto *record = static_cast<GlobContextRecord *>(context);
  ASSERT_NE(record->dsmPublicContext, nullptr);
  EXPECT_EQ(std::string(record->dsmPublicContext->rendererName), "") << "named at the first bind";

  kernel().log.clear();
  ASSERT_NE(setContext(dc, context, runtime_double::publish), nullptr);
  EXPECT_EQ(std::string(record->dsmPublicContext->rendererName), "vtlmqx");
  EXPECT_EQ(record->dsmPublicContext->deviceBuffers, 0x3Fu);
  EXPECT_EQ(kernel().of(OGLCMD_ATTACH_WINDOW).size(), 1u);
  EXPECT_TRUE(releaseContext(context));
  // The initial register stream reached the board in one piece.
  const auto submitted = kernel().of(OGLCMD_SUBMIT_COMMANDS);
  ASSERT_FALSE(submitted.empty());
  EXPECT_EQ(submitted[0].submitted.at(0), 0x08CB0038u);
  EXPECT_EQ(board_peek(kernel().board, 0xCC1000), 0x38u);
  BoardStreamRecord walked{};
  ASSERT_TRUE(board_streamRecord(kernel().board, 0, &walked));
  EXPECT_EQ(walked.truncated, 0u);

  kernel().log.clear();
  EXPECT_TRUE(deleteContext(context));
  commands = kernel().subCommands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), uint32_t(OGLCMD_DELETE_CONTEXT)), commands.end());
}

TEST_F(DsmThroughTheClientDriver, AContextThatCannotReachTheBoardIsNotCreated) {
  kernel().contextHandle = 0;
  EXPECT_EQ(createContext(dc), nullptr);
  EXPECT_EQ(runtime_double::getCurrentValue(), nullptr);
  // With a kernel context again, creation succeeds with the same module.
  kernel().contextHandle = 0x52;
  DHGLRC context = createContext(dc);
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(deleteContext(context));
}

} // namespace
} // namespace dsm_test
