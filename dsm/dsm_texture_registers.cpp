// Texture-unit validation: the change flags the client driver sends turned
// into texture-unit register words, the switch between texturing on the
// board and in software, and the packets that load them, in the command
// stream with the drawing so that they take effect in order.
#include "dsm_texture_registers.h"

#include "dsm_current.h"
#include "dsm_dirty_groups.h"
#include "dsm_notify.h"
#include "dsm_texmem_client.h"

#include <cstring>

namespace {

// Turns change flags into texture-unit state in two stages. The helpers first edit shadow words
// held in the context: raster control, fragment control, texture-unit control and the
// texture-generation word. vtCorvanDSM_programTextureUnit then writes those words together at its
// end, while matrices, planes and sizes go out as they are computed. Whether the bound texture
// gets a slot decides bit 0 of softwareTexturing, which selects board texturing or a request for
// the pipeline. The switch steps come before the object step, because that one reads
// texturingEnabled.
constexpr GLenum kEyeLinear = GL_EYE_LINEAR, kObjectLinear = GL_OBJECT_LINEAR, kSphereMap = GL_SPHERE_MAP;

bool textureChip(const DsmPrivateContext *c) { return (c->deviceFlags & DSM_DEVICE_TEXTURE_CHIP) != 0; }

void writeVpcWords(DsmPrivateContext *c, const uint32_t words[3]) {
  dsmWriteRegisters(c, {{BOARD_REG_VPC_WORDS, words[0]}, {BOARD_REG_VPC_WORDS + 4, words[1]},
                        {BOARD_REG_VPC_WORDS + 8, words[2]}});
}

// Rasterizer control and texUnitControl dimension fields for texturing on
// the board (1, 2 or 3 dimensions), or cleared.
void setDimension(DsmPrivateContext *c, const OglTextureObject *t, bool hardware) {
  // Both fields are cleared first so that a change of dimension leaves no old bits behind. The
  // dimension field of texUnitControl is not touched when hardware is false.
  c->rasterControl &= ~DSM_RC_TEXTURE_DIMENSION;
  c->fragmentControl &= ~BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK;
  // disable passes a null texture with hardware false, so this return has to stay ahead of the
  // first use of t.
  if (!hardware) return;
  const uint32_t target = t->target > OGL_TARGET_3D ? OGL_TARGET_3D : t->target;
  // The raster field holds target + 1, leaving 0 for no texturing, while texUnitControl holds the
  // target itself. Target 1 gives 2 << 20 = 0x200000 here and 1 << 23 = 0x800000 there.
  c->rasterControl |= (target + 1) << DSM_RC_TEXTURE_DIMENSION_SHIFT;
  c->textureUnit.texUnitControl =
      dsmSetField(c->textureUnit.texUnitControl, 3u << DSM_TUC_DIMENSION_SHIFT, DSM_TUC_DIMENSION_SHIFT, target);
  c->fragmentControl |= BOARD_STREAM_PIXEL_ENABLE_TEXTURE_MASK;
}

void requestPipeline(DsmPrivateContext *c, DiPublicContext *di) {
  c->textureUnit.pipelineRequest |= 1;
  if (di && di->contextServices.requirePipeline) di->contextServices.requirePipeline(1);
}

// Texturing gives its pipeline request back; the pipeline is released when
// no other request is left.
void releasePipeline(DsmPrivateContext *c, DiPublicContext *di) {
  // Bit 0 is texturing's own request. Without it there is nothing to give back, so repeated calls
  // do not reach the callback.
  if (!(c->textureUnit.pipelineRequest & 1)) return;
  c->textureUnit.pipelineRequest &= ~1u;
  // A request word of 3 becomes 2 and the pipeline stays; a word of 1 becomes 0 and the callback
  // receives 0.
  if (!c->textureUnit.pipelineRequest && di && di->contextServices.requirePipeline) di->contextServices.requirePipeline(0);
}

// Takes flags by reference because it adds work for the later steps of the same validation.
// Without a bound texture texturingEnabled keeps its value, but the flag changes at the end still
// happen.
void enable(DsmPrivateContext *c, const OglContext *gl, DiPublicContext *di, uint32_t &flags) {
  if (const OglTextureObject *t = gl->currentTexture) {
    c->textureUnit.texturingEnabled = 1;
    // This bit is the outcome of the last programObject; if the object flag is also set, the
    // placement is decided again afterwards.
    if (!(c->softwareTexturing & 1)) {
      writeVpcWords(c, c->textureVpcWords);
      setDimension(c, t, true);
    } else if (!(c->textureUnit.pipelineRequest & 1)) {
      requestPipeline(c, di);
    }
  }
  c->textureDirtyWord &= ~DSM_TEX_DISABLE;
  // disable clears the generation bits of all four coordinates, so they have to be built again
  // when texturing returns.
  flags |= DSM_TEX_GEN_ALL;
}

// The VPC words go out at once, but the raster, fragment and generation words change only in their
// shadows and reach the board with the writes that end vtCorvanDSM_programTextureUnit.
void disable(DsmPrivateContext *c, DiPublicContext *di) {
  c->textureUnit.texturingEnabled = 0;
  writeVpcWords(c, c->vpcWords);
  setDimension(c, nullptr, false);
  releasePipeline(c, di);
  c->textureDirtyWord &= ~DSM_TEX_ENABLE;
  c->rasterControl &= ~DSM_RC_TEXGEN_ALL;
  c->formatSelectData &= ~(DSM_TEXGEN_SPHERE_S | DSM_TEXGEN_SPHERE_T);
}

// The bound texture's slot: the texture-memory client validates it (and
// places the texture when it must); without a node or a slot, -1.
int32_t slotOf(DsmPrivateContext *c, OglTextureObject *t) {
  if (t->deviceTexture == -1) return -1;
  const uint32_t handle = uint32_t(t->deviceTexture);
  DsmTextureHandleNode *node = vtCorvanDSM_validateTextureSlot(handle, c->cachedTextureNode, t);
  if (!node) {
    // The first lookup found no node, so the texture is defined and looked up once more. A second
    // failure gives -1, which programObject answers with software texturing.
    vtCorvanDSM_defineHwTexture(t);
    node = vtCorvanDSM_validateTextureSlot(handle, c->cachedTextureNode, t);
  }
  c->cachedTextureNode = node;
  return node ? node->slot : -1;
}

// The caller has checked that a texture is bound. Placement comes first because the dimension
// fields depend on its result.
void programObject(DsmPrivateContext *c, const OglContext *gl, DiPublicContext *di) {
  OglTextureObject *t = gl->currentTexture;
  DsmTextureUnit &u = c->textureUnit;
  u.texUnitBase = 0;
  const int32_t slot = slotOf(c, t);
  if (slot < 0) {
    c->softwareTexturing |= 1;
    requestPipeline(c, di);
  } else {
    // The slot is split into a group, slot >> 4, and a member taken from its low bits: slot 37 is
    // in group 2. Shifts bind tighter than &, so each part is moved into place and then masked.
    u.texUnitBase = (uint32_t(slot >> 4) << BOARD_TEX_UNIT_BASE_GROUP_SHIFT & BOARD_TEX_UNIT_BASE_GROUP_MASK) |
                    (uint32_t(slot) << BOARD_TEX_UNIT_BASE_MEMBER_SHIFT & BOARD_TEX_UNIT_BASE_MEMBER_MASK);
    c->softwareTexturing &= ~1u;
    releasePipeline(c, di);
  }
  // Has to follow the placement above, which has just set or cleared the software bit.
  setDimension(c, t, !(c->softwareTexturing & 1));

  const OglTextureLevel &level0 = t->levels[0];
  dsmWriteRegisters(c, {{BOARD_REG_TEXTURE_SIZE, dsmBits(float(level0.width))},
                        {BOARD_REG_TEXTURE_SIZE + 4, dsmBits(float(level0.height))},
                        {BOARD_REG_TEXTURE_SIZE + 8, dsmBits(float(level0.depth))},
                        {BOARD_REG_TEXTURE_SIZE_SPARE, 0},
                        {BOARD_REG_TEXTURE_SIZE_SPARE + 4, 0},
                        {BOARD_REG_TEXTURE_SIZE_SPARE + 8, 0}});

  const OglTextureParams &p = gl->texture.textureParams[t->target > OGL_TARGET_3D ? OGL_TARGET_3D : t->target];
  const bool forceBilinear = (c->optionWord & DSM_OPTION_FORCE_BILINEAR) != 0;
  const bool mipmap = !forceBilinear && p.textureMinFilter != GL_NEAREST && p.textureMinFilter != GL_LINEAR;
  // A mipmap minification filter never counts as the same, since only GL_NEAREST and GL_LINEAR
  // pairs do. Forced bilinear overrides the parameters: no mipmaps, equal filters.
  const bool same = forceBilinear || (p.textureMinFilter == p.textureMagFilter &&
                                      (p.textureMinFilter == GL_NEAREST || p.textureMinFilter == GL_LINEAR));
  c->rasterControl = dsmSetBits(c->rasterControl, DSM_RC_MIPMAP, mipmap);
  c->rasterControl = dsmSetBits(c->rasterControl, DSM_RC_TEXTURE_FILTERS_DIFFER | DSM_RC_MIPMAP, !same);

  // Keep the colour-table fields; everything else comes from the object.
  const uint32_t kept = u.texUnitControl & (DSM_TUC_COLOR_TABLE | DSM_TUC_TABLE_FORMAT_MASK);
  // The dimension that setDimension stored is dropped here with the other fields, and comes back
  // from vtCorvanDSM_textureControlFields.
  u.texUnitControl = kept | vtCorvanDSM_textureControlFields(t, p, forceBilinear);
  u.texBorderColor = vtCorvanDSM_borderColorWord(level0.texelFormat & 0xF, p.textureBorderColor);
  u.texUnitSizes = vtCorvanDSM_textureSizesWord(level0.width, level0.height, level0.depth);
  // Five bits of level count from bit 24 up: 10 levels give 0x0A000000.
  u.texUnitLevels = uint32_t(t->levelCount & 0x1F) << 24;
  dsmWriteRegisters(c, {{BOARD_REG_TEX_UNIT_SIZES, u.texUnitSizes},
                        {BOARD_REG_TEX_UNIT_LEVELS, u.texUnitLevels},
                        {BOARD_REG_TEX_UNIT_SPARE, 0}});
  // The environment fields depend on the level-0 format, so a new object needs them again even
  // without DSM_TEX_ENVIRONMENT.
  vtCorvanDSM_textureEnvironmentWord(c, gl);
}

// Colour-table formats 1 to 10 as the unit's table-format codes.
constexpr uint8_t kTableFormat[11] = {0, 5, 4, 3, 3, 2, 2, 1, 1, 0, 0};

void colorTable(DsmPrivateContext *c, const OglContext *gl) {
  DsmTextureUnit &u = c->textureUnit;
  const OglColorTable *table = gl->currentColorTable;
  if (!table) {
    u.texUnitControl &= ~DSM_TUC_TABLE_IN_MEMORY;
    return;
  }
  u.texUnitControl = dsmSetBits(u.texUnitControl, DSM_TUC_COLOR_TABLE, table->flagBytes[0] != 0);
  const uint32_t format = table->formatWords[0];
  // The test also keeps the index inside kTableFormat. Format 3 gives code 3, stored as
  // 0x18000000; other formats leave the previous code.
  if (format >= 1 && format <= 10)
    u.texUnitControl =
        dsmSetField(u.texUnitControl, DSM_TUC_TABLE_FORMAT_MASK, DSM_TUC_TABLE_FORMAT_SHIFT, kTableFormat[format]);
}

// The diagonal is at 0, 5, 10 and 15, the multiples of 5. The comparison is exact, so a matrix
// that is only nearly the identity is still sent.
bool identity(const float m[16]) {
  for (int i = 0; i < 16; ++i)
    if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
  return true;
}

void textureMatrix(DsmPrivateContext *c, const OglContext *gl) {
  c->rasterControl |= DSM_RC_TEXTURE_MATRIX_LOADED;
  const float *m = gl->textureTop ? gl->textureTop->m : nullptr;
  // A missing or identity matrix only switches the multiplication off. The matrix registers keep
  // their old contents, which is harmless because switching it on again always sends all 16 words.
  if (!m || identity(m)) {
    c->rasterControl &= ~DSM_RC_TEXTURE_MATRIX;
    return;
  }
  c->rasterControl |= DSM_RC_TEXTURE_MATRIX;
  uint32_t words[16];
  std::memcpy(words, m, sizeof words);
  vtCorvanDSM_writePacket(c, BOARD_REG_TEXTURE_MATRIX, words, 16);
}

void textureGeneration(DsmPrivateContext *c, const OglContext *gl, uint32_t flags) {
  constexpr uint32_t kSphere[2] = {DSM_TEXGEN_SPHERE_S, DSM_TEXGEN_SPHERE_T};
  constexpr uint32_t kEnables[4] = {OGL_ENABLE_TEXTURE_GEN_S, OGL_ENABLE_TEXTURE_GEN_T, OGL_ENABLE_TEXTURE_GEN_R,
                                    OGL_ENABLE_TEXTURE_GEN_Q};
  for (uint32_t k = 0; k < 4; ++k) {
    // Coordinates without a change flag keep both their enable bits and their planes.
    if (!(flags & (DSM_TEX_GEN_S << k))) continue;
    // Cleared before the enable test, so a coordinate whose generation was turned off ends here
    // with its bits clear. The bits run downwards, from 0x80000 for S to 0x10000 for Q.
    c->rasterControl &= ~(DSM_RC_TEXGEN_S >> k);
    if (k < 2) c->formatSelectData &= ~kSphere[k];
    if (!(gl->enableWords[OGL_ENABLE_WORD_TRANSFORM] & kEnables[k])) continue;
    const OglTexGenCoord &g = gl->texture.texGen[k];
    // The board applies a plane to the object position: an eye-linear plane
    // goes as the pipeline carried it into object space under the current
    // modelview (re-sent when that changes).
    const float *plane = g.textureGenMode == kEyeLinear      ? gl->geometryDerived.objectSpaceEyePlanes[k]
                         : g.textureGenMode == kObjectLinear ? g.objectPlane
                                                             : nullptr;
    if (plane) {
      c->rasterControl |= DSM_RC_TEXGEN_S >> k;
      // The planes are stored by component: each group of 0x10 bytes holds one component for S, T,
      // R and Q. The T plane goes to offsets 0x4, 0x14, 0x24 and 0x34.
      dsmWriteRegisters(c, {{BOARD_REG_TEXGEN_PLANES + 4 * k, dsmBits(plane[0])},
                            {BOARD_REG_TEXGEN_PLANES + 4 * k + 0x10, dsmBits(plane[1])},
                            {BOARD_REG_TEXGEN_PLANES + 4 * k + 0x20, dsmBits(plane[2])},
                            {BOARD_REG_TEXGEN_PLANES + 4 * k + 0x30, dsmBits(plane[3])}});
    } else if (g.textureGenMode == kSphereMap && k < 2) {
      c->formatSelectData |= kSphere[k];
    }
  }
  vtCorvanDSM_padCommandStream(c);
}

void environment(DsmPrivateContext *c, const OglContext *gl) {
  const float *e = gl->texture.textureEnvColor;
  // Truncates instead of rounding: 0.5 gives 127 and 1.0 gives 255.
  auto byte = [](float v) { return uint32_t(v * 255.0f) & 0xFF; };
  // The colour arrives as RGBA and is packed with alpha on top: (0.5, 0, 1, 1) becomes 0xFF7F00FF.
  c->textureUnit.texEnvColorWord = byte(e[3]) << 24 | byte(e[0]) << 16 | byte(e[1]) << 8 | byte(e[2]);
  dsmWriteRegisters(c, {{BOARD_REG_TEX_ENV_COLOUR, c->textureUnit.texEnvColorWord}});
  vtCorvanDSM_textureEnvironmentWord(c, gl);
  const bool lighting = dsmTextureLightingMode(gl->texture.textureLightingMode);
  // The raster and fragment words each carry a lighting bit, and both are set from the same mode
  // so that they agree.
  c->rasterControl = dsmSetBits(c->rasterControl, DSM_RC_TEXTURE_LIGHTING, lighting);
  c->fragmentControl = dsmSetBits(c->fragmentControl, BOARD_STREAM_PIXEL_ENABLE_TEXTURE_LIGHTING_MASK, lighting);
}

} // namespace

