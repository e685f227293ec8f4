/*
 * Each device slot here appends an entry to one shared log, then answers from one shared record
 * that a test can change beforehand. fill() puts these functions into a context's slots; from
 * there the code under test calls them, and the test reads the log back through calls() or
 * callsOf(). The 1D and 2D sub-image slots also copy their pixels into the level's storage. Log
 * and answers outlive a test, so reset() has to run before a test that counts calls.
 */
#include "doubles/textures/texture_device.h"

#include "ogl/ogl_state.h"

#include <GL/gl.h>
#include <cstring>

namespace texture_device {
namespace {

Answers theAnswers;
std::vector<Call> theCalls;

// The object is kept as a bare address, null for slots that take none, so an entry says which
// texture was meant but must not be read through once that texture is freed.
void log(int32_t slot, const OglTextureObject *object, std::vector<int64_t> args) {
  theCalls.push_back({slot, object, std::move(args)});
}

// Stores a width x height block of 1-byte components at framed (x, y) of the
// level, one source byte per storage byte: enough to see where texels land.
void store(OglTextureObject *object, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
           const void *pixels) {
  const OglTextureLevel &l = object->levels[level];
  // With no pixels or no storage the slot has still been logged; only the copy is skipped.
  if (!pixels || !l.data) return;
  const uint32_t bpt = l.layout & OGL_LEVEL_BYTES_PER_TEXEL;
  // A stored row is two border texels wider than the level: width 4 at 4 bytes per texel gives 24
  // bytes, so framed (1, 1), the first inner texel, lies at byte 28. Source rows have no such gap.
  const size_t stride = size_t(l.width + 2) * bpt;
  auto *dest = static_cast<unsigned char *>(l.data);
  const auto *src = static_cast<const unsigned char *>(pixels);
  for (GLsizei row = 0; row < height; ++row)
    std::memcpy(dest + size_t(y + row) * stride + size_t(x) * bpt, src + size_t(row) * width * bpt,
                size_t(width) * bpt);
}

int32_t texSubImage1D(OglTextureObject *o, GLint level, GLint x, GLsizei width, GLenum format, GLenum type,
                      const void *pixels) {
  log(109, o, {level, x, width, format, type});
  // Row 1, because row 0 of the frame is border even for a 1D level.
  store(o, level, x, 1, width, 1, pixels);
  return theAnswers.directLoad;
}
int32_t copyTexSubImage1D(OglTextureObject *o, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
  log(110, o, {level, xoffset, x, y, width});
  return theAnswers.directLoad;
}
int32_t texSubImage2D(OglTextureObject *o, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                      GLenum format, GLenum type, const void *pixels) {
  log(111, o, {level, x, y, width, height, format, type});
  store(o, level, x, y, width, height, pixels);
  return theAnswers.directLoad;
}
int32_t copyTexSubImage2D(OglTextureObject *o, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                          GLsizei width, GLsizei height) {
  log(112, o, {level, xoffset, yoffset, x, y, width, height});
  return theAnswers.directLoad;
}
int32_t copyTexSubImage3D(OglTextureObject *o, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x,
                          GLint y, GLsizei width, GLsizei height) {
  log(122, o, {level, xoffset, yoffset, zoffset, x, y, width, height});
  return theAnswers.directLoad;
}
// The log holds integers, so the priority is kept in thousandths, cut toward zero: 0.5 is logged
// as 500.
void setTexturePriority(OglTextureObject *o, GLfloat priority) { log(113, o, {int64_t(priority * 1000)}); }
// The field is read at the time of the call, so a later change to the object does not alter the
// entry.
void deleteHwTexture(OglTextureObject *o) { log(116, o, {o->deviceTexture}); }
void hwTextureImageChanged(OglTextureObject *o) { log(117, o, {}); }
int32_t isTextureResident(OglTextureObject *o) {
  log(118, o, {});
  auto it = theAnswers.resident.find(o);
  return it == theAnswers.resident.end() ? 1 : it->second;
}
void defineHwTexture(OglTextureObject *o) { log(119, o, {o->deviceTexture}); }
int32_t textureImageDefined(OglTextureObject *o) {
  log(120, o, {});
  // Calls back into the driver while the driver is still inside this slot; a test turns the answer
  // off to leave the mipmaps without a layout from here.
  if (theAnswers.generateInBlock) vtOgl_layoutGeneratedMipmaps(o, 0);
  return 0;
}
int32_t texSubImage3D(OglTextureObject *o, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
                      GLsizei depth, GLenum format, GLenum type, const void *) {
  log(121, o, {level, x, y, z, width, height, depth, format, type});
  return theAnswers.directLoad;
}
// The destination pointer is ignored: a caller's buffer comes back unchanged from the three
// read-back slots.
void getTexImage1D(OglTextureObject *o, GLint level, GLenum format, GLenum type, void *) {
  log(123, o, {level, format, type});
}
void getTexImage2D(OglTextureObject *o, GLint level, GLenum format, GLenum type, void *) {
  log(124, o, {level, format, type});
}
void getTexImage3D(OglTextureObject *o, GLint level, GLenum format, GLenum type, void *) {
  log(125, o, {level, format, type});
}
void chooseTexelFormat(GLenum internalFormat, GLint type, uint32_t *texelFormat, uint32_t *bytesPerTexel,
                       uint32_t *componentSizes) {
  log(126, nullptr, {internalFormat, type});
  Format f{};
  const bool known = formatOf(internalFormat, &f);
  // Luminance takes its two-byte variant for 16-bit pixel types.
  if (known && f.code == 5 && type == GL_UNSIGNED_SHORT) f = {9, 2, {2, 0, 0, 0}};
  // For an unknown format the zero byte count is the sign of failure; *texelFormat keeps whatever
  // the caller had in it.
  if (!known) {
    *bytesPerTexel = 0;
    if (componentSizes) std::memset(componentSizes, 0, 4 * sizeof(uint32_t));
    return;
  }
  *texelFormat = f.code;
  *bytesPerTexel = f.bytesPerTexel;
  if (componentSizes) std::memcpy(componentSizes, f.sizes, sizeof f.sizes);
}
int32_t textureFitsProxy(int32_t dimensions, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
                         GLsizei depth, GLint border, GLenum, GLenum) {
  log(132, nullptr, {dimensions, level, internalFormat, width, height, depth, border});
  return theAnswers.fitsProxy;
}

} // namespace

void PrintTo(const Call &call, std::ostream *out) {
  *out << "slot " << call.slot << " object " << call.object << " (";
  for (size_t i = 0; i < call.args.size(); ++i) *out << (i ? ", " : "") << call.args[i];
  *out << ")";
}

Answers &answers() { return theAnswers; }
std::vector<Call> &calls() { return theCalls; }
void reset() {
  theAnswers = Answers{};
  theCalls.clear();
}

std::vector<Call> callsOf(int32_t slot) {
  std::vector<Call> out;
  for (const Call &call : theCalls)
    if (call.slot == slot) out.push_back(call);
  return out;
}

bool formatOf(uint32_t internalFormat, Format *format) {
  // The plain counts 1 to 4 share a row with their GL names. The sizes are bytes in the order red,
  // luminance or depth, then green, blue, alpha, and add up to the bytes per texel:
  // luminance-alpha is 1 + 1 = 2. On false *format is left as it was.
  switch (internalFormat) {
  case 4: case GL_RGBA: case GL_RGBA8: *format = {1, 4, {1, 1, 1, 1}}; return true;
  case 3: case GL_RGB: case GL_RGB8: *format = {2, 3, {1, 1, 1, 0}}; return true;
  case 1: case GL_LUMINANCE: case GL_LUMINANCE8: *format = {5, 1, {1, 0, 0, 0}}; return true;
  case 2: case GL_LUMINANCE_ALPHA: case GL_LUMINANCE8_ALPHA8: *format = {6, 2, {1, 0, 0, 1}}; return true;
  case GL_ALPHA: case GL_ALPHA8: *format = {7, 1, {0, 0, 0, 1}}; return true;
  case GL_DEPTH_COMPONENT: *format = {11, 2, {2, 0, 0, 0}}; return true;
  default: return false;
  }
}

void fill(DsmPublicContext *dsm) {
  dsm->texSubImage1D = &texSubImage1D;
  dsm->copyTexSubImage1D = &copyTexSubImage1D;
  dsm->texSubImage2D = &texSubImage2D;
  dsm->copyTexSubImage2D = &copyTexSubImage2D;
  dsm->copyTexSubImage3D = &copyTexSubImage3D;
  dsm->setTexturePriority = &setTexturePriority;
  dsm->deleteHwTexture = &deleteHwTexture;
  dsm->hwTextureImageChanged = &hwTextureImageChanged;
  dsm->isTextureResident = &isTextureResident;
  dsm->defineHwTexture = &defineHwTexture;
  dsm->textureImageDefined = &textureImageDefined;
  dsm->texSubImage3D = &texSubImage3D;
  dsm->getTexImage1D = &getTexImage1D;
  dsm->getTexImage2D = &getTexImage2D;
  dsm->getTexImage3D = &getTexImage3D;
  dsm->chooseTexelFormat = &chooseTexelFormat;
  dsm->textureFitsProxy = &textureFitsProxy;
}

} // namespace texture_device
