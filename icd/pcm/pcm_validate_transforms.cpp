// The transform step of validation: the lighting space, the eye matrices,
// normal rescaling, the viewer and the lights in lighting space, and the
// user clip planes in clip space. Work that is not yet possible is kept in
// transformDeferred for a later validation.
#include "pcm_stages.h"

#include <cmath>

#include "dsm_public_context.h"

namespace {

// Turns dirty bits into derived transform data for lighting, texture generation, fog and user clip
// planes. vtPcm_validateTransforms merges the caller's bits with those left from earlier calls,
// settles whether lighting runs in eye or object space, and then updates matrices, normal
// rescaling, viewer, lights and planes in that order. Later steps read what earlier ones stored:
// deriveLight uses ld.viewer and M->uniformScale, and planeThrough takes the projection inverses.
// A step whose consumer is off leaves its bit set, and the bits that remain become
// transformDeferred.
bool nearOne(float s) {
  // Comparing bit patterns accepts 1 - 2^-23 through 1 + 2^-23, so a scale with rounding noise in
  // its last bits still counts as 1.
  const uint32_t b = vtPcm_bits(s);
  return b >= 0x3F7FFFFE && b <= 0x3F800001;
}

// Magnitude at most 2^-23.
bool negligible(float x) {
  // The sign is the top bit, so each sign needs its own range: 0x34000000 is 2^-23 and 0xB4000000
  // is -2^-23. Both zeros pass and a NaN fails.
  const uint32_t b = vtPcm_bits(x);
  return b <= 0x34000000 || (b >= 0x80000000 && b <= 0xB4000000);
}

// The transpose of m's upper 3x3 applied to v.
void throughTranspose(const float *m, const float *v, float *out) {
  // Matrices are column-major, so out[r] is column r dotted with v. For a rotation with uniform
  // scale s the transpose is the inverse times s squared, so normalising the result gives the
  // correct object-space direction.
  for (int r = 0; r < 3; ++r) out[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2];
}

// A plane (row vector) times m, scaled to unit 4-length; all 0 when its
// squared length is not above 0.
void planeThrough(const float *plane, const float *m, float *out) {
  float p[4];
  // Given the inverse of a matrix, this moves the plane along with the points: plane * x equals
  // (plane * inverse) * (matrix * x).
  for (int j = 0; j < 4; ++j)
    p[j] = plane[0] * m[4 * j] + plane[1] * m[4 * j + 1] + plane[2] * m[4 * j + 2] + plane[3] * m[4 * j + 3];
  const float q = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3];
  const float r = q > 0.0f ? 1.0f / __builtin_sqrtf(q) : 0.0f;
  for (int j = 0; j < 4; ++j) out[j] = p[j] * r;
}

// The device keeps a position whose plane value is 0 or more, worked out
// in its own coordinates: the plane moves out by the slack the pipeline
// allows (PCM_PLANE_SLACK of the largest sum of term magnitudes a position
// inside the view volume can give, per unit of w), so a point lying on the
// plane stays inside there too.
void widenDevicePlane(const float *device, float *plane) {
  // Inside the view volume |x| <= w, so |m0 * x + m12 * w| is at most (|m0| + |m12|) * w. A scale
  // of 320 with an offset of 320 gives a reach of 640.
  const float reach[3] = {std::fabs(device[0]) + std::fabs(device[12]), std::fabs(device[5]) + std::fabs(device[13]),
                          std::fabs(device[10]) + std::fabs(device[14])};
  float size = std::fabs(plane[3]);
  for (int j = 0; j < 3; ++j) size += std::fabs(plane[j]) * reach[j];
  plane[3] += PCM_PLANE_SLACK * size;
}

