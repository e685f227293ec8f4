// Colour tables in the texture-memory manager: the kernel records a
// one-dimensional object of 256 or 65,536 entries for the table's handle
// (nothing is loaded into it: the texture unit never looks a colour table
// up in texture memory, so the entries stay in the client's storage and are
// applied by the software sampler), and forgets it again on delete.
#include "dsm_texmem_client.h"

#include "dsm_current.h"
#include "dsm_kernel_channel.h"
#include "texel_formats.h"
#include "dsm_texture_handle_table.h"
#include "ogl_context.h"
#include "ogl_texture.h"

namespace {

constexpr uint32_t kDefine = 3;
constexpr uint32_t kColourTableFlag = 0x10;
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
constexpr uint32_t kShortTable = 256;
// 65,536 entries travel as 0 in the request's 16-bit width.
constexpr uint32_t kLongTable = 65536;

DsmPrivateContext *textureContext() {
  DsmPrivateContext *c = vtCorvanDSM_current();
  return c && (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) ? c : nullptr;
}

// A table indexes the current texture's components: 16-bit components need
// the long table.
uint32_t tableEntries() {
  GlobContextRecord *record = vtCorvanDSM_currentRecord();
  const OglContext *gl = record ? record->oglContext : nullptr;
  const OglTextureObject *t = gl ? gl->currentTexture : nullptr;
  if (!t)
    return kShortTable;
  switch (t->levels[0].texelFormat & 0xF) {
  case DSM_TEXEL_LA16:
  case DSM_TEXEL_L16:
  case DSM_TEXEL_A16:
  case DSM_TEXEL_I16: return kLongTable;
  default: return kShortTable;
  }
}

} // namespace

uint32_t vtCorvanDSM_downloadColorTable(OglColorTable *table) {
  DsmPrivateContext *c = textureContext();
  if (!c || !table || uint32_t(table->deviceHandle) == kNoHandle)
    return 0;
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(table->formatWords[0]);
  TextureRequest r = vtCorvanDSM_textureRequest(kDefine, uint32_t(table->deviceHandle));
  r.flags = kColourTableFlag;
  r.priority = 0xFFFF;
  r.levels = 1;
  r.dimension = 1;
  r.width = uint16_t(tableEntries()); // 65,536 wraps to 0
  r.hwTexelFormat = uint16_t(info ? info->hwFormat : 0);
  return vtCorvanDSM_textureDefine(c, &r);
}

void vtCorvanDSM_deleteColorTable(OglColorTable *table) {
  DsmPrivateContext *c = textureContext();
  if (!c || !table || uint32_t(table->deviceHandle) == kNoHandle)
    return;
  vtCorvanDSM_deleteTextureHandle(c, uint32_t(table->deviceHandle));
}
