// The standard routines of this host record their calls: a device's
// fall-backs are checked by what reached them.
#include "heidi/heidi_standard.h"

#include <mutex>

namespace {
// Guards calls, since devices may draw from several threads.
std::mutex callsLock;
std::vector<HeidiStandardCall> calls;

HeidiStandardCall make(const char *routine, HT_Device_Data *renderer, const HT_Rendition &r, int count,
                       const HT_Point3D *points, char single = 0) {
  // The values follow the field order of HeidiStandardCall, so reordering its leading fields would
  // break this. The first point is read only when points is non-null and count is positive;
  // otherwise it is {0, 0, 0}. The rendition's material is not read, but its line and face
  // attributes must be present.
  HeidiStandardCall call{routine, renderer, count, points && count > 0 ? points[0] : HT_Point3D{0, 0, 0},
                         r.line_pattern(), r.line_weight(), r.face_pattern(), single};
  // Only the address is kept. It can be compared later, but the points may be gone once the
  // drawing call has returned.
  call.points = points;
  // Taken here because make runs on the thread that called the routine.
  call.thread = GetCurrentThreadId();
  return call;
}
void keep(const HeidiStandardCall &call) {
  std::lock_guard<std::mutex> guard(callsLock);
  calls.push_back(call);
}
// For routines with nothing to add to the common fields; the others call make, fill in the rest
// and then keep.
void record(const char *routine, HT_Device_Data *renderer, const HT_Rendition &r, int count,
            const HT_Point3D *points, char single = 0) {
  keep(make(routine, renderer, r, count, points, single));
}
} // namespace

void HD_Standard_Draw_DC_Polyline(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                  const HT_Point3D *points) {
  record("Polyline", renderer, r, count, points);
}
void HD_Standard_Draw_DC_Colorized_Polyline(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                            const HT_Point3D *points, const HT_RGB32 *, char single) {
  record("Colorized_Polyline", renderer, r, count, points, single);
}
void HD_Standard_Draw_DC_Gouraud_Polyline(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                          const HT_Point3D *points, const HT_RGB32 *) {
  record("Gouraud_Polyline", renderer, r, count, points);
}
void HD_Standard_Draw_DC_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                      const HT_Point3D *points) {
  record("Polytriangle", renderer, r, count, points);
}
void HD_Standard_Draw_DC_Colorized_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                                const HT_Point3D *points, const HT_RGB32 *, char single) {
  record("Colorized_Polytriangle", renderer, r, count, points, single);
}
void HD_Standard_Draw_DC_Gouraud_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                              const HT_Point3D *points, const HT_RGB32 *) {
  record("Gouraud_Polytriangle", renderer, r, count, points);
}
void HD_Standard_Draw_DC_Textured_Polytriangle(HT_Device_Data *renderer, const HT_Rendition &r, int count,
                                               const HT_Point3D *points, const HT_RGB32 *colors,
                                               const HT_Parameter *parameters, const float *extra) {
  // The extra pointers must be set before keep, which stores a copy of the call.
  HeidiStandardCall call = make("Textured_Polytriangle", renderer, r, count, points);
  call.colors = colors;
  call.parameters = parameters;
  call.extra = extra;
  keep(call);
}
void HD_Standard_Draw_DC_Rectangle(HT_Device_Data *renderer, const HT_Rendition &r, int x1, int x2, int y1,
                                   int y2) {
  // With no points, count is 0 and first is {0, 0, 0}; the corners go into rectangle instead.
  HeidiStandardCall call = make("Rectangle", renderer, r, 0, nullptr);
  call.rectangle[0] = x1, call.rectangle[1] = x2, call.rectangle[2] = y1, call.rectangle[3] = y2;
  keep(call);
}

std::vector<HeidiStandardCall> heidi_standardCalls() {
  std::lock_guard<std::mutex> guard(callsLock);
  // The copy is made while the lock is still held, so the caller gets a steady snapshot that later
  // calls or a clear do not change.
  return calls;
}
void heidi_clearStandardCalls() {
  // Takes the same lock, so clearing cannot overlap a call being added or a snapshot being copied.
  std::lock_guard<std::mutex> guard(callsLock);
  calls.clear();
}
