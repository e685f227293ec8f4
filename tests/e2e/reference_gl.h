// The same GL calls made twice: through the OpenGL runtime this program links
// to (the whole stack) and through Mesa's off-screen renderer (OSMesa), a
// renderer this project does not contain. Mesa is loaded privately, so its
// exported gl names never take the place of the runtime's; each side is a
// table of entry points a test calls through.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <string>

#define REFERENCE_GL_CALLS(X)                                                                                      \
  X(Enable) X(Disable) X(ClearColor) X(ClearDepth) X(ClearStencil) X(Clear) X(Viewport) X(MatrixMode)             \
  X(LoadIdentity) X(Translatef) X(Ortho) X(PixelStorei) X(PixelTransferf) X(PixelTransferi) X(PixelMapfv) X(PixelZoom)          \
  X(RasterPos3f) X(DrawPixels) X(CopyPixels) X(ReadPixels) X(Bitmap) X(Color4f) X(Rectf) X(LogicOp) X(Fogi)      \
  X(Fogf) X(Fogfv) X(ColorMask) X(DepthMask) X(StencilMask) X(DepthFunc) X(StencilFunc) X(StencilOp)            \
  X(AlphaFunc) X(BlendFunc) X(Finish) X(GetIntegerv) X(GetError)

struct GlCalls {
#define REFERENCE_GL_FIELD(name) decltype(&::gl##name) name = nullptr;
  REFERENCE_GL_CALLS(REFERENCE_GL_FIELD)
#undef REFERENCE_GL_FIELD
};

// Every OpenGL 1.1 entry point the runtime exports, one field each, named as
// the function; expanded from the API table's rows the runtime sees.
struct GlTable {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) decltype(&::name) name = nullptr;
#include "oglrt/gl11_entries.def"
};

// The runtime's entry points: the calling thread's current context.
const GlCalls &stackGl();
const GlTable &stackTable();

// A Mesa context drawing into a width x height RGBA image of its own, with
// 24 depth, 8 stencil and 16-bit accumulation bits, made current on the
// calling thread.
class ReferenceGl {
public:
  // Null with a message in error when Mesa cannot be loaded or started.
  static std::unique_ptr<ReferenceGl> open(int width, int height, std::string *error);
  ~ReferenceGl();
  const GlCalls &gl() const { return calls_; }
  const GlTable &table() const { return table_; }

private:
  ReferenceGl() = default;
  void *library_ = nullptr;
  void *context_ = nullptr;
  void (*destroy_)(void *) = nullptr;
  std::unique_ptr<unsigned char[]> image_;
  GlCalls calls_;
  GlTable table_;
};
