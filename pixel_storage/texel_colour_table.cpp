// Colour-table look-ups of index textures: before filtering (each fetched
// texel replaced by the entry its stored value selects, the entries then
// filtered as fractions) and after filtering (components of the filtered
// texel replaced by entries, by the table's format).
#include "sampler.h"
#include "sampler_level.h"

namespace {

int32_t clampEntry(const OglColorTable *table, float position) {
  const int32_t n = int32_t(position + 0.5f);
  return std::clamp(n, 0, int32_t(table->entryCount) - 1);
}

// The entry position of a fraction 0..1.
int32_t entryOfFraction(const OglColorTable *table, float x) {
  // Only NaN differs from itself. Converting it to an integer is undefined, so it selects entry 0.
  if (!(x == x)) x = 0.0f;
  return clampEntry(table, x * float(int32_t(table->entryCount) - 1));
}

uint32_t tableFormat(const OglColorTable *table) {
  return table->formatWords[DSM_COLOR_TABLE_FORMAT_WORD];
}

// One texel of the level replaced by its table entry: the stored luminance,
// intensity or alpha (the first stored component) selects the entry; what
// the table's format does not store keeps the texel's own value, and an
// RGB table gives alpha 1.
void lookedUpAt(const DsmSamplerState *state, const DsmSamplerLevel &l, int32_t i, int32_t j, TexelRgba *out) {
  // Zeroed because a format fills only the components it stores, while the loop below scales all
  // four. The slice index -1 is ignored on levels without slices.
  DsmStoredTexel t{};
  vtCorvanDSM_storedAt(l, i, j, -1, &t);
  float f[4];
  for (int c = 0; c < 4; ++c) f[c] = t.c[c] * vtCorvanDSM_storedInverse(l.info->componentBytes);
  *out = {0.0f, 0.0f, 0.0f, 1.0f};
  // Alpha formats write alpha alone here, so the black set just before remains as their colour.
  vtCorvanDSM_expandTexel(l.format, f, out);
  const OglColorTable *table = state->colorTable;
  if (!table || !table->storage || table->entryCount == 0) return;
  // Kept before the look-up, which may overwrite alpha, so that a luminance table can put it back.
  const float ownAlpha = out->alpha;
  // The scale turns a stored value straight into an entry position: a byte of 128 with 16 entries
  // gives 128 * 15 / 255 = 7.53, entry 8.
  vtCorvanDSM_colorTableEntry(table, clampEntry(table, t.c[0] * state->colorTableScale), out);
  const uint32_t format = tableFormat(table);
  if (format == DSM_TEXEL_L16 || format == DSM_TEXEL_L8) out->alpha = ownAlpha;
  else if (format == DSM_TEXEL_RGB8) out->alpha = 1.0f;
}

} // namespace

void vtCorvanDSM_colorTableEntry(const OglColorTable *table, int32_t entry, TexelRgba *out) {
  const uint32_t format = tableFormat(table);
  const DsmTexelFormatInfo *info = vtCorvanDSM_texelFormatInfo(format);
  // A refused entry leaves the result untouched, so callers fill it with their fallback first.
  if (!info || format > DSM_TEXEL_I8 || entry < 0 || uint32_t(entry) >= table->entryCount) return;
  // A zero word means entries are packed at the format's own size; a larger value is the stride
  // between entries.
  const uint32_t bytes = table->formatWords[DSM_COLOR_TABLE_ENTRY_BYTES_WORD]
                             ? table->formatWords[DSM_COLOR_TABLE_ENTRY_BYTES_WORD]
                             : info->bytes;
  if (bytes < info->bytes) return;
  vtCorvanDSM_decodeTexel(format, static_cast<const uint8_t *>(table->storage) + size_t(entry) * bytes, out);
}

void vtCorvanDSM_fetchNearestIndexed2D(const DsmSamplerState *state, int32_t level, int32_t i, int32_t j,
                                       TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  lookedUpAt(state, l, i, j, out);
}

void vtCorvanDSM_fetchLinearIndexed2D(const DsmSamplerState *state, int32_t level, float u, float v,
                                      TexelRgba *out) {
  const DsmSamplerLevel l = vtCorvanDSM_samplerLevel(state, level);
  if (!l.info) return;
  // The pair can reach the frame. A border colour read there also selects a table entry, like any
  // stored texel.
  const DsmLinearPair a = vtCorvanDSM_linearPair(state->params->textureWrapS, u, l.width);
  const DsmLinearPair b = vtCorvanDSM_linearPair(state->params->textureWrapT, v, l.height);
  const int32_t at[4][2] = {{a.i0, b.i0}, {a.i1, b.i0}, {a.i0, b.i1}, {a.i1, b.i1}};
  const float weights[4] = {(1.0f - a.fraction) * (1.0f - b.fraction), a.fraction * (1.0f - b.fraction),
                            (1.0f - a.fraction) * b.fraction, a.fraction * b.fraction};
  TexelRgba sum{0, 0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    // Each texel goes through the table before it is weighed, because a blend of indices would
    // select an unrelated entry: halfway between 10 and 20 is 15, not a mix of those two entries.
    TexelRgba t{};
    lookedUpAt(state, l, at[n][0], at[n][1], &t);
    sum.red += weights[n] * t.red;
    sum.green += weights[n] * t.green;
    sum.blue += weights[n] * t.blue;
    sum.alpha += weights[n] * t.alpha;
  }
  *out = sum;
}

void vtCorvanDSM_lookupPostFilter(const DsmSamplerState *state, TexelRgba *texel) {
  const OglColorTable *table = state->colorTable;
  if (!table || !table->storage || table->entryCount == 0) return;
  TexelRgba e{};
  // Every call overwrites the one shared result, so a caller copies the component it needs before
  // calling again.
  const auto entry = [&](float x) -> const TexelRgba & {
    e = {0.0f, 0.0f, 0.0f, 1.0f};
    vtCorvanDSM_colorTableEntry(table, entryOfFraction(table, x), &e);
    return e;
  };
  switch (tableFormat(table)) {
  // Each component selects its own entry and takes only the matching component from it, so one
  // texel may draw on four different entries.
  case DSM_TEXEL_RGBA8:
    texel->alpha = entry(texel->alpha).alpha;
    [[fallthrough]];
  case DSM_TEXEL_RGB8: {
    const float r = entry(texel->red).red, g = entry(texel->green).green, b = entry(texel->blue).blue;
    texel->red = r;
    texel->green = g;
    texel->blue = b;
    break;
  }
  case DSM_TEXEL_LA16:
  case DSM_TEXEL_LA8: {
    // Red alone selects the luminance; green and blue are replaced unread.
    const float lum = entry(texel->red).red, a = entry(texel->alpha).alpha;
    *texel = {lum, lum, lum, a};
    break;
  }
  case DSM_TEXEL_L16:
  case DSM_TEXEL_L8: {
    const float lum = entry(texel->red).red;
    texel->red = texel->green = texel->blue = lum;
    break;
  }
  case DSM_TEXEL_A16:
  case DSM_TEXEL_A8: texel->alpha = entry(texel->alpha).alpha; break;
  case DSM_TEXEL_I16:
  case DSM_TEXEL_I8: {
    const float i = entry(texel->red).red;
    *texel = {i, i, i, i};
    break;
  }
  default: break;
  }
}
