// Feedback buffers of generated programs: reading a buffer into the tokens
// compared exactly and the values compared as geometry, and turning the
// reference's items for one primitive into the items GL 1.1 defines
// (Accepted::FeedbackItems).
#pragma once

#include <GL/gl.h>

#include <vector>

namespace fuzz {

// Values per vertex of a feedback type.
int feedbackVertexSize(GLenum type);

// One item of a feedback buffer: its token and the values after it (a
// polygon's vertex count first).
struct FeedbackItem {
  GLenum token = 0;
  std::vector<float> values;
};

// The whole items of the first count values of a buffer.
std::vector<FeedbackItem> feedbackItems(const float *buffer, int count, GLenum type);
void appendItems(const std::vector<FeedbackItem> &items, std::vector<float> *stream);

// Reads the first count values of a buffer: the tokens (and polygon vertex
// counts) into tokens, the rest into values; an item cut short by the end
// gives what it has.
void readFeedback(const float *buffer, int count, GLenum type, std::vector<double> *tokens,
                  std::vector<double> *values);

// How GL 1.1 reports one primitive, from the vertices the reference gave.
struct FeedbackRule {
  GLenum type = GL_2D;
  bool flat = false;
  bool frontIsCounterClockwise = true;
  GLint polygonModes[2] = {GL_FILL, GL_FILL}; // front, back
  float textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The texture matrix applied to every vertex of the items.
void transformTexture(const FeedbackRule &rule, std::vector<FeedbackItem> *items);
// A line segment: the reset token on a primitive's first segment, the
// second vertex's colour on both under flat shading.
void glSegment(const FeedbackRule &rule, bool first, FeedbackItem *segment);
// A polygon of the given vertices (in the application's order, values per
// vertex of the type) as GL writes it: one polygon item, its outline from
// the first vertex (reset token first) or its vertices as points, by the
// polygon mode of the face it shows; flat shading gives every vertex the
// colour of the vertex at provoking.
std::vector<FeedbackItem> glPolygon(const FeedbackRule &rule, const std::vector<float> &vertices, int provoking);
// The vertices of the polygon of n vertices that Mesa gave as n - 2
// triangles (i + 1, i + 2, 0); empty when they are not that.
std::vector<float> polygonFromFan(const std::vector<FeedbackItem> &triangles, int n, GLenum type);
// The vertices of the quad Mesa gave as the triangles (0, 1, 3), (1, 2, 3);
// empty when they are not that.
std::vector<float> quadFromTriangles(const std::vector<FeedbackItem> &triangles, GLenum type);

} // namespace fuzz
