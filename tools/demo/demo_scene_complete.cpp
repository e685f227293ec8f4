// The complete scene: the lit objects drawn twice, at the previous frame's
// pose over the previous frame's clear colour and at this frame's, blended
// half and half in the accumulation buffer (a two-frame motion blur); then,
// in the front part of the depth range so that nothing behind hides them,
// the textured cube, the evaluator surface, the tiles with the one picked
// by selection, the bitmap caption and the image read back. Every object
// is drawn inside its attribute push.
#include <GL/gl.h>

#include "demo_scene.h"
#include "demo_scene_parts.h"

void demo_completeSetUp(int width, int height) {
  demo_litSetUp(width, height);
  demo_compileRingLists();
  demo_setUpTexturedCube();
  demo_setUpSurface();
}

void demo_completeDraw(uint32_t frame) {
  const int width = demo_sceneWidth(), height = demo_sceneHeight();
  const uint32_t previous = frame + 15; // one frame back in the clear colour's cycle of 16
  demo_clearFrame(previous);
  demo_drawLitObjects(float(frame) - 1.0f);
  glAccum(GL_LOAD, 0.5f);
  demo_clearFrame(frame);
  demo_drawLitObjects(float(frame));
  glAccum(GL_ACCUM, 0.5f);
  glAccum(GL_RETURN, 1.0f);
  demo_sceneReport().accumulatedFrames++;

  const DemoLayout layout = demo_completeLayout(width, height);
  demo_drawTexturedCube(layout.texturedCube, frame, kDemoOverlayDepthFar);
  demo_drawSurface(layout.surface, frame, kDemoOverlayDepthFar);
  demo_pickAndDrawTiles(layout.tiles, kDemoOverlayDepthFar);
  demo_drawCaption(layout.captionX, layout.captionY);
  demo_drawImageAndReadBack(layout.imageX, layout.imageY);
}
