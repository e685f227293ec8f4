// A stand-in for the OpenGL runtime's side of the client-driver interface:
// the three per-thread callbacks (the current value lives in thread-local
// storage) and a set-proc-table callback that counts publishes and keeps a
// copy of the last table published.
#pragma once

#include "api/ocm_api.h"
#include "icd_interface.h"

namespace runtime_double {

void setCurrentValue(void *value);
void *getCurrentValue();
HGLRC getDHGLRC();

// The three callbacks in DrvSetCallbackProcs order.
void **callbacks();

struct Publishes {
  int count = 0;
  OcmProcTable last{};
};
Publishes &publishes();
void resetPublishes();
void publish(const OcmProcTable *table);

} // namespace runtime_double
