#include "reference_gl.h"

#include <GL/osmesa.h>
#include <dlfcn.h>

// Mesa keeps a few allocations of its own after its context is destroyed;
// the leak check of the sanitizer build is not about them.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
  return "leak:libOSMesa.so\n";
}

namespace {
// Mesa makes its accumulation buffer 16 bits a channel whatever is asked.
constexpr GLint kAccumBits = 16;
} // namespace

const GlCalls &stackGl() {
  static const GlCalls calls = [] {
    GlCalls c;
#define REFERENCE_GL_STACK(name) c.name = &::gl##name;
    REFERENCE_GL_CALLS(REFERENCE_GL_STACK)
#undef REFERENCE_GL_STACK
    return c;
  }();
  return calls;
}

const GlTable &stackTable() {
  static const GlTable table = [] {
    GlTable t;
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) t.name = &::name;
#include "oglrt/gl11_entries.def"
    return t;
  }();
  return table;
}

std::unique_ptr<ReferenceGl> ReferenceGl::open(int width, int height, std::string *error) {
  std::unique_ptr<ReferenceGl> mesa(new ReferenceGl);
  // Local binding: Mesa's gl names stay out of the program's global scope.
  mesa->library_ = dlopen(LARK_OSMESA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!mesa->library_) {
    *error = std::string("cannot load Mesa: ") + dlerror();
    return nullptr;
  }
  auto create = reinterpret_cast<decltype(&OSMesaCreateContextExt)>(dlsym(mesa->library_, "OSMesaCreateContextExt"));
  auto makeCurrent = reinterpret_cast<decltype(&OSMesaMakeCurrent)>(dlsym(mesa->library_, "OSMesaMakeCurrent"));
  mesa->destroy_ = reinterpret_cast<void (*)(void *)>(dlsym(mesa->library_, "OSMesaDestroyContext"));
  bool complete = create && makeCurrent && mesa->destroy_;
#define REFERENCE_GL_MESA(name)                                                                                     \
  mesa->calls_.name = reinterpret_cast<decltype(&::gl##name)>(dlsym(mesa->library_, "gl" #name));                   \
  complete = complete && mesa->calls_.name;
  REFERENCE_GL_CALLS(REFERENCE_GL_MESA)
#undef REFERENCE_GL_MESA
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes)                                           \
  mesa->table_.name = reinterpret_cast<decltype(&::name)>(dlsym(mesa->library_, #name));                             \
  complete = complete && mesa->table_.name;
#include "oglrt/gl11_entries.def"
  if (!complete) {
    *error = "Mesa lacks an entry point the test calls";
    return nullptr;
  }
  OSMesaContext context = create(OSMESA_RGBA, 24, 8, kAccumBits, nullptr);
  if (!context) {
    *error = "Mesa made no context";
    return nullptr;
  }
  mesa->context_ = context;
  mesa->image_.reset(new unsigned char[size_t(width) * size_t(height) * 4]());
  if (!makeCurrent(context, mesa->image_.get(), GL_UNSIGNED_BYTE, width, height)) {
    *error = "Mesa's context cannot be made current";
    return nullptr;
  }
  return mesa;
}

ReferenceGl::~ReferenceGl() {
  if (context_) destroy_(context_);
  // The library stays loaded: Mesa's threads and atexit handlers outlive the
  // context.
}
