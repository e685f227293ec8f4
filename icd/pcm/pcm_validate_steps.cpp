// The validation steps for attributes, matrices, enables, texture state and
// the light model. Each reads the dirty word handed to it, writes its flag
// word and derived fields, marks what the device must reprogram, and clears
// the bits it was handed.
#include "pcm_slot_attributes.h"
#include "pcm_stages.h"

#include "dsm_public_context.h"
#include "ogl/ogl_textures.h"

namespace {

// The three contexts a step works on. The device may be null, so its uses are guarded; the other
// two are used untested.
struct Step {
  PcmContext *pcm;
  OglContext *ogl;
  DsmPublicContext *dsm;
};

// Needs a current record, as it is dereferenced without a test; vtPcm_validate checks this before
// it runs any step.
Step step() {
  GlobContextRecord *record = vtGlob_currentRecord();
  return {record->pcmContext, record->oglContext, record->dsmPublicContext};
}

void fragmentChanged(const Step &s, uint32_t kind) {
  if (s.dsm) s.dsm->fragmentStateChanged(kind);
}

// Elements 3, 7, 11 and 15 are the last row, which must be exactly 0 0 0 1 (0x3F800000 is 1.0f).
// The test is on bits, so a -0.0 counts as projective; that only costs the longer path, not a
// wrong result.
bool affine(const float *m) {
  return vtPcm_bits(m[3]) == 0 && vtPcm_bits(m[7]) == 0 && vtPcm_bits(m[11]) == 0 &&
         vtPcm_bits(m[15]) == 0x3F800000;
}

// No device reads as no capabilities, so callers need no null test of their own.
uint32_t capabilities(const Step &s) { return s.dsm ? s.dsm->capabilities : 0; }

// The texture-generation bits of one coordinate by its mode.
uint32_t genBits(uint32_t mode, uint32_t eye, uint32_t object, uint32_t sphere) {
  // A coordinate with no sphere form passes 0 for it, so sphere mapping then sets no bit, like an
  // unknown mode.
  if (mode == GL_EYE_LINEAR) return eye;
  if (mode == GL_OBJECT_LINEAR) return object;
  if (mode == GL_SPHERE_MAP) return sphere;
  return 0;
}

bool mipmapFilter(uint32_t filter) {
  return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
         filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// The parameters are the target's live record: the bound object's own copy
// is brought up to date only when it is unbound.
bool textureUsable(const OglContext *ogl, const OglTextureObject *t) {
  // The target test must come first, as the target indexes the parameter array on the next line.
  if (!t || t->target >= OGL_TEXTURE_TARGETS) return false;
  const OglTextureParams &params = ogl->texture.textureParams[t->target];
  const OglTextureLevel &l0 = t->levels[0];
  if (l0.width == 0 || (l0.layout & OGL_LEVEL_SIZED_ONLY)) return false;
  // Relies on the order of the target values: 3D lies above 2D, so it needs a height here and a
  // depth below, while 1D needs only a width.
  if (t->target >= OGL_TARGET_2D && l0.height == 0) return false;
  if (t->target == OGL_TARGET_3D && l0.depth == 0) return false;
  // Formats 11 and 12 are accepted only on a 2D target with textureCompare on.
  const uint32_t format = l0.texelFormat & 0xF;
  if ((format == 11 || format == 12) && !(t->target == OGL_TARGET_2D && params.textureCompare)) return false;
  // Mipmapping needs the whole pyramid inside the level-0 block: a level in
  // a buffer of its own does not fit it.
  if (mipmapFilter(params.textureMinFilter)) {
    // A level count of zero is taken as one level, so level 0 still has to hold data. The second
    // bound keeps the loop inside the levels array.
    const uint32_t levels = t->levelCount ? t->levelCount : 1;
    for (uint32_t i = 0; i < levels && i < OGL_TEXTURE_LEVELS; ++i)
      if (!t->levels[i].data || (t->levels[i].layout & OGL_LEVEL_OWNS_BUFFER)) return false;
  }
  return true;
}

// The device texture id of a usable object that has none: its own, or for a
// borrower the hidden display-list object's (given one first), since both
// name the same storage.
void giveDeviceTexture(OglContext *ogl, OglTextureObject *object) {
  // An id of -1 means none. If the hidden object already has id 7 the borrower gets 7 as well; if
  // no hidden object is found, the code falls through and the borrower gets a new id.
  if (object->flags & TEXF_BORROWED_STORAGE) {
    if (OglTextureObject *hidden = vtOgl_lookupHiddenTexture(ogl->listTextures, object->borrowedName)) {
      if (hidden->deviceTexture == -1) hidden->deviceTexture = vtOgl_newDeviceTextureId();
      object->deviceTexture = hidden->deviceTexture;
      return;
    }
  }
  object->deviceTexture = vtOgl_newDeviceTextureId();
}

} // namespace

// The flags are built in the local f and stored at the end, so a function called in between sees
// the new value only if it is passed f. Device geometry bits are only collected here;
// vtPcm_validate sends them in one report after all steps.
void vtPcm_validateAttributes(uint32_t w) {
  const Step s = step();
  PcmContext *pcm = s.pcm;
  OglContext *ogl = s.ogl;
  uint32_t f = pcm->attributeFlags;
  if (w & 0x48) {
    f &= ~(PCM_ATTR_FOG_LINEAR | PCM_ATTR_FOG_EXP | PCM_ATTR_FOG_EXP2);
    const OglFogAttrib &fog = ogl->fog;
    float &scale = ogl->geometryDerived.fogScale;
    if (fog.fogMode == GL_EXP) {
      f |= PCM_ATTR_FOG_EXP;
      // The factor is 1/ln 2, so exp(-d*z) equals 2^(-scale*z): density 0.5 gives a scale of about
      // 0.7213.
      scale = fog.fogDensity * 1.442695f;
    } else if (fog.fogMode == GL_EXP2) {
      f |= PCM_ATTR_FOG_EXP2;
      // The factor is the square root of 1/ln 2, because the scaled distance is squared in this
      // mode: exp(-(d*z)^2) equals 2^(-(scale*z)^2).
      scale = fog.fogDensity * 1.2011224f;
    } else if (fog.fogMode == GL_LINEAR) {
      f |= PCM_ATTR_FOG_LINEAR;
      // Equal start and end would divide by zero, so the scale becomes 0. Start 10 and end 60 give
      // 0.02.
      scale = fog.fogEnd == fog.fogStart ? 0.0f : 1.0f / (fog.fogEnd - fog.fogStart);
    }
    fragmentChanged(s, 14);
  }
  if (w & 0x20) fragmentChanged(s, 13);
  if (w & 0x10) fragmentChanged(s, 12);
  if (w & 0x4) {
    // Replaces bits 6 to 11 as a group, so no flag of the previous color material setting is left
    // over.
    f = (f & ~0xFC0u) | pcm_slots::colorMaterialAttributeFlags(ogl->lighting);
    if (pcm->pcmMode == PCM_DEVICE_DIRECT) {
      if (s.dsm) s.dsm->resetVertexFormats();
    } else {
      // Passes f rather than pcm->attributeFlags, which still holds the old flags at this point.
      vtPcm_applyColorMaterial(pcm->enableFlags, f);
      pcm->deviceGeometryDirty[1] |= 0x100;
    }
  }
  if (w & 0x1) {
    f = (f & ~PCM_AF_FRONT_CW) | (ogl->polygon.frontFace == GL_CW ? PCM_AF_FRONT_CW : 0);
    pcm->deviceGeometryDirty[0] |= 0x40;
  }
  if (w & 0x2) {
    // Exactly one of the two flags is set afterwards; any model other than GL_SMOOTH counts as
    // flat.
    f = (f & ~(PCM_AF_FLAT | PCM_AF_SMOOTH)) | (ogl->lighting.shadeModel == GL_SMOOTH ? PCM_AF_SMOOTH : PCM_AF_FLAT);
    pcm->deviceGeometryDirty[1] |= 0x10;
  }
  if (w & 0x80) {
    // Clears all three modes before setting one, so they stay exclusive. Select and feedback make
    // vtPcm_chooseMode answer with the pipeline.
    f &= ~(PCM_AF_SELECT | PCM_AF_FEEDBACK);
    pcm->modeFlags &= ~PCM_MODE_RENDER;
    if (ogl->renderMode == GL_RENDER) pcm->modeFlags |= PCM_MODE_RENDER;
    else if (ogl->renderMode == GL_FEEDBACK) f |= PCM_AF_FEEDBACK;
    else if (ogl->renderMode == GL_SELECT) f |= PCM_AF_SELECT;
  }
  if (w & 0x100) {
    // Takes the changes of enabled arrays, plus two bits that pass regardless of the enables. With
    // dirty 0x5 and only 0x1 enabled, 0x1 is reported and 0x4 stays pending.
    const uint32_t b = pcm->clientArrayDirty & ((ogl->enableWords[OGL_ENABLE_WORD_CLIENT] & 0x3F) | 0x10000 | 0x40000);
    if (b) {
      if (s.dsm) s.dsm->arrayFormatsChanged(b);
      pcm->clientArrayDirty &= ~b;
    }
  }
  pcm->attributeFlags = f;
  // Clears only the bits handed in, so a bit outside w raised while the step ran survives for the
  // next validation.
  pcm->attributeDirty &= ~w;
}

void vtPcm_validateMatrices(uint32_t w) {
  const Step s = step();
  PcmContext *pcm = s.pcm;
  OglContext *ogl = s.ogl;
  uint32_t f = pcm->matrixFlags;
  uint32_t &geometry = ogl->geometryDerived.geometryFlags;
  if (w & 0x20) {
    // A projective modelview settles the clip flag alone, so the projection is looked at only when
    // the modelview is affine. The clip flag is cleared only when both are affine, since then
    // their product is too.
    if (!affine(ogl->modelviewTop->matrix.m)) {
      geometry |= PCM_GEOMETRY_PROJECTIVE;
      f |= PCM_MF_CLIP_PROJECTIVE | PCM_MF_MODELVIEW_PROJECTIVE;
    } else {
      f &= ~PCM_MF_MODELVIEW_PROJECTIVE;
      if (!affine(ogl->projectionTop->m)) {
        geometry |= PCM_GEOMETRY_PROJECTIVE;
        f |= PCM_MF_CLIP_PROJECTIVE;
      } else {
        geometry &= ~PCM_GEOMETRY_PROJECTIVE;
        f &= ~PCM_MF_CLIP_PROJECTIVE;
      }
    }
    pcm->deviceGeometryDirty[0] |= 0x400;
  }
  if (w & 0x2) vtOgl_buildViewportTransform();
  if (capabilities(s) & DSM_CAP_GEOMETRY_ACCELERATOR) {
    // Must precede the product below, which reads deviceProjection. Both matrices are kept up only
    // for a device with the geometry accelerator.
    if (w & 0x1) vtOgl_matrixMultiply(ogl->projectionTop, &ogl->deviceTransform, &ogl->deviceProjection);
    if (w & 0x4) {
      vtOgl_matrixMultiply(&ogl->modelviewTop->matrix, &ogl->deviceProjection, &ogl->deviceModelviewProjection);
      pcm->deviceGeometryDirty[0] |= 0x1;
    }
  }
  if (w & 0x8) pcm->deviceGeometryDirty[0] |= 0x200;
  if (w & 0x10) pcm->deviceGeometryDirty[0] |= 0x8;
  pcm->matrixFlags = f;
  pcm->matrixDirty &= ~w;
}

// The blocks are not in bit order because later ones read what earlier ones put in e: culling
// comes before facing, and texture target and generation before the combined texturing flag.
void vtPcm_validateEnables(uint32_t w) {
  const Step s = step();
  PcmContext *pcm = s.pcm;
  OglContext *ogl = s.ogl;
  const uint32_t t = ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM];
  uint32_t e = pcm->enableFlags;
  auto set = [&e](uint32_t bit, bool on) { e = on ? e | bit : e & ~bit; };
  if (w & 0x1) {
    set(PCM_EF_LIGHTING, t & OGL_ENABLE_LIGHTING);
    pcm->deviceGeometryDirty[1] |= 0x1;
  }
  if (w & 0x80) {
    set(PCM_EF_COLOR_MATERIAL, t & OGL_ENABLE_COLOR_MATERIAL);
    if (pcm->pcmMode == PCM_DEVICE_DIRECT) {
      if (s.dsm) s.dsm->resetVertexFormats();
    } else {
      // Passes the local e because enableFlags is not stored yet; the attribute flags are already
      // current, as that step runs before this one.
      vtPcm_applyColorMaterial(e, pcm->attributeFlags);
      pcm->deviceGeometryDirty[1] |= 0x100;
    }
  }
  if (w & 0x4) {
    e &= ~(PCM_EF_CULL_FRONT | PCM_EF_CULL_BACK);
    if (t & OGL_ENABLE_CULL_FACE) {
      const uint32_t mode = ogl->polygon.cullFaceMode;
      // A mode that is neither front nor back culls both faces.
      e |= mode == GL_FRONT ? PCM_EF_CULL_FRONT : mode == GL_BACK ? PCM_EF_CULL_BACK : PCM_EF_CULL_FRONT | PCM_EF_CULL_BACK;
    }
    pcm->deviceGeometryDirty[0] |= 0x30;
  }
  // Facing is needed when a face is culled, when lighting is two-sided or when front and back
  // polygon modes differ.
  if (w & 0x40)
    set(PCM_EF_FACING, (e & (PCM_EF_CULL_FRONT | PCM_EF_CULL_BACK)) || ogl->lighting.lightModelTwoSide == 1 ||
                           ogl->polygon.polygonMode[0] != ogl->polygon.polygonMode[1]);
  if (w & 0x2) {
    // The division shifts the first plane's bit down to bit 0: planes 0 and 2 enabled give 0x5.
    ogl->geometryDerived.enabledClipPlanes = (t / OGL_ENABLE_CLIP_PLANE0) & 0x3F;
    set(PCM_EF_USER_PLANES, ogl->geometryDerived.enabledClipPlanes != 0);
    pcm->deviceGeometryDirty[0] |= 0x80;
  }
  if (w & 0x8) {
    set(PCM_EF_FOG, t & OGL_ENABLE_FOG);
    fragmentChanged(s, 15);
  }
  if (w & 0x20) e |= PCM_EF_VIEW_CLIP;
  if (w & 0x10) {
    set(PCM_EF_NORMALIZE, t & OGL_ENABLE_NORMALIZE);
    uint32_t &g = ogl->geometryDerived.geometryFlags;
    g = (t & OGL_ENABLE_NORMALIZE) ? g | PCM_GEOMETRY_NORMALIZE : g & ~PCM_GEOMETRY_NORMALIZE;
    pcm->deviceGeometryDirty[1] |= 0x80;
  }
  if (w & 0x400) {
    set(PCM_EF_TEXTURE_TARGET, t & (OGL_ENABLE_TEXTURE_1D | OGL_ENABLE_TEXTURE_2D | OGL_ENABLE_TEXTURE_3D));
    // The usable flag is the one left by the last texture validation, since the texture step runs
    // after this one.
    if ((pcm->textureFlags & PCM_TF_USABLE) && s.dsm)
      s.dsm->validateTextureUnit((e & PCM_EF_TEXTURE_TARGET) ? 0x200 : 0x400);
  }
  if (w & 0x200)
    set(PCM_EF_TEXGEN, t & (OGL_ENABLE_TEXTURE_GEN_S | OGL_ENABLE_TEXTURE_GEN_T | OGL_ENABLE_TEXTURE_GEN_R |
                            OGL_ENABLE_TEXTURE_GEN_Q));
  if (w & 0x100) set(PCM_EF_TEXTURING, e & (PCM_EF_TEXGEN | PCM_EF_TEXTURE_TARGET));
  pcm->enableFlags = e;
  pcm->enableDirty &= ~w;
}

