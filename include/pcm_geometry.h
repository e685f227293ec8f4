// The derived geometry state that the vertex pipeline's validation computes
// into the GL state record and the device module reprograms the geometry
// processor from. The matrices the validation derives (the combined matrix,
// the projection inverses, the device matrices and the window matrices) are
// the OglMatrix records of OglContext; the rest lives here.
#pragma once

#include <cstdint>

struct OglMatrix;
struct OglModelviewMatrix;

// geometryFlags.
inline constexpr uint32_t PCM_GEOMETRY_PROJECTIVE = 0x1;     // the clip transform is projective
inline constexpr uint32_t PCM_GEOMETRY_LIGHT_IN_EYE = 0x2;   // lighting runs in eye coordinates
inline constexpr uint32_t PCM_GEOMETRY_NORMALIZE = 0x4;      // GL_NORMALIZE is on
inline constexpr uint32_t PCM_GEOMETRY_RESCALE = 0x8;        // normal rescaling is active

struct PcmGeometryDerived {
  uint32_t geometryFlags;
  uint32_t enabledClipPlanes; // bit i: GL_CLIP_PLANEi enabled
  uint32_t changedClipPlanes; // bit i: plane i brought to clip space by the last validation
  float clipSpacePlanes[6][4];
  float deviceClipPlanes[6][4];
  OglModelviewMatrix *eyeMatrixRecord;
  OglMatrix *eyeNormalMatrix;
  float rescaleFactor;
  float fogScale;
  float objectSpaceEyePlanes[4][4]; // S, T, R, Q
};