// Needs ld.viewer and, in object space, M->uniformScale to be current; the caller refreshes both
// first. Object space is chosen for uniformly scaled matrices, which is why the transpose and one
// factor s are enough here.
void deriveLight(OglContext *ogl, OglModelviewMatrix *M, uint32_t i, bool eye, bool localViewer) {
  PcmLightingDerived &ld = ogl->lightingDerived;
  const OglLight &light = ogl->lighting.lights[i];
  PcmLightDerived &d = ld.lights[i];
  const uint32_t bit = 1u << i;
  const float *m = M->matrix.m;
  if (vtPcm_isZero(light.position[3])) {
    float dir[3];
    if (eye) std::memcpy(dir, light.position, sizeof dir);
    else throughTranspose(m, light.position, dir);
    vtPcm_normalize(dir, d.position);
    d.position[3] = 0.0f;
    // With light and viewer both at infinity the half vector is the same for each vertex and can
    // be stored. A local viewer makes it depend on the vertex.
    if (!localViewer) {
      const float h[3] = {d.position[0] + ld.viewer[0], d.position[1] + ld.viewer[1], d.position[2] + ld.viewer[2]};
      vtPcm_normalize(h, d.halfVector);
    }
    ld.attenuatedLights &= ~bit;
    return;
  }
  if (eye) {
    std::memcpy(d.position, light.position, sizeof d.position);
  } else {
    vtOgl_matrixInvert(&M->matrix, &M->inverse);
    vtPcm_transformPoint4(M->inverse.m, light.position, d.position);
  }
  const float w = d.position[3];
  // A w of 1 needs no division, and a w of 0 would turn the position into infinities or NaNs.
  if (vtPcm_bits(w) != 0x3F800000 && !vtPcm_isZero(w)) {
    for (int c = 0; c < 3; ++c) d.position[c] /= w;
  }
  d.position[3] = 1.0f;
  if (ld.spotLights & bit) {
    float dir[3];
    if (eye) std::memcpy(dir, light.spotDirection, sizeof dir);
    else throughTranspose(m, light.spotDirection, dir);
    vtPcm_normalize(dir, d.spotDirection);
  }
  // Object-space distances are eye distances divided by s, so the linear term grows by s and the
  // quadratic by s squared. With s = 2, a linear 0.5 becomes 1.0 and a quadratic 0.25 becomes 1.0.
  const float s = eye ? 1.0f : M->uniformScale;
  d.attenuation[0] = light.constantAttenuation;
  d.attenuation[1] = eye ? light.linearAttenuation : light.linearAttenuation * s;
  d.attenuation[2] = eye ? light.quadraticAttenuation : light.quadraticAttenuation * s * s;
  // Tested after scaling, so the flag describes the coefficients in the space where distances are
  // measured.
  const bool plain = nearOne(d.attenuation[0]) && negligible(d.attenuation[1]) && negligible(d.attenuation[2]);
  ld.attenuatedLights = plain ? ld.attenuatedLights & ~bit : ld.attenuatedLights | bit;
}

} // namespace