void vtPcm_validateTexture(uint32_t w) {
  const Step s = step();
  PcmContext *pcm = s.pcm;
  OglContext *ogl = s.ogl;
  // Returns without clearing textureDirty, so the changes stay pending in color index mode.
  if (pcm->modeFlags & PCM_MODE_COLOR_INDEX) return;
  const uint32_t t = ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM];
  // The local d gathers what the texture unit must reprogram, for a single call at the end.
  uint32_t f = pcm->textureFlags, d = 0;
  // A pixel-transfer change: the hidden display-list textures load their
  // images again at their next bind.
  if ((w & 0x400) && ogl->listTextures)
    for (OglListTextureNode *node = ogl->listTextures->head; node; node = node->next) node->object->imagesPending = 1;
  if (w & 0x1) {
    OglTextureObject *object = ogl->currentTexture;
    if (object && (object->flags & TEXF_IMAGE_IN_TEXTURE_MEMORY) && !(capabilities(s) & DSM_CAP_TEXTURE_HARDWARE) &&
        s.dsm)
      s.dsm->hwTextureImageChanged(object);
    if (textureUsable(ogl, object)) {
      f |= PCM_TF_USABLE;
      // The id is given before the object is defined to the device, and only once while it stays
      // other than -1.
      if (object->deviceTexture == -1) {
        giveDeviceTexture(ogl, object);
        if (s.dsm) s.dsm->defineHwTexture(object);
      }
      d = 0x201;
    } else {
      f &= ~PCM_TF_USABLE;
      d = 0x400;
    }
  }
  if (w & 0x2) d |= 0x2;
  // Carries the eye planes into object space, so an object-space vertex gives the same dot product
  // as its eye-space image with the original plane. With a translation of -5 in z, plane (0,0,1,0)
  // becomes (0,0,1,-5). A modelview change therefore has to come through here.
  if (w & 0x200) {
    const float *m = ogl->modelviewTop->matrix.m;
    for (int c = 0; c < 4; ++c) {
      const float *p = ogl->texture.texGen[c].eyePlane;
      float *out = ogl->geometryDerived.objectSpaceEyePlanes[c];
      for (int j = 0; j < 4; ++j) out[j] = p[0] * m[4 * j] + p[1] * m[4 * j + 1] + p[2] * m[4 * j + 2] + p[3] * m[4 * j + 3];
      if (t & (OGL_ENABLE_TEXTURE_GEN_S << c)) d |= 0x4u << c;
    }
  }
  // For each coordinate, mask is the union of its three mode bits, such as 0x70 for 0x20, 0x10 and
  // 0x40. The last two coordinates have no sphere bit.
  struct Coord {
    uint32_t dirty, mask, eye, object, sphere;
  };
  constexpr Coord kCoords[4] = {{0x4, 0x70, 0x20, 0x10, 0x40},
                                {0x8, 0x380, 0x100, 0x80, 0x200},
                                {0x10, 0xC00, 0x800, 0x400, 0},
                                {0x20, 0x3000, 0x2000, 0x1000, 0}};
  for (int c = 0; c < 4; ++c) {
    const Coord &k = kCoords[c];
    if (!(w & k.dirty)) continue;
    // Cleared before the enable is tested, so a coordinate with generation off ends with no mode
    // bit.
    f &= ~k.mask;
    if (t & (OGL_ENABLE_TEXTURE_GEN_S << c)) f |= genBits(ogl->texture.texGen[c].textureGenMode, k.eye, k.object, k.sphere);
    d |= k.dirty;
  }
  if (w & 0x100) {
    f &= ~(PCM_TF_SPHERE_EYE_COORDS | PCM_TF_SPHERE_EYE_NORMALS);
    // 0x240 joins the sphere bits of the first two coordinates, so this must follow the loop that
    // sets them. Eye coordinates and normals are requested only where the device lacks the
    // capability or is absent.
    if ((f & 0x240) && !(s.dsm && (s.dsm->capabilitiesExtra & 0x8)))
      f |= PCM_TF_SPHERE_EYE_COORDS | PCM_TF_SPHERE_EYE_NORMALS;
  }
  if (w & 0x40) d |= 0x40;
  if (w & 0x80) {
    OglColorTable *table = ogl->currentColorTable;
    // Any handle other than -1 prevents a second download of the same table.
    if (table && table->deviceHandle == -1) {
      table->deviceHandle = 0x42;
      if (s.dsm) s.dsm->downloadColorTable(table);
    }
    if (table) d |= 0x80;
  }
  pcm->textureFlags = f;
  pcm->textureDirty &= ~w;
  // Flags and dirty word are stored first, so the device call finds them up to date.
  if (d && s.dsm) s.dsm->validateTextureUnit(d);
}

