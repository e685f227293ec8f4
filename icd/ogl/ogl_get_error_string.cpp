// glGetError and glGetString.
#include "ogl/ogl_queries.h"

#include "ogl/ogl_call.h"

#include <cstring>
#include <mutex>
#include <string_view>

// Answers glGetError and glGetString for the current context. The extension text starts with this
// client list and goes on with the device names not already found in it. It is put together under
// a lock by the first request made with a device context, and later requests that have one get
// that same text, whatever their device. A request with no device context gets the client list
// alone and leaves the shared text unbuilt.
const char vtOgl_clientExtensions[] =
    " GL_EXT_bgr GL_EXT_bgra GL_EXT_generate_mipmap GL_EXT_rescale_normal GL_KTX_buffer_region GL_WIN_swap_hint";

namespace {

constexpr char kVendor[] = "Vantrel Company";
constexpr char kVersion[] = "1.1 VT-NT 1.2";
// Counts the terminator, so the text holds at most 499 characters.
constexpr size_t kExtensionBytes = 500;

// The process's combined list, built once from the first device that asks;
// every caller gets the same finished text, never one being written.
struct ExtensionList {
  std::mutex lock;
  bool built = false;
  char text[kExtensionBytes] = {};
};
// A function-local static is constructed once even when several threads make the first call
// together.
ExtensionList &extensionList() {
  static ExtensionList list;
  return list;
}

const GLubyte *asUbytes(const char *text) { return reinterpret_cast<const GLubyte *>(text); }

} // namespace

// Returns the length without the terminator. A size of 0 leaves buf untouched, a client list that
// does not fit gives an empty text and 0, and null deviceExtensions gives the client list alone.
size_t vtOgl_buildExtensionString(const char *deviceExtensions, char *buf, size_t size) {
  if (size == 0) return 0;
  const std::string_view client(vtOgl_clientExtensions);
  size_t length = 0;
  auto append = [&](std::string_view piece) {
    // The extra byte keeps room for the terminator, which is written only after the loop.
    if (length + piece.size() + 1 > size) return false;
    std::memcpy(buf + length, piece.data(), piece.size());
    length += piece.size();
    return true;
  };
  buf[0] = '\0';
  if (!append(client)) return 0;
  std::string_view rest = deviceExtensions ? std::string_view(deviceExtensions) : std::string_view();
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = rest.find(' ');
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (client.find(name) != std::string_view::npos) continue;
    // A name that does not fit whole is left out: the list stays bounded.
    if (length + 1 + name.size() + 1 > size) continue;
    // Neither append can fail here: the test above has already counted the space, the name and the
    // terminator.
    append(" ");
    append(name);
  }
  buf[length] = '\0';
  return length;
}

GLenum vtOcm_glGetError(void) {
  GlobContextRecord *record = vtOgl_currentRecord();
  if (!record) return GL_NO_ERROR;
  // Between glBegin and glEnd the pending error is neither returned nor cleared by this call.
  if (vtOgl_insideBegin(record)) {
    vtOgl_setError(GL_INVALID_OPERATION);
    return GL_NO_ERROR;
  }
  const GLenum error = record->oglContext->pendingError;
  record->oglContext->pendingError = 0;
  return error;
}

const GLubyte *vtOcm_glGetString(GLenum name) {
  GlobContextRecord *record = vtOgl_recordOutsideBegin();
  if (!record) return nullptr;
  switch (name) {
  case GL_VENDOR: return asUbytes(kVendor);
  case GL_VERSION: return asUbytes(kVersion);
  case GL_RENDERER: {
    // Static, because the caller keeps the pointer after the return.
    static const char none[1] = {};
    return asUbytes(record->dsmPublicContext ? record->dsmPublicContext->rendererName : none);
  }
  case GL_EXTENSIONS: {
    if (!record->dsmPublicContext) return asUbytes(vtOgl_clientExtensions); // no device bound yet
    ExtensionList &list = extensionList();
    // Covers both the test and the build. The finished text is not written again, so callers may
    // read it after the lock is released.
    std::lock_guard<std::mutex> guard(list.lock);
    if (!list.built) {
      vtOgl_buildExtensionString(record->dsmPublicContext->extensions, list.text, sizeof list.text);
      list.built = true;
    }
    return asUbytes(list.text);
  }
  default: vtOgl_setError(GL_INVALID_ENUM); return nullptr;
  }
}
