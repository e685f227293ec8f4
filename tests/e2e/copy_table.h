// A table of state items, each with a value in a source A and another in a
// destination B whose pixels differ, run through every way state reaches a
// context other than its own setter: wglCopyContext into B while B is
// current, wglCopyContext into B while another context is current and B
// bound afterwards, and glPopAttrib in B of a push made under A's value,
// called directly or replayed from a display list.
// Each way under one of the 20 attribute bits or GL_ALL_ATTRIB_BITS: B
// draws the item's probe, the state arrives, and B draws it again; the
// pixels and a query show A's value where the mask carries the item's
// group and B's elsewhere. The fixture (RGBA or colour index) says how a
// context is prepared and how a pixel is read and compared.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_stack.h"

namespace copy_table {

struct Probe {
  int x, y;
  uint32_t inA, inB; // the pixel under A's value and under B's (0xRRGGBB or an index)
};

// One state item: what sets it (source true: A's value; either call sets
// the item whole, so one overrides the other), the groups whose copy or
// pop carries it, the drawing that shows it and the pixels it gives, and a
// query that tells the two values apart.
struct Item {
  std::string name;
  uint32_t groups;
  void (*set)(bool source);
  void (*draw)();
  std::vector<Probe> probes;
  double (*query)();
  double queriedA, queriedB;
};

inline const uint32_t kMasks[] = {
    GL_CURRENT_BIT,     GL_POINT_BIT,     GL_LINE_BIT,      GL_POLYGON_BIT,     GL_POLYGON_STIPPLE_BIT,
    GL_PIXEL_MODE_BIT,  GL_LIGHTING_BIT,  GL_FOG_BIT,       GL_DEPTH_BUFFER_BIT, GL_ACCUM_BUFFER_BIT,
    GL_STENCIL_BUFFER_BIT, GL_VIEWPORT_BIT, GL_TRANSFORM_BIT, GL_ENABLE_BIT,      GL_COLOR_BUFFER_BIT,
    GL_HINT_BIT,        GL_EVAL_BIT,      GL_LIST_BIT,      GL_TEXTURE_BIT,     GL_SCISSOR_BIT,
    GL_ALL_ATTRIB_BITS,
};

// How A's value reaches B.
enum class Arrival { CopyIntoCurrent, CopyThenBind, Pop, ListPop };
inline const Arrival kArrivals[] = {Arrival::CopyIntoCurrent, Arrival::CopyThenBind, Arrival::Pop, Arrival::ListPop};

inline const char *arrivalName(Arrival a) {
  switch (a) {
  case Arrival::CopyIntoCurrent: return "copy into the current context";
  case Arrival::CopyThenBind: return "copy, then bind";
  case Arrival::Pop: return "pop";
  default: return "pop replayed from a list";
  }
}

inline std::string hexText(uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%x", v);
  return text;
}

inline double getFloat(GLenum pname, int index = 0) {
  GLfloat v[16] = {};
  glGetFloatv(pname, v);
  return v[index];
}

// Stack: the window fixture (window_ on the parameter's configuration).
// prepare() sets a new current context up for drawing (coordinates,
// dithering, clear values); read() and matches() read and compare a pixel.
template <typename Stack> class CopyTable : public Stack {
protected:
  using Stack::Stack;
  virtual void prepare() = 0;
  virtual uint32_t read(int x, int y) = 0;
  virtual bool matches(uint32_t read, uint32_t worked) const = 0;

  // A new context on the window with one item's value, current.
  HGLRC contextWith(const Item &item, bool source) {
    HGLRC context = wglCreateContext(this->window_.dc);
    EXPECT_NE(context, nullptr);
    if (!context || !wglMakeCurrent(this->window_.dc, context)) return context;
    prepare();
    item.set(source);
    return context;
  }
  // B's own values never keep a clear from any pixel: the window is
  // cleared under them, before the state arrives.
  static void clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); }
  void drawAndCheck(const Item &item, bool fromA, const char *when) {
    item.draw();
    glFinish();
    for (const Probe &p : item.probes) {
      const uint32_t worked = fromA ? p.inA : p.inB, got = read(p.x, p.y);
      EXPECT_TRUE(matches(got, worked)) << when << ", pixel (" << p.x << ", " << p.y << "): read " << hexText(got)
                                        << ", worked " << hexText(worked);
    }
  }

  void runRow(const Item &item, uint32_t mask, Arrival arrival) {
    SCOPED_TRACE(item.name + ", mask 0x" + hexText(mask) + ", " + arrivalName(arrival));
    const bool fromA = (mask & item.groups) != 0;
    const HDC dc = this->window_.dc;
    const bool pop = arrival == Arrival::Pop || arrival == Arrival::ListPop;
    HGLRC a = pop ? nullptr : contextWith(item, true);
    HGLRC b = contextWith(item, pop);
    if (pop) {
      glPushAttrib(mask);
      item.set(false);
    }
    clear();
    drawAndCheck(item, false, "before");
    clear();
    switch (arrival) {
    case Arrival::CopyIntoCurrent: ASSERT_TRUE(wglCopyContext(a, b, mask)); break;
    case Arrival::CopyThenBind:
      ASSERT_TRUE(wglMakeCurrent(dc, a));
      ASSERT_TRUE(wglCopyContext(a, b, mask));
      ASSERT_TRUE(wglMakeCurrent(dc, b));
      break;
    case Arrival::Pop: glPopAttrib(); break;
    case Arrival::ListPop: {
      const GLuint list = glGenLists(1);
      glNewList(list, GL_COMPILE);
      glPopAttrib();
      glEndList();
      glCallList(list);
      glDeleteLists(list, 1);
      break;
    }
    }
    EXPECT_EQ(item.query(), fromA ? item.queriedA : item.queriedB);
    drawAndCheck(item, fromA, "after");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(wglMakeCurrent(dc, this->window_.context));
    if (a) {
      EXPECT_TRUE(wglDeleteContext(a));
    }
    EXPECT_TRUE(wglDeleteContext(b));
  }
  void runTable(const std::vector<Item> &items) {
    for (const Item &item : items)
      for (Arrival arrival : kArrivals)
        for (uint32_t mask : kMasks) runRow(item, mask, arrival);
  }
};

} // namespace copy_table
