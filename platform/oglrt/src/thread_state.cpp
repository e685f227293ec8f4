// Per-thread state: the driver's current value behind the three callbacks,
// and the thread's copy of its procedure table.
#include "runtime_state.h"

#include <algorithm>

namespace oglrt {

thread_local constinit ThreadState thread OGLRT_THREAD_TLS;

void setCurrentValue(void *value) { thread.currentValue = value; }

void *getCurrentValue() { return thread.currentValue; }

HGLRC getDHGLRC() {
  // The driver's own handle of the thread's current context.
  return thread.context ? static_cast<HGLRC>(thread.context->handle) : nullptr;
}

void copyProcTable(const OcmProcTable *table) {
  uint32_t count = std::min<uint32_t>(table->count, OCM_RUNTIME_SLOTS);
  std::copy(table->slot, table->slot + count, thread.slot);
  std::fill(thread.slot + count, thread.slot + OCM_RUNTIME_SLOTS, nullptr);
}

void clearProcTable() { std::fill(thread.slot, thread.slot + OCM_RUNTIME_SLOTS, nullptr); }

void setProcTable(const OcmProcTable *table) {
  // Only a thread that has a context, or is binding one, takes a table: a
  // publish elsewhere must not make GL calls reach a driver without a context.
  if (table && (thread.context || thread.binding))
    copyProcTable(table);
}

bool toUtf8(const std::u16string &in, std::string &out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
        return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

} // namespace oglrt

LARK_EXPORT_C void oglrt_callbackProcs(void *procs[3]) {
  procs[0] = reinterpret_cast<void *>(&oglrt::setCurrentValue);
  procs[1] = reinterpret_cast<void *>(&oglrt::getCurrentValue);
  procs[2] = reinterpret_cast<void *>(&oglrt::getDHGLRC);
}

LARK_EXPORT_C const OcmProc *oglrt_currentProcTable(void) { return oglrt::thread.slot; }
