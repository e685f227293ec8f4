// RGBA lighting of a run four or eight vertices at a time, for runs without
// per-vertex materials: the lighting stage fills this record once per call
// and the lanes do the rest. Also the spot-exponent table.
#pragma once

#include "pcm_lighting.h"

#include <cstdint>

struct OglContext;
struct PcmContext;
struct PcmVertexBuffer;
struct PcmVertexPtrBlock;

struct PcmLaneRun {
  PcmContext *pcm;
  const OglContext *ogl;
  const PcmLightingDerived *ld;
  const PcmVertexBuffer *buffer;
  const PcmSpecularTable *table; // prepared for shininess
  float emission[4], ambient[4], diffuse[4], specular[4];
  float shininess;
  // The colours colour material replaces by the vertex colour (only when the
  // batch has per-vertex colours).
  bool trackEmission, trackAmbient, trackDiffuse, trackSpecular;
  bool objectSpace;      // positions from objCoord, else eyeCoord
  bool rawNormals;       // normals from the buffer, else processedNormal
  bool perVertexNormals; // else runNormal for every vertex
  bool localViewer;
  bool separateSpecular; // specular into specularColor, else added to the colour
  float sign;            // -1 for the back side
  float runNormal[3];    // already signed
};

// Lights the run in the widest lanes the processor has: eight (AVX2) where
// it has them, else four; the two give the same values to the bit.
void vtPcm_lightRgbaLanes(const PcmLaneRun &run, uint32_t n, PcmVertexPtrBlock *list);
// The four-lane path, on any x86-64.
void vtPcm_lightRgbaLanes4(const PcmLaneRun &run, uint32_t n, PcmVertexPtrBlock *list);
// The eight-lane path, only where vtPcm_hasEightLanes() (pcm_simd_width.h).
void vtPcm_lightRgbaLanes8(const PcmLaneRun &run, uint32_t n, PcmVertexPtrBlock *list);

// c^e for a spot light's cosine c at or above its cut-off. A whole exponent
// (2 to 128) is taken by repeated squaring, a few multiplies in lanes and
// closer to the power than a table; other exponents by linear segments from
// the cut-off (or from where c^e falls below 2^-24) to 1, within 5e-5 of the
// power for exponents up to 128.
inline constexpr uint32_t PCM_SPOT_SEGMENTS = 1024;
struct PcmSpotTable {
  bool built;
  float exponent;
  float cosCutoff;
  uint32_t kind; // PCM_SPOT_ONE, PCM_SPOT_LINEAR, PCM_SPOT_TABLE, PCM_SPOT_POW, PCM_SPOT_WHOLE
  uint32_t whole; // the exponent of PCM_SPOT_WHOLE
  float low;     // below it the factor is 0
  float scale;   // segments per unit of c
  float slope[PCM_SPOT_SEGMENTS];
  float intercept[PCM_SPOT_SEGMENTS];
};
inline constexpr uint32_t PCM_SPOT_ONE = 0;
inline constexpr uint32_t PCM_SPOT_LINEAR = 1;
inline constexpr uint32_t PCM_SPOT_TABLE = 2;
inline constexpr uint32_t PCM_SPOT_POW = 3;
inline constexpr uint32_t PCM_SPOT_WHOLE = 4;
inline constexpr uint32_t PCM_SPOT_WHOLE_MAX = 128;

// Brings table up to exponent e and cut-off cosine cosCutoff.
void vtPcm_prepareSpotTable(PcmSpotTable *table, float e, float cosCutoff);
// The spot factor of one cosine at or above the cut-off.
float vtPcm_spotFactor(const PcmSpotTable *table, float c);
// The context's table of light (0..7), brought up to e and cosCutoff; made
// with the context's first spot light; null without memory for them (the
// caller then takes the power per vertex).
const PcmSpotTable *vtPcm_spotTable(PcmContext *pcm, uint32_t light, float e, float cosCutoff);
