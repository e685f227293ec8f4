// The reference side: the same cases on Mesa's off-screen renderer, into a 512 x 512 RGBA buffer with a depth buffer.
#include <GL/osmesa.h>

#include <cstdio>
#include <vector>

#include "gl_case_main.h"

namespace {

OSMesaContext context = nullptr;
std::vector<unsigned char> pixels(512 * 512 * 4);

bool bind(bool) {
  if (!context) {
    context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context)
      return false;
  }
  return OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, 512, 512);
}

// GL_RASTERIZER_DISCARD (OpenGL 3.0; the compatibility context has it): the
// vertices are transformed, lit and clipped, and nothing is rasterized.
constexpr GLenum kRasterizerDiscard = 0x8C89;
bool discard(bool on) {
  glGetError();
  on ? glEnable(kRasterizerDiscard) : glDisable(kRasterizerDiscard);
  return glGetError() == GL_NO_ERROR && glIsEnabled(kRasterizerDiscard) == (on ? GL_TRUE : GL_FALSE);
}

} // namespace

int main(int argc, char **argv) {
  const int status = glCaseMain(argc, argv, true, bind, nullptr, discard);
  if (context)
    OSMesaDestroyContext(context);
  return status;
}
