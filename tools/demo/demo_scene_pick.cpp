// Picking by selection: the tiles are drawn once in GL_SELECT mode through a
// pick matrix, built by hand, that makes a small region about the pick
// point the whole clip volume; each tile is named above the tiles' group
// name; the nearest hit is the picked tile, which the render pass then
// draws lit up.
#include <GL/gl.h>

#include "demo_scene.h"
#include "demo_scene_parts.h"

namespace {

constexpr GLsizei kSelectWords = 64;
thread_local GLuint t_selectBuffer[kSelectWords];

void colour(uint32_t rgb) { glColor3ub(GLubyte(rgb >> 16), GLubyte(rgb >> 8), GLubyte(rgb)); }

void tileQuad(const DemoTile &tile) {
  glBegin(GL_QUADS);
  glVertex3f(tile.x0, tile.y0, tile.z);
  glVertex3f(tile.x1, tile.y0, tile.z);
  glVertex3f(tile.x1, tile.y1, tile.z);
  glVertex3f(tile.x0, tile.y1, tile.z);
  glEnd();
}

// Multiplies the projection by the matrix that maps a size x size region
// centred on window point (x, y) onto the whole clip volume of viewport.
void multPickMatrix(float x, float y, float size, const DemoRect &viewport) {
  const float w = float(viewport.width), h = float(viewport.height);
  const float m[16] = {w / size, 0, 0, 0, 0, h / size, 0, 0, 0, 0, 1, 0,
                       (w - 2.0f * (x - float(viewport.x))) / size, (h - 2.0f * (y - float(viewport.y))) / size, 0, 1};
  glMultMatrixf(m);
}

// The tiles' names of the nearest hit (its group name and tile name),
// written to the thread's report; the picked tile's index, or -1.
int selectTile(const DemoRect &viewport) {
  DemoSceneReport &report = demo_sceneReport();
  report.pickX = viewport.x + int(kDemoPickU * float(viewport.width));
  report.pickY = viewport.y + int(kDemoPickV * float(viewport.height));
  glSelectBuffer(kSelectWords, t_selectBuffer);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(kDemoTileGroupName);
  glPushName(0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  multPickMatrix(float(report.pickX) + 0.5f, float(report.pickY) + 0.5f, float(kDemoPickSize), viewport);
  glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < kDemoTileCount; ++i) {
    glLoadName(GLuint(i + 1));
    tileQuad(kDemoTiles[i]);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  const GLint hits = glRenderMode(GL_RENDER);

  report.picked = true;
  report.hits = hits;
  report.names.clear();
  int picked = -1;
  // Records: name count, min depth, max depth, names; cut short on overflow.
  for (GLint h = 0, at = 0; h < hits && at + 3 <= kSelectWords; ++h) {
    const GLuint count = t_selectBuffer[at];
    if (at + 3 + int(count) > kSelectWords) break;
    const GLuint minDepth = t_selectBuffer[at + 1], maxDepth = t_selectBuffer[at + 2];
    if (report.names.empty() || minDepth < report.minDepth) {
      report.names.assign(t_selectBuffer + at + 3, t_selectBuffer + at + 3 + count);
      report.minDepth = minDepth;
      report.maxDepth = maxDepth;
    }
    at += 3 + int(count);
  }
  if (report.names.size() == 2 && report.names[0] == kDemoTileGroupName && report.names[1] >= 1 &&
      report.names[1] <= GLuint(kDemoTileCount))
    picked = int(report.names[1]) - 1;
  return picked;
}

} // namespace

void demo_pickAndDrawTiles(const DemoRect &viewport, double depthFar) {
  glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT);
  glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
  glDepthRange(0.0, depthFar);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const int picked = selectTile(viewport);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < kDemoTileCount; ++i) {
    colour(i == picked ? kDemoPickedColour : kDemoTiles[i].colour);
    tileQuad(kDemoTiles[i]);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void demo_pickSetUp(int width, int height) { demo_perspectiveSetUp(width, height); }

void demo_pickDraw(uint32_t frame) {
  demo_clearFrame(frame);
  demo_pickAndDrawTiles(demo_soloLayout(demo_sceneWidth(), demo_sceneHeight()).tiles, 1.0);
}
