// The device-coordinate draw actions (host thread): each appends its
// primitive to the batch when the batch's state key matches, and posts
// Flush only when the key changes or the batch is full. Primitives OpenGL
// cannot draw as the host expects go to the host's standard routines.
#include <cstring>

#include "heidi/heidi_standard.h"
#include "varn_append.h"

namespace {

using KeyKind = VarnKeyKind;
using ActionKey = VarnActionKey;
using ColorRule = VarnColorRule;

// The batch does not keep the kind: batchMode stands for it. Colour is compared only in one-colour
// batches and the patterns only for their own kind, so the zeros a key carries in unused fields
// cannot cause a flush.
bool keyMatches(const VarnPrimitiveBatch &b, const ActionKey &k) {
  if (b.batchMode != k.mode || b.batchShadeModel != k.shade || b.oneColor != k.oneColor)
    return false;
  if (k.oneColor && b.batchColor != k.color)
    return false;
  switch (k.kind) {
  case KeyKind::Line:
    return b.batchLinePattern == k.linePattern && b.batchLineWeight == k.lineWeight;
  case KeyKind::Triangle:
    return b.batchFacePattern == k.facePattern && b.textured == k.textured;
  case KeyKind::Point:
    return true;
  }
  return false;
}

// Fields of the other kinds keep their old values. keyMatches does not get as far as comparing
// them, because a key of another kind already differs in mode and is then stored itself.
void storeKey(VarnPrimitiveBatch &b, const ActionKey &k) {
  b.batchMode = k.mode;
  b.batchShadeModel = k.shade;
  b.oneColor = k.oneColor;
  if (k.oneColor)
    b.batchColor = k.color;
  if (k.kind == KeyKind::Line) {
    b.batchLinePattern = k.linePattern;
    b.batchLineWeight = k.lineWeight;
  } else if (k.kind == KeyKind::Triangle) {
    b.batchFacePattern = k.facePattern;
    b.textured = k.textured;
  }
}

void storeColor(uint8_t entry[4], const HT_RGB32 &c) {
  entry[0] = c.red;
  entry[1] = c.green;
  entry[2] = c.blue;
}

} // namespace

void varnPrepareBatch(VarnDevice *d, const VarnActionKey &key, int count) {
  VarnPrimitiveBatch &b = d->batch;
  if (!keyMatches(b, key)) {
    // The waiting primitives were collected under the old key, so they must be drawn before
    // storeKey overwrites it. An empty batch takes the new key without a command.
    if (b.numPrimitives != 0)
      d->postCommand(VarnRenderCommand::Flush);
    storeKey(b, key);
  } else if (b.numVertices + count > kVarnBatchVertices && b.numPrimitives != 0) {
    // The key matches and stays. With 590 vertices waiting, 10 more still fit, while 11 would make
    // 601 and draw the batch first.
    d->postCommand(VarnRenderCommand::Flush);
  }
}

// The caller must have run varnPrepareBatch with the same count, as nothing here checks the room
// left. Writing starts at numVertices, so the append relies on Flush having set the counters back
// to zero.
void varnAppendPrimitive(VarnDevice *d, int count, const HT_Point3D *points, VarnColorRule rule,
                         const HT_RGB32 *colors, const HT_Parameter *parameters) {
  VarnPrimitiveBatch &b = d->batch;
  int first = b.numVertices;
  for (int k = 0; k < count; ++k) {
    b.batchVertices[first + k][0] = points[k].x;
    b.batchVertices[first + k][1] = points[k].y;
    b.batchVertices[first + k][2] = points[k].z;
  }
  if (parameters)
    for (int k = 0; k < count; ++k) {
      b.batchTexCoords[first + k][0] = parameters[k].s;
      b.batchTexCoords[first + k][1] = parameters[k].t;
      b.batchTexCoords[first + k][2] = parameters[k].r;
    }
  // With flat shading OpenGL colours triangle t of a strip from vertex t + 2. A strip of 5 points
  // starting at entry 10 puts colours 0 to 2 in entries 12 to 14 and leaves 10 and 11 unwritten.
  if (rule == ColorRule::PerVertex)
    for (int k = 0; k < count; ++k)
      storeColor(b.batchColors[first + k], colors[k]);
  else if (rule == ColorRule::PerTriangle)
    for (int t = 0; t + 2 < count; ++t)
      storeColor(b.batchColors[first + t + 2], colors[t]);
  b.numVertices += count;
  b.primLengths[b.numPrimitives++] = count;
  // The 200th primitive fills the last entry of primLengths, so the batch is drawn at once and the
  // next append finds a free entry. A primitive of no points takes an entry too.
  if (b.numPrimitives == kVarnBatchPrimitives)
    d->postCommand(VarnRenderCommand::Flush);
}