void vtPcm_validateTransforms(uint32_t dirty) {
  GlobContextRecord *record = vtGlob_currentRecord();
  PcmContext *pcm = record->pcmContext;
  OglContext *ogl = record->oglContext;
  DsmPublicContext *dsm = record->dsmPublicContext;
  // Bit 0x1 has no step here and is dropped; if nothing else is pending, it is just cleared from
  // transformDirty.
  uint32_t w = (dirty & ~0x1u) | pcm->transformDeferred;
  if (w == 0) {
    pcm->transformDirty &= ~dirty;
    return;
  }
  OglModelviewMatrix *M = ogl->modelviewTop;
  PcmGeometryDerived &gd = ogl->geometryDerived;
  PcmLightingDerived &ld = ogl->lightingDerived;
  uint32_t e = pcm->enableFlags, mf = pcm->matrixFlags, lf = pcm->lightModelFlags;
  const uint32_t tf = pcm->textureFlags;
  const bool L = e & PCM_EF_LIGHTING;
  const bool T = (e & PCM_EF_TEXGEN) && (tf & (PCM_TF_SPHERE_EYE_COORDS | PCM_TF_SPHERE_EYE_NORMALS));
  const bool F = e & PCM_EF_FOG;
  const bool geometryAccelerator = dsm && (dsm->capabilities & DSM_CAP_GEOMETRY_ACCELERATOR);
  bool changed = false;

  if (L && (w & 0x10000)) {
    w &= ~0x10000u;
    bool eye = (pcm->modeFlags & PCM_MODE_LIGHT_IN_EYE) ||
               (ogl->callDepth == 0 && !(pcm->modeFlags & PCM_MODE_LIGHT_IN_OBJECT)) ||
               (mf & PCM_MF_MODELVIEW_PROJECTIVE) || (tf & PCM_TF_SPHERE_EYE_NORMALS) || F;
    // The scale is tested when nothing else has forced eye space; otherwise 0x100 stays pending
    // for a later call.
    if (!eye) {
      if (w & 0x100) {
        mf = vtOgl_matrixUniformScale(M) ? mf & ~PCM_MF_NOT_UNIFORM : mf | PCM_MF_NOT_UNIFORM;
        w &= ~0x100u;
      }
      eye = mf & PCM_MF_NOT_UNIFORM;
    }
    if (!eye) {
      // Object-space data depends on the modelview matrix, so this outcome counts as a change even
      // if the flag was already clear. Eye space counts as a change when it is newly chosen.
      changed = true;
      lf &= ~0x1u;
      gd.geometryFlags &= ~PCM_GEOMETRY_LIGHT_IN_EYE;
    } else {
      changed = !(lf & 0x1);
      lf |= 0x1;
      gd.geometryFlags |= PCM_GEOMETRY_LIGHT_IN_EYE;
    }
    if (changed) pcm->deviceGeometryDirty[0] |= 0x800;
  }
  const bool eyeSpace = L && (lf & 0x1);
  const bool objectSpace = L && !eyeSpace;
  const bool E = eyeSpace || (T && (tf & PCM_TF_SPHERE_EYE_COORDS)) || F;
  const bool N = eyeSpace || (T && (tf & PCM_TF_SPHERE_EYE_NORMALS));

  // The record is kept by pointer, not copied. Without a user of eye coordinates, 0x8 stays
  // pending.
  if ((w & 0x8) && E) {
    gd.eyeMatrixRecord = M;
    pcm->deviceGeometryDirty[0] |= 0x2;
    w &= ~0x8u;
  }
  if (L || T) {
    const uint32_t enabled = ld.enabledLights;
    const bool localViewer = lf & 0x4;
    if (objectSpace) {
      // Directions (directional lights, an infinite viewer, spot axes) call for the normal matrix;
      // points (positional lights, a local viewer) call for the inverse below.
      if ((w & 0x20) && ((enabled & ~ld.positionalLights) || !localViewer || (enabled & ld.spotLights))) {
        vtOgl_normalMatrix(&M->matrix, &M->normalMatrix);
        w &= ~0x20u;
      }
      if ((w & 0x80) && ((enabled & ld.positionalLights) || localViewer)) {
        vtOgl_matrixInvert(&M->matrix, &M->inverse);
        w &= ~0x80u;
      }
    }
    // The first bit of the pair forces the step, while the second takes effect when the lighting
    // space changed in this call. The viewer and light steps use their pairs the same way.
    if ((w & 0x1000000) || ((w & 0x2000000) && changed)) {
      w &= ~0x3000000u;
      vtOgl_matrixUniformScale(M);
      const float s = M->uniformScale;
      const uint32_t t = ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM];
      const bool normalize = t & OGL_ENABLE_NORMALIZE, rescale = t & OGL_ENABLE_RESCALE_NORMAL;
      bool active;
      float factor;
      // An unrescaled normal reaches eye space with length 1/s, so object-space lighting applies
      // 1/s to match; for s = 2 that is 0.5. GL normalising or rescaling removes that shrinkage,
      // so the object normal then serves as it is. In eye space, rescaling multiplies by s
      // instead.
      if (objectSpace) {
        active = !normalize && !rescale && !nearOne(s);
        factor = 1.0f / s;
      } else {
        active = rescale && !normalize && N && !nearOne(s);
        factor = s;
      }
      if (active) {
        gd.rescaleFactor = factor;
        e |= PCM_EF_RESCALE;
        gd.geometryFlags |= PCM_GEOMETRY_RESCALE;
      } else {
        e &= ~PCM_EF_RESCALE;
        gd.geometryFlags &= ~PCM_GEOMETRY_RESCALE;
      }
      pcm->deviceGeometryDirty[1] |= 0x80;
    }
    if ((w & 0x40) && N) {
      vtOgl_normalMatrix(&M->matrix, &M->normalMatrix);
      gd.eyeNormalMatrix = &M->normalMatrix;
      pcm->deviceGeometryDirty[0] |= 0x4;
      w &= ~0x40u;
    }
    if (L) {
      // Must come before the lights, whose half vectors add ld.viewer.
      if ((w & 0x40000) || ((w & 0x100000) && changed)) {
        w &= ~0x140000u;
        float *v = ld.viewer;
        if (eyeSpace) {
          v[0] = v[1] = 0.0f;
          v[2] = localViewer ? 0.0f : 1.0f;
          v[3] = localViewer ? 1.0f : 0.0f;
        } else if (!localViewer) {
          const float *m = M->matrix.m;
          // The third row of the matrix is its transpose applied to (0, 0, 1), the eye-space
          // direction to an infinite viewer.
          const float z[3] = {m[2], m[6], m[10]};
          vtPcm_normalize(z, v);
          v[3] = 0.0f;
        } else {
          vtOgl_matrixInvert(&M->matrix, &M->inverse);
          // The translation column of the inverse is the eye-space origin carried back into object
          // space.
          v[0] = M->inverse.m[12], v[1] = M->inverse.m[13], v[2] = M->inverse.m[14];
          v[3] = 1.0f;
        }
        pcm->deviceGeometryDirty[1] |= 0x8;
      }
      if ((w & 0x20000) || ((w & 0x80000) && changed)) {
        w &= ~0xA0000u;
        // A disabled light keeps its bit in lightGeometryDirty, so it is derived once it is
        // enabled.
        const uint32_t g = enabled & pcm->lightGeometryDirty;
        if (g) {
          pcm->deviceGeometryDirty[1] |= 0x20;
          ld.geometryChangedLights = g;
          pcm->lightGeometryDirty &= ~g;
          if (objectSpace) vtOgl_matrixUniformScale(M);
          for (uint32_t i = 0; i < 8; ++i)
            if (g & (1u << i)) deriveLight(ogl, M, i, eyeSpace, localViewer);
        }
      }
    }
  }
  if (e & PCM_EF_USER_PLANES) {
    // Both inverses must be refreshed before the planes below are multiplied by them.
    if (w & 0x4) {
      vtOgl_matrixInvert(ogl->projectionTop, &ogl->projectionInverse);
      w &= ~0x4u;
    }
    if (w & 0x200) {
      if (geometryAccelerator) vtOgl_matrixInvert(&ogl->deviceProjection, &ogl->deviceProjectionInverse);
      w &= ~0x200u;
    }
    if (w & 0x2) {
      gd.changedClipPlanes = 0;
      for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t bit = 1u << i;
        // A plane that is dirty but disabled keeps its clipPlaneDirty bit and is worked out after
        // it is enabled.
        if (!(gd.enabledClipPlanes & pcm->clipPlaneDirty & bit)) continue;
        planeThrough(ogl->transform.clipPlanes[i], ogl->projectionInverse.m, gd.clipSpacePlanes[i]);
        if (geometryAccelerator) {
          planeThrough(ogl->transform.clipPlanes[i], ogl->deviceProjectionInverse.m, gd.deviceClipPlanes[i]);
          widenDevicePlane(ogl->deviceTransform.m, gd.deviceClipPlanes[i]);
        }
        gd.changedClipPlanes |= bit;
        pcm->deviceGeometryDirty[0] |= 0x100;
        pcm->clipPlaneDirty &= ~bit;
      }
      w &= ~0x2u;
    }
  }
  // What is left in w had no consumer this time. The flag words were edited as local copies and
  // take effect here.
  pcm->transformDeferred = w;
  pcm->transformDirty &= ~dirty;
  pcm->matrixFlags = mf;
  pcm->enableFlags = e;
  pcm->lightModelFlags = lf;
}
