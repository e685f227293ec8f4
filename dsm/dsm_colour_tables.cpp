// Colour-table store and fetch: the table's entries are texels of its own
// format in one row, moved through the pixel engine like a texture image
// (pixel transfer applies on the way in).
#include "dsm_texture_images.h"

#include "sampler.h"
#include "texel_formats.h"

#include <climits>

namespace {

// The entries as a one-row texel image; false when the record cannot hold
// them (no storage, a format outside the colour codes, entries narrower
// than their format).
bool entryImage(const OglColorTable *table, DsmPixelBuffer *image) {
  if (!table || !table->storage || table->entryCount == 0 || table->entryCount > INT32_MAX) return false;
  const uint32_t format = table->formatWords[DSM_COLOR_TABLE_FORMAT_WORD];
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(format);
  const uint32_t bytes = table->formatWords[DSM_COLOR_TABLE_ENTRY_BYTES_WORD];
  if (!info || format > DSM_TEXEL_I8 || bytes != info->bytes) return false;
  const int32_t count = int32_t(table->entryCount);
  if (count > INT32_MAX / int32_t(bytes)) return false;
  *image = DsmPixelBuffer{table->storage, count, 1, format, 0, int32_t(bytes), count * int32_t(bytes), 0, 0};
  return true;
}

} // namespace

int32_t vtCorvanDSM_storeColorTable(OglColorTable *table, GLenum format, GLenum type, const void *pixels) {
  DsmPixelBuffer destination{};
  if (!pixels || !entryImage(table, &destination)) return 0;
  if (!vtCorvanDSM_beginTextureImage(DSM_STAGE_UNPACK, 0)) return 0;
  DsmPixelBuffer source{const_cast<void *>(pixels), destination.width, 1, format, type, 0, 0, 0, 0};
  vtCorvanDSM_pixelTransferStore(&source, &destination);
  return 0;
}

void vtCorvanDSM_getColorTable(const OglColorTable *table, GLenum format, GLenum type, void *pixels) {
  DsmPixelBuffer entries{};
  if (!pixels || !entryImage(table, &entries)) return;
  if (!vtCorvanDSM_beginTextureImage(DSM_STAGE_PACK, 0)) return;
  DsmPixelBuffer client{pixels, entries.width, 1, format, type, 0, 0, 0, 0};
  vtCorvanDSM_packTexelsToClient(&entries, &client);
}
