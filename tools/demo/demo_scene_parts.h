// The pieces the scene files share: the window's size as setUp saw it, the
// clear of a frame, the lit objects, and each family's set-up and object,
// which the complete scene draws together.
#pragma once

#include <cstdint>

#include "demo_scene_layout.h"

// Every scene's setUp starts here: the window's size is kept for the
// frames and the thread's report is emptied.
void demo_beginScene(int width, int height);
int demo_sceneWidth();
int demo_sceneHeight();

// The clear colour of frame `frame` (it drifts, so that every swap shows a
// change the board carries out), r g b.
void demo_clearColour(uint32_t frame, float out[3]);
// Clears colour and depth to frame `frame`'s clear colour.
void demo_clearFrame(uint32_t frame);

// Viewport and perspective over the whole window, depth test on.
void demo_perspectiveSetUp(int width, int height);
// The perspective set-up with two lights over materials following glColor.
void demo_litSetUp(int width, int height);
// Compiles the ring's list and the list that calls it round the cube.
void demo_compileRingLists();
// The lit floor, cube, ring and pointer with the cube turned to `step`
// (a frame number, or between two), each inside its attribute push (lists
// compiled, lighting set up).
void demo_drawLitObjects(float step);

// Each family: a set-up once per context and its object drawn into its
// viewport rect (with the viewport and depth range restored afterwards).
void demo_setUpTexturedCube();
void demo_drawTexturedCube(const DemoRect &viewport, uint32_t frame, double depthFar);
void demo_drawCaption(int x, int y);
// Draws the image at (x, y) and reads it back, adding the round trip to
// the thread's report.
void demo_drawImageAndReadBack(int x, int y);
void demo_setUpSurface();
void demo_drawSurface(const DemoRect &viewport, uint32_t frame, double depthFar);
// The selection pass over the tiles, then the tiles with the picked one
// lit up; the hit goes to the thread's report.
void demo_pickAndDrawTiles(const DemoRect &viewport, double depthFar);

// The scenes of the families and the complete scene, for the table.
void demo_texturesSetUp(int width, int height);
void demo_texturesDraw(uint32_t frame);
void demo_pixelsSetUp(int width, int height);
void demo_pixelsDraw(uint32_t frame);
void demo_evalSetUp(int width, int height);
void demo_evalDraw(uint32_t frame);
void demo_pickSetUp(int width, int height);
void demo_pickDraw(uint32_t frame);
void demo_completeSetUp(int width, int height);
void demo_completeDraw(uint32_t frame);
