// Joining a primitive to the batch, shared by the draw actions: the state
// key of an action, the test that flushes the batch for it, and the append.
// Both steps run on the host thread with deviceLock held.
#pragma once

#include "varn_device.h"

enum class VarnKeyKind { Line, Triangle, Point };

struct VarnActionKey {
  VarnKeyKind kind;
  GLenum mode, shade;
  int oneColor;
  uint32_t color;
  int linePattern, lineWeight, facePattern;
  int textured; // triangle keys only
};

enum class VarnColorRule {
  None,        // one-colour batch: the colour array is not written
  PerVertex,   // entry k of the colours for vertex k
  PerTriangle, // entry t for the strip's vertex t + 2
};

// Draws the batch when the key differs (and takes the key) or when count
// more vertices would not fit.
void varnPrepareBatch(VarnDevice *d, const VarnActionKey &key, int count);
// Appends count points (with their colours by rule and, when parameters
// is given, their texture coordinates) as one primitive; draws the batch
// when it reaches its primitive limit.
void varnAppendPrimitive(VarnDevice *d, int count, const HT_Point3D *points, VarnColorRule rule,
                         const HT_RGB32 *colors, const HT_Parameter *parameters);