namespace {

// The common steps 2 to 6 of a line, triangle or dot action.
void append(VarnDevice *d, const ActionKey &key, int count, const HT_Point3D *points, ColorRule rule,
            const HT_RGB32 *colors) {
  // One hold of the lock covers both steps, so no other holder can change the key or use up the
  // room between the test and the append.
  EnterCriticalSection(&d->deviceLock);
  varnPrepareBatch(d, key, count);
  varnAppendPrimitive(d, count, points, rule, colors, nullptr);
  LeaveCriticalSection(&d->deviceLock);
}

// A count the batch cannot hold goes to the host, as do patterns without a
// stipple of our own.
bool fitsBatch(int count) { return count >= 0 && count <= kVarnBatchVertices; }
// Patterns 0 to 8 are the valid indices of the device's lineStipples. Weights above 1 go to the
// host too.
bool lineNeedsHost(const HT_Rendition &r, int count) {
  return !fitsBatch(count) || r.line_pattern() < 0 || r.line_pattern() > 8 || r.line_weight() > 1;
}
bool faceNeedsHost(const HT_Rendition &r, int count) {
  return !fitsBatch(count) || r.face_pattern() < 0 || r.face_pattern() >= HT_FACE_PATTERN_COUNT;
}

// The closing zeros are the face pattern and textured, which keyMatches ignores for lines. With
// oneColor 0 the colour is ignored as well.
ActionKey lineKey(const HT_Rendition &r, GLenum shade, int oneColor, uint32_t color) {
  return {KeyKind::Line, GL_LINE_STRIP, shade, oneColor, color, r.line_pattern(), r.line_weight(), 0, 0};
}
// textured is 0, so a plain strip flushes a textured batch even when mode, shade and face pattern
// agree.
ActionKey triangleKey(const HT_Rendition &r, GLenum shade, int oneColor, uint32_t color) {
  return {KeyKind::Triangle, GL_TRIANGLE_STRIP, shade, oneColor, color, 0, 0, r.face_pattern(), 0};
}

VarnDevice *deviceOf(void *owner) { return static_cast<VarnDevice *>(owner); }

} // namespace

void drawDcPolyline(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points) {
  VarnDevice *d = deviceOf(owner);
  if (lineNeedsHost(r, count))
    return HD_Standard_Draw_DC_Polyline(d, r, count, points);
  // The colour word includes alpha, so colours that differ in alpha alone do not share a batch.
  // Red 255, green 128, blue 0 and alpha 0 give 0x00FF8000.
  append(d, lineKey(r, GL_FLAT, 1, varnColorWord(r.color())), count, points, ColorRule::None, nullptr);
}

void drawDcColorizedPolyline(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points,
                             const HT_RGB32 *colors, char single) {
  VarnDevice *d = deviceOf(owner);
  if (lineNeedsHost(r, count))
    return HD_Standard_Draw_DC_Colorized_Polyline(d, r, count, points, colors, single);
  if (single) {
    // Without points there is no first colour: the empty primitive takes
    // the rendition's and draws nothing.
    const HT_RGB32 &first = count > 0 && colors ? colors[0] : r.color();
    append(d, lineKey(r, GL_FLAT, 1, varnColorWord(first)), count, points, ColorRule::None, nullptr);
    return;
  }
  // Per-vertex colours are not part of the key, so polylines of different colours share a batch
  // while pattern and weight agree.
  append(d, lineKey(r, GL_FLAT, 0, 0), count, points, ColorRule::PerVertex, colors);
}

void drawDcGouraudPolyline(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points,
                           const HT_RGB32 *colors) {
  VarnDevice *d = deviceOf(owner);
  if (lineNeedsHost(r, count))
    return HD_Standard_Draw_DC_Gouraud_Polyline(d, r, count, points, colors);
  append(d, lineKey(r, GL_SMOOTH, 0, 0), count, points, ColorRule::PerVertex, colors);
}

void drawDcPolytriangle(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points) {
  VarnDevice *d = deviceOf(owner);
  if (faceNeedsHost(r, count))
    return HD_Standard_Draw_DC_Polytriangle(d, r, count, points);
  append(d, triangleKey(r, GL_FLAT, 1, varnColorWord(r.color())), count, points, ColorRule::None, nullptr);
}

void drawDcColorizedPolytriangle(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points,
                                 const HT_RGB32 *colors, char single) {
  VarnDevice *d = deviceOf(owner);
  if (faceNeedsHost(r, count))
    return HD_Standard_Draw_DC_Colorized_Polytriangle(d, r, count, points, colors, single);
  if (single)
    append(d, triangleKey(r, GL_FLAT, 1, varnColorWord(r.color())), count, points, ColorRule::None, nullptr);
  else // addStripToBatch: one colour per triangle
    append(d, triangleKey(r, GL_FLAT, 0, 0), count, points, ColorRule::PerTriangle, colors);
}

void drawDcGouraudPolytriangle(void *owner, const HT_Rendition &r, int count, const HT_Point3D *points,
                               const HT_RGB32 *colors) {
  VarnDevice *d = deviceOf(owner);
  if (faceNeedsHost(r, count))
    return HD_Standard_Draw_DC_Gouraud_Polytriangle(d, r, count, points, colors);
  append(d, triangleKey(r, GL_SMOOTH, 0, 0), count, points, ColorRule::PerVertex, colors);
}

// A dot joins a one-colour point batch of its colour; its colour also goes
// into its colour entry.
void drawDcDot(void *owner, const HT_Rendition &r, const HT_Point3D *point) {
  const HT_RGB32 &c = r.color();
  // Each dot is a primitive of one vertex, so a run of dots of one colour is drawn at the limit of
  // 200 primitives, with 200 of the 600 vertex entries used.
  append(deviceOf(owner), {KeyKind::Point, GL_POINTS, GL_FLAT, 1, varnColorWord(c), 0, 0, 0, 0}, 1, point,
         ColorRule::PerVertex, &c);
}
