/*
 * Splits GL feedback buffers into items and rebuilds primitives in the form GL 1.1 gives them. On
 * one path a buffer becomes items, which are rewritten (texture matrix, line segments, polygons
 * joined from triangles) and flattened into a stream again; on the other a buffer is read straight
 * into two lists for comparison. Both find an item's length from its token and the vertex size, so
 * the type passed in must be the one the buffer was recorded with.
 */
#include "fuzz_feedback.h"

#include <algorithm>

namespace fuzz {
namespace {

// 0 means no fixed count: callers handle polygon and pass-through tokens first, then take 0 as a
// sign that the value is no token.
int vertexCount(GLenum token) {
  switch (token) {
  case GL_POINT_TOKEN:
  case GL_BITMAP_TOKEN:
  case GL_DRAW_PIXEL_TOKEN:
  case GL_COPY_PIXEL_TOKEN: return 1;
  case GL_LINE_TOKEN:
  case GL_LINE_RESET_TOKEN: return 2;
  default: return 0;
  }
}

// The colour follows x, y, z, and w too in the 4D type; its four values come before the texture
// coordinates.
int colourAt(GLenum type) { return type == GL_4D_COLOR_TEXTURE ? 4 : 3; }
bool hasColour(GLenum type) { return type != GL_2D && type != GL_3D; }
bool hasTexture(GLenum type) { return type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE; }

} // namespace

int feedbackVertexSize(GLenum type) {
  switch (type) {
  case GL_2D: return 2;
  case GL_3D: return 3;
  case GL_3D_COLOR: return 7;
  case GL_3D_COLOR_TEXTURE: return 11;
  default: return 12;
  }
}

std::vector<FeedbackItem> feedbackItems(const float *buffer, int count, GLenum type) {
  std::vector<FeedbackItem> items;
  const int size = feedbackVertexSize(type);
  int at = 0;
  while (at < count) {
    FeedbackItem item{GLenum(buffer[at]), {}};
    int values = 0;
    // A GL_3D_COLOR triangle has 1 + 3 * 7 = 22 values, so the next token stands 23 further on. A
    // polygon token with no count behind it gets 1, which the bounds test then rejects.
    if (item.token == GL_PASS_THROUGH_TOKEN) values = 1;
    else if (item.token == GL_POLYGON_TOKEN) values = at + 1 < count ? 1 + int(buffer[at + 1]) * size : 1;
    else values = vertexCount(item.token) * size;
    if (values == 0 || at + 1 + values > count) break;
    item.values.assign(buffer + at + 1, buffer + at + 1 + values);
    items.push_back(std::move(item));
    at += 1 + values;
  }
  return items;
}

void appendItems(const std::vector<FeedbackItem> &items, std::vector<float> *stream) {
  for (const FeedbackItem &item : items) {
    stream->push_back(float(item.token));
    stream->insert(stream->end(), item.values.begin(), item.values.end());
  }
}

void readFeedback(const float *buffer, int count, GLenum type, std::vector<double> *tokens,
                  std::vector<double> *values) {
  const int size = feedbackVertexSize(type);
  int at = 0;
  while (at < count) {
    const GLenum token = GLenum(buffer[at]);
    tokens->push_back(buffer[at++]);
    int n = 0;
    if (token == GL_PASS_THROUGH_TOKEN) {
      n = 1;
    } else if (token == GL_POLYGON_TOKEN) {
      if (at >= count) return;
      // The vertex count joins the tokens because it must match exactly, unlike coordinates.
      tokens->push_back(buffer[at]);
      n = int(buffer[at++]) * size;
    } else {
      n = vertexCount(token) * size;
      if (n == 0) return; // not a token: the rest is not read
    }
    for (int i = 0; i < n && at < count; ++i) values->push_back(buffer[at++]);
  }
}

void transformTexture(const FeedbackRule &rule, std::vector<FeedbackItem> *items) {
  if (!hasTexture(rule.type)) return;
  const int size = feedbackVertexSize(rule.type), tex = colourAt(rule.type) + 4;
  const float *m = rule.textureMatrix;
  for (FeedbackItem &item : *items) {
    const size_t first = item.token == GL_POLYGON_TOKEN ? 1 : 0;
    // A pass-through item's single value is shorter than a textured vertex, so the loop leaves it
    // alone.
    for (size_t v = first; v + size <= item.values.size(); v += size) {
      // Every row needs all four old coordinates, so the results wait in out until the last row is
      // done.
      float *t = &item.values[v + tex], out[4];
      for (int row = 0; row < 4; ++row)
        out[row] = m[row] * t[0] + m[4 + row] * t[1] + m[8 + row] * t[2] + m[12 + row] * t[3];
      std::copy(out, out + 4, t);
    }
  }
}

void glSegment(const FeedbackRule &rule, bool first, FeedbackItem *segment) {
  segment->token = first ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN;
  if (!rule.flat || !hasColour(rule.type)) return;
  const int size = feedbackVertexSize(rule.type), colour = colourAt(rule.type);
  // For GL_3D_COLOR this copies values 10 to 13 over 3 to 6; the segment must already hold two
  // whole vertices.
  std::copy_n(&segment->values[size + colour], 4, &segment->values[colour]);
}

std::vector<FeedbackItem> glPolygon(const FeedbackRule &rule, const std::vector<float> &vertices, int provoking) {
  const int size = feedbackVertexSize(rule.type);
  const int n = int(vertices.size()) / size;
  std::vector<float> vs = vertices;
  if (rule.flat && hasColour(rule.type)) {
    const int colour = colourAt(rule.type);
    for (int i = 0; i < n; ++i) std::copy_n(&vertices[provoking * size + colour], 4, &vs[i * size + colour]);
  }
  // The face it shows, from its signed area in window coordinates.
  double area = 0;
  // Sums twice the signed area, positive when counter-clockwise: (0,0), (4,0), (0,4) gives 16. The
  // index wraps so that the closing edge counts.
  for (int i = 0; i < n; ++i) {
    const float *a = &vs[i * size], *b = &vs[((i + 1) % n) * size];
    area += double(a[0]) * b[1] - double(b[0]) * a[1];
  }
  const bool front = (area > 0) == rule.frontIsCounterClockwise;
  const GLint mode = rule.polygonModes[front ? 0 : 1];
  std::vector<FeedbackItem> items;
  auto vertex = [&](int i) { return std::vector<float>(vs.begin() + i * size, vs.begin() + (i + 1) * size); };
  if (mode == GL_POINT) {
    for (int i = 0; i < n; ++i) items.push_back({GL_POINT_TOKEN, vertex(i)});
  } else if (mode == GL_LINE) {
    // n segments for n vertices: the last one runs back to vertex 0.
    for (int i = 0; i < n; ++i) {
      FeedbackItem segment{GLenum(i == 0 ? GL_LINE_RESET_TOKEN : GL_LINE_TOKEN), vertex(i)};
      const std::vector<float> end = vertex((i + 1) % n);
      segment.values.insert(segment.values.end(), end.begin(), end.end());
      items.push_back(std::move(segment));
    }
  } else {
    FeedbackItem polygon{GL_POLYGON_TOKEN, {float(n)}};
    polygon.values.insert(polygon.values.end(), vs.begin(), vs.end());
    items.push_back(std::move(polygon));
  }
  return items;
}

std::vector<float> polygonFromFan(const std::vector<FeedbackItem> &triangles, int n, GLenum type) {
  const int size = feedbackVertexSize(type);
  if (int(triangles.size()) != n - 2) return {};
  for (const FeedbackItem &t : triangles)
    if (t.token != GL_POLYGON_TOKEN || t.values.size() != size_t(1 + 3 * size) || t.values[0] != 3) return {};
  auto corner = [&](int triangle, int k) {
    const float *v = &triangles[size_t(triangle)].values[size_t(1 + k * size)];
    return std::vector<float>(v, v + size);
  };
  // With n = 5 the triangles are (1,2,0), (2,3,0), (3,4,0): vertex 0 comes from the first one's
  // last corner, 1 to 3 from the leading corners, 4 from the last triangle. n must be at least 3.
  std::vector<float> out = corner(0, 2);
  for (int i = 0; i < n - 2; ++i) {
    const std::vector<float> v = corner(i, 0);
    out.insert(out.end(), v.begin(), v.end());
  }
  const std::vector<float> last = corner(n - 3, 1);
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

std::vector<float> quadFromTriangles(const std::vector<FeedbackItem> &triangles, GLenum type) {
  const int size = feedbackVertexSize(type);
  if (triangles.size() != 2) return {};
  for (const FeedbackItem &t : triangles)
    if (t.token != GL_POLYGON_TOKEN || t.values.size() != size_t(1 + 3 * size) || t.values[0] != 3) return {};
  std::vector<float> out;
  // Pairs of triangle and corner that give vertices 0, 1, 2, 3 in order; vertex 2 is found only in
  // the second triangle.
  for (const auto &[triangle, k] : {std::pair{0, 0}, {0, 1}, {1, 1}, {0, 2}}) {
    const float *v = &triangles[size_t(triangle)].values[size_t(1 + k * size)];
    out.insert(out.end(), v, v + size);
  }
  return out;
}

} // namespace fuzz
