// The debug dump of the primitive list, placed after every active stage
// while VTOGLINT_DUMP_VDS is set.
#include "pcm_stages.h"

#include <cstdio>

namespace {

// The words print with eight digits, and the # flag adds 0x only to nonzero values: 0x40 appears
// as 0x00000040, zero as 00000000. The blank lines after edgeFlag separate one vertex from the
// next.
void dumpVertex(const PcmVertex &v) {
  auto four = [](const char *name, const float *f) {
    std::printf("            %-18s = %+.4e, %+.4e, %+.4e, %+.4e\n", name, double(f[0]), double(f[1]), double(f[2]),
                double(f[3]));
  };
  std::printf("            vClipCodes         = %#8.8x\n", v.vClipCodes);
  std::printf("            mClipCodes         = %#8.8x\n", v.mClipCodes);
  four("eyeCoord", v.eyeCoord);
  std::printf("            processedNormal    = %+.4e, %+.4e, %+.4e\n", double(v.processedNormal[0]),
              double(v.processedNormal[1]), double(v.processedNormal[2]));
  four("clipCoord", v.clipCoord);
  four("nDCoord", v.nDCoord);
  four("color", v.color);
  std::printf("            colorIndex         = %+.4e\n", double(v.colorIndex));
  four("specularColor", v.specularColor);
  four("texCoord", v.texCoord);
  std::printf("            wReciprocal        = %+.4e\n", double(v.wReciprocal));
  std::printf("            fogInterpolant     = %.4e\n", double(v.fogInterpolant));
  std::printf("            edgeFlag           = %#8.8x\n\n\n", v.edgeFlag);
}

} // namespace

// Has the parameter list of a stage but only reads. The vertices are reached through the headers,
// not through the unnamed vertex list, so a vertex that several primitives share is printed once
// for each of them. The count is printed even when the cursor is null.
int32_t vtPcm_dumpPrimitives(uint32_t, PcmVertexPtrBlock *, uint32_t numPrims, PcmPrimHeader **cursor) {
  std::printf("numPrims = %d\n", int(numPrims));
  if (!cursor || !*cursor) return 0;
  for (uint32_t k = 0; k < numPrims; ++k) {
    const PcmPrimHeader &h = (*cursor)[k];
    std::printf("PcmPrimHeader[%d]\n", int(k));
    std::printf("    numVertices   = %d\n", int(h.numVertices));
    std::printf("    flags         = %#8.8x\n", h.flags);
    for (uint32_t j = 0; j < h.numVertices; ++j) {
      std::printf("    PcmVertexPtrBlock[%d]\n", int(j));
      std::printf("        index              = %u\n", h.vertices[j].index);
      std::printf("        PcmVertex[%d]\n", int(j));
      // Every entry below numVertices must point at a vertex, since the pointer is followed
      // without a test.
      dumpVertex(*h.vertices[j].vertex);
    }
  }
  return 0;
}
