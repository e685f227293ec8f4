// The steps every state-recording compile function shares after its
// immediate call: reserve the record, fill it, flush pending texture images
// when the call asks for it, close the open packed primitive (so vertices
// compiled before the call replay before it) and append.
#pragma once

#include "dlm_command.h"
#include "dlm_list.h"
#include "dlm_services.h"
#include "ogl_error.h"

#include <cstdint>
#include <new>

// Defined by the display-list texture code; without it no image waits.
void vtOgl_finishListTextures(void) __attribute__((weak));

// A record of class R constructed in dlm's command ring; null with
// GL_OUT_OF_MEMORY raised (nothing else changes).
template <typename R> inline R *dlmPlaceRecord(DlmContext *dlm) {
  void *place = vtDlm_placeRecord(dlm, dlmRecordBytes<R>());
  return place ? new (place) R : nullptr;
}

// bytes of copied call data next to the record, rounded up to 8; null with
// GL_OUT_OF_MEMORY raised. A request of 0 bytes still gives a place.
inline void *dlmPlaceData(DlmContext *dlm, uint64_t bytes) {
  if (bytes > 0xFFFFFFF8u) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return nullptr;
  }
  return vtDlm_placeRecord(dlm, uint32_t((bytes + 7) & ~uint64_t(7)));
}

enum class DlmFlush : bool { NO, YES };

inline void dlmAppendRecord(DlmContext *dlm, Command *record, DlmFlush flush) {
  if (flush == DlmFlush::YES && vtOgl_finishListTextures) vtOgl_finishListTextures();
  if (dlm->builder) dlm->builder->closeOpenPrimitive();
  dlm->compileVector->append(record);
}
