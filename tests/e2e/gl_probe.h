// What one piece of drawing gives in each of OpenGL's three render modes, on
// the current context: the feedback items, the selection hits and, read
// from the board, the pieces the pipeline's device-coordinate rasterizers
// drew.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "board/board.h"
#include "ogl_context.h"

// The client driver's GL state of the calling thread's current context, as
// the runtime holds it for the driver (its per-thread current value); null
// without a current context. The glGet* queries are built; this reads state
// none of them returns, and checks state without going through them.
OglContext *currentGlState();
// The error glGetError would answer, taken as glGetError takes it.
GLenum takeGlError();

struct FeedbackItem {
  GLenum token;
  // Per vertex the values of the feedback type (window x, y, z; w for
  // GL_4D_COLOR_TEXTURE; colour; texture coordinates).
  std::vector<std::vector<float>> vertices;
};

// Values per vertex of a feedback type.
int feedbackValuesPerVertex(GLenum type);
// Runs draw in GL_FEEDBACK mode; the items written, or none with a test
// failure when the buffer overflowed or a token is unknown.
std::vector<FeedbackItem> feedbackOf(GLenum type, const std::function<void()> &draw);

// Runs draw in GL_SELECT mode under the one name 7; the hit count
// glRenderMode answers (-1 on overflow) and the hit records' words.
GLint selectionOf(const std::function<void()> &draw, std::vector<GLuint> *records = nullptr);

// A run of vertices the device-coordinate rasterizers sent (pipeline mode),
// from a start or an end marker to the next: its polygon mode (0 fill,
// 1 line, 2 point), its class (the GL primitive) and its vertices. A line
// strip or outline run is a strip of its own.
struct DrawnPiece {
  uint32_t polygonMode = 0;
  uint32_t primitive = 0;
  std::vector<BoardVertex> vertices;
};
// Pairs the board's writes (start, end, control, class and position words)
// with the emitted vertices, in order.
std::vector<DrawnPiece> drawnPieces(const std::vector<BoardAccess> &log, const std::vector<BoardVertex> &emitted);

// The window's back buffer on the board: the colour plane a clear reaches
// and the window's first pixel on it (x counts right from left, rows count
// up from bottom). Finding it marks that pixel of colour plane 0 and
// clears the colour buffer with the current clear colour.
struct BackPlane {
  int32_t left = 0, bottom = 0;
  BoardPlane plane = BOARD_PLANE_COLOR0;
};
BackPlane findBackPlane(Board *board);
// Window pixel (x, y) of the back buffer as 0x00RRGGBB.
uint32_t backPixel(Board *board, const BackPlane &back, int32_t x, int32_t y);