void vtCorvanDSM_programTextureUnit(DsmPrivateContext *c, const OglContext *gl, DiPublicContext *di,
                                    uint32_t flags) {
  c->dirtyGroups |= DSM_GROUP_TEXTURE;
  // Recorded before the steps run, because enable and disable then strike the opposite request out
  // of this word.
  c->textureDirtyWord |= flags;
  // Without texture chips no texture can be placed.
  if (!textureChip(c)) {
    if (flags & DSM_TEX_ENABLE) c->textureDirtyWord &= ~DSM_TEX_DISABLE;
    // A disable also drops the pending object change. No register is written on this path.
    if (flags & DSM_TEX_DISABLE) c->textureDirtyWord &= ~(DSM_TEX_ENABLE | DSM_TEX_OBJECT);
    return;
  }
  if (flags & DSM_TEX_ENABLE) enable(c, gl, di, flags);
  // Runs after enable, so texturing ends up off when both flags are given.
  if (flags & DSM_TEX_DISABLE) disable(c, di);
  if (flags & DSM_TEX_OBJECT) {
    // With texturing off or nothing bound, the generation flags are dropped too, so the bits that
    // disable cleared stay clear.
    if (c->textureUnit.texturingEnabled && gl->currentTexture) programObject(c, gl, di);
    else flags &= ~DSM_TEX_GEN_ALL;
  }
  if (flags & DSM_TEX_COLOR_TABLE) colorTable(c, gl);
  if (flags & DSM_TEX_MATRIX) textureMatrix(c, gl);
  if (flags & DSM_TEX_GEN_ALL) textureGeneration(c, gl, flags);
  if (flags & DSM_TEX_ENVIRONMENT) environment(c, gl);
  // Has to come after programObject, which rebuilds texUnitControl and keeps only the colour-table
  // fields.
  if (flags & DSM_TEX_HINT) c->textureUnit.texUnitControl |= DSM_TUC_PROGRAMMED;

  // Placed after the last step that edits texUnitControl and before the word is sent.
  vtCorvanDSM_checkColorTableLookup(c);
  const DsmTextureUnit &u = c->textureUnit;
  // These words are sent whatever the flags were. Some also carry bits of other state, so the
  // helpers change only their own fields in the shadows.
  dsmWriteRegisters(c, {{BOARD_REG_TEX_UNIT_BASE, u.texUnitBase},
                        {BOARD_REG_TEX_UNIT_CONTROL, u.texUnitControl},
                        {BOARD_REG_STREAM_FOG_CONTROL, c->fogControl},
                        {BOARD_REG_TEX_BORDER_COLOUR, u.texBorderColor},
                        {BOARD_REG_STREAM_PIXEL_ENABLE, c->fragmentControl},
                        {BOARD_REG_RASTER_CONTROL, c->rasterControl}});
  DsmPacketRun run(c);
  run.packet(c->formatSelectRegister, {c->formatSelectData, 0});
  run.end();
  vtCorvanDSM_padCommandStream(c);
}

void vtCorvanDSM_validateTextureUnit(uint32_t flags) {
  DsmNotifyScope s;
  if (!dsmNotifyScope(s)) return;
  vtCorvanDSM_programTextureUnit(s.c, s.gl, s.di, flags);
}