void vtPcm_validateLightModel(uint32_t w) {
  const Step s = step();
  PcmContext *pcm = s.pcm;
  OglContext *ogl = s.ogl;
  PcmLightingDerived &ld = ogl->lightingDerived;
  uint32_t f = pcm->lightModelFlags;
  if (w & 0x2) {
    f = ogl->lighting.lightModelLocalViewer ? f | 0x4 : f & ~0x4u;
    pcm->deviceGeometryDirty[1] |= 0x8;
  }
  if (w & 0x20) {
    // Only lights that are both enabled and changed are classified; the others keep their bits.
    const uint32_t g = ld.enabledLights & pcm->lightGeometryDirty;
    for (uint32_t i = 0; i < 8; ++i) {
      const uint32_t bit = 1u << i;
      if (!(g & bit)) continue;
      const OglLight &light = ogl->lighting.lights[i];
      // A position w of zero is a directional light, which can be neither positional nor a spot.
      if (vtPcm_isZero(light.position[3])) {
        ld.spotLights &= ~bit;
        ld.positionalLights &= ~bit;
        continue;
      }
      ld.positionalLights |= bit;
      const uint32_t c = vtPcm_bits(light.spotCutoff);
      // Compares the float by its bits: 0x42B40000 is 90.0f, so cutoffs from 0 to 90 make a spot,
      // -0.0 included. 45 passes, while 180 (0x43340000) does not.
      const bool spot = c <= 0x80000000u && int32_t(c) <= 0x42B40000;
      ld.spotLights = spot ? ld.spotLights | bit : ld.spotLights & ~bit;
    }
    f = (ld.enabledLights & ld.positionalLights) ? f | 0x2 : f & ~0x2u;
    pcm->deviceGeometryDirty[1] |= 0x2;
  }
  if (w & 0x1) {
    // Color changes of disabled lights are not cleared below and wait until the light is enabled.
    const uint32_t c = ld.enabledLights & pcm->lightColorDirty;
    if (c) {
      pcm->deviceGeometryDirty[1] |= 0x40;
      ld.colorChangedLights = c;
      pcm->lightColorDirty &= ~c;
      for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t bit = 1u << i;
        if (!(c & bit)) continue;
        const OglLight &light = ogl->lighting.lights[i];
        const bool ambient = vtPcm_bits(light.ambient[0]) || vtPcm_bits(light.ambient[1]) || vtPcm_bits(light.ambient[2]);
        ld.lightsWithAmbient = ambient ? ld.lightsWithAmbient | bit : ld.lightsWithAmbient & ~bit;
        // Reads the spot bits, so the position block has to run before this one. The cutoff is
        // turned from degrees to radians first: 60 gives 0.5.
        if (ld.spotLights & bit)
          ld.lights[i].spotCosCutoff = float(__builtin_cos(double(light.spotCutoff) * 0.017453292519943295));
      }
    }
  }
  if (w & 0x10) {
    f = ogl->lighting.lightModelTwoSide ? f | 0x8 : f & ~0x8u;
    pcm->deviceGeometryDirty[1] |= 0x4;
  }
  if (w & 0x8) pcm->deviceGeometryDirty[1] |= 0x4;
  if (w & 0x80) {
    const uint32_t mode = ogl->texture.textureLightingMode;
    // Uses texture and enable flags that vtPcm_validate brings up to date before this step.
    const bool on = (pcm->textureFlags & PCM_TF_USABLE) && (pcm->enableFlags & PCM_EF_TEXTURE_TARGET) &&
                    (mode == 0x8169 || mode == GL_MODULATE);
    f = on ? f | 0x10 : f & ~0x10u;
  }
  pcm->lightModelFlags = f;
  pcm->lightModelDirty &= ~w;
}

// Ignores its argument and reads the dirty word itself, then clears all of it. vtPcm_validate
// calls it only with a valid stage list, so otherwise the product stays pending.
void vtPcm_validateComposite(uint32_t) {
  const Step s = step();
  if (s.pcm->compositeDirty & 0x1)
    vtOgl_matrixMultiply(&s.ogl->modelviewTop->matrix, s.ogl->projectionTop, &s.ogl->modelviewProjection);
  s.pcm->compositeDirty = 0;
}
