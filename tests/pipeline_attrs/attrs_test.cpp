#include "pipeline_arrays/real_stages_fixture.h"
#include <cstdio>
namespace {
class AttrsTest : public RealStagesTest {};
void dump(const DeviceRecord &r) {
  for (auto &d : r.draws) for (auto &e : d.vertices)
    printf("slot %u idx %u col %g %g %g %g edge %u\n", d.slot, e.index, e.vertex.color[0], e.vertex.color[1], e.vertex.color[2], e.vertex.color[3], e.vertex.edgeFlag);
  for (auto &v : r.validations) printf("vdf %x\n", v.vertexContent);
}
TEST_F(AttrsTest, Explore) {
  auto joined = record([] {
    glBegin(GL_LINES); glNormal3f(0,0,1); glVertex2f(0,0); glNormal3f(0,1,0); glVertex2f(.1f,0); glVertex2f(0,.1f); glVertex2f(.2f,.2f); glEnd();
  });
  auto split = record([] {
    glBegin(GL_LINES); glNormal3f(0,0,1); glVertex2f(0,0); glNormal3f(0,1,0); glVertex2f(.1f,0); glEnd();
    glBegin(GL_LINES); glVertex2f(0,.1f); glVertex2f(.2f,.2f); glEnd();
  });
  dump(joined); dump(split);
}
}
