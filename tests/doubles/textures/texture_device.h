// Texture slots of a device module for the client driver's texture tests:
// every call is logged with its arguments; texel formats come from a small
// table; image slots store RGBA or luminance bytes into the framed level
// storage the way the device module does, so storage bounds are exercised;
// answers (direct loads, residency, fit) are set by the test.
#pragma once

#include "dsm_public_context.h"
#include "ogl_texture.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <vector>

namespace texture_device {

struct Call {
  int32_t slot;
  const OglTextureObject *object;
  std::vector<int64_t> args;
  bool operator==(const Call &) const = default;
};
void PrintTo(const Call &call, std::ostream *out);

struct Answers {
  int32_t directLoad = 0;       // texSubImage*, copyTexSubImage*
  int32_t fitsProxy = 1;        // textureFitsProxy
  std::map<const OglTextureObject *, int32_t> resident; // isTextureResident, 1 when absent
  bool generateInBlock = true;  // textureImageDefined calls layoutGeneratedMipmaps(object, 0)
};

Answers &answers();
std::vector<Call> &calls();
void reset();
// Only the calls of one slot.
std::vector<Call> callsOf(int32_t slot);

// Fills the texture slots (109-113, 116-126, 132) of dsm.
void fill(DsmPublicContext *dsm);

// The texel-format table: internal format -> code, bytes per texel, sizes.
struct Format {
  uint32_t code, bytesPerTexel, sizes[4];
};
bool formatOf(uint32_t internalFormat, Format *format);

} // namespace texture_device
