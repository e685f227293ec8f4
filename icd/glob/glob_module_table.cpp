// Device-module binding: the module cache, the name the kernel module gives
// for the board module, loading and the info entry.
#include "glob/glob_module_table.h"

#include "glob/glob_heap.h"
#include "ogl_env.h"
#include "ogl_escape.h"

#include <cstdio>
#include <cstring>

GlobModuleRow vtGlob_moduleTable[GLOB_MODULE_ROWS] = {
    {GLOB_KEY_SOFTWARE_MODULE, const_cast<char *>("pqd.dll"), const_cast<char *>("_vtPQD_info"), nullptr, 0, nullptr},
};

namespace {

// OGLCMD_GET_DSM_NAME; busy answers are repeated a bounded number of times.
// True when the reply holds a terminated name.
bool askModuleName(HDC dc, char (&reply)[GLOB_NAME_ESCAPE_OUTPUT]) {
  OglCmdHeader request{};
  request.subCommand = OGLCMD_GET_DSM_NAME;
  for (int attempt = 0; attempt <= GLOB_NAME_BUSY_RETRIES; ++attempt) {
    std::memset(reply, 0, sizeof reply);
    const int result = ExtEscape(dc, OPENGL_CMD, int(sizeof request), reinterpret_cast<LPCSTR>(&request),
                                 int(sizeof reply), reply);
    if (uint32_t(result) == OGL_ESCAPE_BUSY) {
      Sleep(1);
      continue;
    }
    return result == 1 && std::memchr(reply, 0, sizeof reply) != nullptr;
  }
  return false;
}

// Names the row after the reply. The entry name must fit its part of the
// block; a reply whose name does not is refused.
bool nameRow(GlobModuleRow &row, char *block, const char *name) {
  char *library = block;
  char *entry = block + GLOB_INFO_NAME_OFFSET;
  const int entryRoom = GLOB_NAME_BLOCK_BYTES - GLOB_INFO_NAME_OFFSET;
  const int written = std::snprintf(entry, size_t(entryRoom), "_%sDSM_info", name);
  if (written < 0 || written >= entryRoom) {
    std::memset(block, 0, GLOB_NAME_BLOCK_BYTES);
    return false;
  }
  std::snprintf(library, GLOB_INFO_NAME_OFFSET, "%.8s.dll", name);
  row.libraryName = library;
  row.infoEntryName = entry;
  return true;
}

} // namespace

int32_t vtGlob_findModuleRow(uint32_t key) {
  int32_t row = 0;
  while (row < GLOB_MODULE_ROWS && vtGlob_moduleTable[row].key != key && vtGlob_moduleTable[row].key != 0) ++row;
  return row;
}

int32_t vtGlob_loadDeviceModule(uint32_t key, DsmInfoFn *info, uint8_t *softwareModule, HDC dc) {
  const int32_t index = vtGlob_findModuleRow(key);
  if (index >= GLOB_MODULE_ROWS) return -1;
  GlobModuleRow &row = vtGlob_moduleTable[index];

  if (!row.module) {
    if (row.key == 0) {
      // The block stays with the row when the kernel module cannot name the
      // module; the next attempt asks again.
      char *block = row.libraryName;
      if (!block) {
        block = static_cast<char *>(vtGlob_heap.calloc(1, GLOB_NAME_BLOCK_BYTES));
        if (!block) return -1;
        row.libraryName = block;
      }
      char reply[GLOB_NAME_ESCAPE_OUTPUT];
      if (!askModuleName(dc, reply) || !nameRow(row, block, reply)) return -1;
      row.key = key;
    }
    row.module = LoadLibraryA(row.libraryName);
    if (!row.module) return -1;
  }
  if (!row.infoEntry) {
    row.infoEntry = reinterpret_cast<DsmInfoFn>(GetProcAddress(row.module, row.infoEntryName));
    if (!row.infoEntry) return -1;
  }
  *info = row.infoEntry;
  if (row.key == GLOB_KEY_SOFTWARE_MODULE) *softwareModule = 1;
  return 0;
}

int32_t vtGlob_bindDeviceModule(GlobContext *glob, SumContext *, HDC dc) {
  vtOgl_fillEnvTable();
  const uint32_t key =
      vtOgl_envTable[OGL_ENV_VTOGL_FORCE_PQD].value ? GLOB_KEY_SOFTWARE_MODULE : GLOB_KEY_BOARD_MODULE;
  return vtGlob_loadDeviceModule(key, &glob->dsmEntries[0].infoEntry, &glob->softwareModule, dc) == 0 ? 0 : -1;
}
