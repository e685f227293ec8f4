// The standard routines of this host record their calls: a device's
// fall-backs are checked by what reached them.
#include "heidi/heidi_standard.h"

#include <mutex>

namespace {
std::mutex callsLock;
std::vector<HeidiStandardCall> calls;

void record(const char *routine, HT_Device_Data *renderer, const HT_Rendition &r, int count,
            const HT_Point3D *points, char single = 0) {
  HeidiStandardCall call{routine, renderer, count, points && count > 0 ? points[0] : HT_Point3D{0, 0, 0},
                         r.line_pattern(), r.line_weight(), r.face_pattern(), single};
  std::lock_guard<std::mutex> guard(callsLock);
  calls.push_back(call);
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

std::vector<HeidiStandardCall> heidi_standardCalls() {
  std::lock_guard<std::mutex> guard(callsLock);
  return calls;
}
void heidi_clearStandardCalls() {
  std::lock_guard<std::mutex> guard(callsLock);
  calls.clear();
}
