// The RGBA program generator: its record of the GL state a program has
// set, and the sections it writes, each family defined in a file of its own
// (named beside its declarations). The numbers come from one generator in
// the order the sections ask, so a seed gives the same program.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_feedback.h"
#include "fuzz_generator_basics.h"

namespace fuzz::rgba {

class Generator : ProgramBuilder {
public:
  Generator(uint32_t seed, const GeneratorOptions &options) : ProgramBuilder(seed), options_(options) {}
  Program run();

private:
  // What the generator knows of a texture object's image and parameters.
  struct TextureInfo {
    bool hasImage = false;
    bool fullChain = false;     // every mipmap level defined
    bool mipmapFilter = false;  // the minification filter reads mipmaps
    // GL textures with no image, or a mipmap filter over a chain with a
    // level missing, as if texture mapping were disabled.
    bool complete() const { return hasImage && (!mipmapFilter || fullChain); }
    int width = 0, height = 0;
    bool decalDefined = true; // RGB or RGBA: GL defines DECAL for them only
    bool filtersDiffer = true; // the defaults: NEAREST_MIPMAP_LINEAR and LINEAR
    bool nearestOnly = false;  // both filters NEAREST (a border is never sampled)
    bool hasBorder = false;    // the image has border texels
    float scale = kTextureSpread;
  };
  // The same vertices from client arrays: glDrawArrays, glDrawElements
  // over the vertices stored in another order, or glArrayElement between
  // glBegin and glEnd.
  enum class ArrayPath { DrawArrays, DrawElements, ArrayElement };
  struct Arrays {
    std::vector<GLfloat> positions, colours, normals, tex;
    std::vector<GLuint> order; // where vertex i is stored
  };
  // A vertex of a flagged outline.
  struct FlaggedVertex {
    Vertex v;
    bool flag = true; // the edge from this vertex to the next is drawn
    int call = -1;    // glEdgeFlag(call) given just before it, -1 none
  };
  // One part of a feedback run: a primitive, a glRect, a glPassThrough
  // marker or a raster-position token.
  struct FeedbackPart {
    enum Kind { Primitive, Rectangle, Marker, Raster } kind = Primitive;
    GLenum mode = GL_POINTS;
    std::vector<Vertex> vs; // a rectangle: its two corners; a raster token: the position
    float marker = 0;
    GLenum rasterToken = GL_BITMAP_TOKEN;
    int bitmapCount = 1; // glBitmap calls, each moving the position by (move, move / 2)
    float move = 0;
  };
  // The grid of an evaluated mesh: the parameters i / segments, i from 0 to
  // segments, as the indexes -offset .. segments - offset of a grid of
  // `cells` steps of 1 / segments from offset / segments, so that a mesh
  // reaches beyond either end of its grid (or, half the time, the grid of
  // the whole range).
  struct PartGrid {
    int segments = 1, offset = 0, cells = 1;
    float start() const { return float(offset) / float(segments); }
    float end() const { return float(offset + cells) / float(segments); }
    int first() const { return -offset; }
    int last() const { return segments - offset; }
    std::string gridText() const { return std::to_string(cells) + ", " + num(start()) + ", " + num(end()); }
    std::string meshText1() const {
      return "; glMapGrid1f(" + gridText() + "); glEvalMesh1(GL_LINE, " + std::to_string(first()) + ", " +
             std::to_string(last()) + ")";
    }
    void mesh1(Player &p) const {
      p.gl.glMapGrid1f(cells, start(), end());
      p.gl.glEvalMesh1(GL_LINE, first(), last());
    }
    // A line strip through the same parameters one at a time: glEvalCoord1f
    // over the whole range, glEvalPoint1 over part of it.
    bool whole() const { return offset == 0 && cells == segments; }
    std::string pointsText1() const {
      if (whole())
        return "; glBegin(GL_LINE_STRIP); glEvalCoord1f(i / " + std::to_string(segments) + ") for i in 0.." +
               std::to_string(segments) + "; glEnd()";
      return "; glMapGrid1f(" + gridText() + "); glBegin(GL_LINE_STRIP); glEvalPoint1(i) for i in " +
             std::to_string(first()) + ".." + std::to_string(last()) + "; glEnd()";
    }
    void points1(Player &p) const {
      if (!whole()) p.gl.glMapGrid1f(cells, start(), end());
      p.gl.glBegin(GL_LINE_STRIP);
      for (int i = first(); i <= last(); ++i) {
        if (whole()) p.gl.glEvalCoord1f(float(i) / float(segments));
        else p.gl.glEvalPoint1(i);
      }
      p.gl.glEnd();
    }
    static std::string meshText2(const PartGrid &u, const PartGrid &v) {
      return "; glMapGrid2f(" + u.gridText() + ", " + v.gridText() + "); glEvalMesh2(GL_FILL, " +
             std::to_string(u.first()) + ", " + std::to_string(u.last()) + ", " + std::to_string(v.first()) + ", " +
             std::to_string(v.last()) + ")";
    }
    static void mesh2(Player &p, const PartGrid &u, const PartGrid &v) {
      p.gl.glMapGrid2f(u.cells, u.start(), u.end(), v.cells, v.start(), v.end());
      p.gl.glEvalMesh2(GL_FILL, u.first(), u.last(), v.first(), v.last());
    }
  };
  struct PackState {
    int rowLength = 0, skipPixels = 0, skipRows = 0, alignment = 1;
  };
  // The unpack modes for one image: row length, skips, alignment and (for
  // bitmaps) the bit order, set before it and back to the defaults after.
  struct UnpackState {
    int rowLength = 0, skipPixels = 0, skipRows = 0, alignment = 1;
    bool lsbFirst = false;
  };
  // The generator's record of the state an attribute pop brings back.
  struct Tracked {
    Matrix modelview;
    bool lighting, fog, on2D, on1D, envDecal, blend, smooth, logicOp, stencilIncr, stencilSteps, stencilInvert,
        colourExact, polygonLines, polygonPoints, lineStipple, polygonStipple, colourMaskFull;
    unsigned clipPlanes;
    Materials materials;
    bool mapColour, mapStencil, stencilGrows, colourTransferSet;
    std::map<GLuint, TextureInfo> objects2D, objects1D;
  };
  struct ReplayableList {
    std::string signature;
    int increments = 0;
  };

  void section(std::string name, bool essential = false) {
    // The body of a display list or of an attribute push stays in the
    // section that opened it.
    if (nesting_ > 0) return;
    ProgramBuilder::section(std::move(name), essential);
  }
  float stepOf(int steps) { return float(below(uint32_t(steps + 1))) / float(steps); }
  void freeColour(float *c) {
    for (int i = 0; i < 4; ++i) c[i] = uniform(0, 1);
  }
  // Colours in the buffer stay on the exact steps while only clears and
  // flat, unlit, untextured, unfogged, unblended steps reach it.
  bool exactDraw() const { return !lighting_ && !fog_ && !texturing() && !blend_; }
  // Texture objects by target: 2-D names 1 to 3, 1-D names 11 and 12, and
  // each target's default texture 0.
  TextureInfo &object(bool oneD, GLuint name) { return (oneD ? objects1D_ : objects2D_)[name]; }
  // The texture the draws use: 2-D before 1-D.
  TextureInfo effective() const {
    if (on2D_) return objects2D_.count(bound2D_) ? objects2D_.at(bound2D_) : TextureInfo{};
    if (on1D_) return objects1D_.count(bound1D_) ? objects1D_.at(bound1D_) : TextureInfo{};
    return TextureInfo{};
  }
  bool texturing() const { return on2D_ || on1D_; }
  float spanX() const { return frustum_ ? 1.2f : kWindowWidth / 2.0f; }
  float spanY() const { return frustum_ ? 1.2f : kWindowHeight / 2.0f; }
  float centreX() const { return frustum_ ? 0 : kWindowWidth / 2.0f; }
  float centreY() const { return frustum_ ? 0 : kWindowHeight / 2.0f; }
  float depthSpan() const { return frustum_ ? 1.0f : 0.95f; }
  Tracked tracked() const {
    return {modelview_, lighting_,    fog_,         on2D_,        on1D_,     envDecal_,  blend_,     smooth_,
            logicOp_,   stencilIncr_, stencilSteps_, stencilInvert_, colourExact_, polygonLines_, polygonPoints_,
            lineStipple_, polygonStipple_, colourMaskFull_, clipPlanes_,
            materials_, mapColour_,   mapStencil_,  stencilGrows_, colourTransferSet_, objects2D_, objects1D_};
  }

  // fuzz_generator.cpp
  void setUp();
  void clearValues(bool all);
  void projection();
  void modelview();
  void randomSection();
  void bodySection();

  // fuzz_generator_lists.cpp
  void listSection();
  GLuint pickReplayable();
  std::string drawSignature() const;
  void pushSection();
  void materialsAgain(const Materials &inside);
  void currentValuesAgain();
  void arrayDraw(Enum mode, const std::vector<Vertex> &vs, const VertexForm &form, bool keepDepth);
  void restore(const Tracked &t, bool matrix);

  // fuzz_generator_fragments.cpp
  void facesSection();
  void rasterSection();
  void clipSection();
  void clearSection();
  void scissor();
  void fragmentSection();

  // fuzz_generator_shading.cpp
  void lightingSection();
  void colourMaterial();
  void lightVector(GLenum light, const std::string &name, GLenum pname, const char *pnameText, float a, float b,
                   float c, float d);
  void fogSection();

  // fuzz_generator_textures.cpp
  void textureSection();
  void defineTexture(bool oneD, GLenum target, const std::string &targetName, bool mipmaps, bool nearestOnly,
                     TextureInfo *info);
  void subImage(bool oneD, GLenum target, const std::string &targetName, const TextureInfo &info);
  void textureGeneration();
  void textureMatrix();
  void textureGuards();

  // fuzz_generator_texture_runs.cpp
  void mipmappedLineSection();
  void listTextureSection();
  void copiedSubImage(bool oneD, GLenum target, const std::string &targetName, const TextureInfo &info);
  void texelsUnderTransfer(GLenum target, const std::string &targetName, int w, int h);

  // fuzz_generator_geometry.cpp
  void stepColour(float *c);
  static std::vector<Vertex> rectCorners(const Vertex &a, const Vertex &b);
  void position(Vertex *v);
  bool atOneEyeDepth(std::vector<Vertex> *vs);
  bool coversPixelsTwice(GLenum mode, size_t n) const;
  std::vector<Vertex> convexOutline(int count);
  std::vector<Vertex> rails(int pairs);
  bool outlineUnclipped(const std::vector<Vertex> &vs);
  bool stippleStartsBeforeCentres(std::vector<Vertex> *vs);
  void stopLineStipple();
  void stopPolygonStipple();
  void narrowLinesWhereEndsFade();
  void beforeDraw(bool exactColours);
  void attributes(std::vector<Vertex> &vs, VertexForm *form, bool affine);
  static std::string vertexText(const Vertex &v, const VertexForm &form);
  void afterDraw();
  void keepStencil();

  // fuzz_generator_primitives.cpp
  void drawSection();
  void rectSection();

  // fuzz_generator_edges.cpp
  void edgeSection();
  void flaggedRect(bool flag);
  static std::vector<FlaggedVertex> cutPolygon(const std::vector<FlaggedVertex> &in, const float plane[4],
                                               float nearest);
  void flaggedPolygons(bool before);
  void turningSection();

  // fuzz_generator_queries.cpp
  void querySection();
  static void answerIntegers(Player &p, const std::string &label, const double *asFloat, const GLint *asInt, int n,
                             bool colour, bool glRule);
  void integerQuerySection();
  void refusedCallSection();
  std::vector<std::pair<GLenum, std::vector<Vertex>>> insidePrimitives();
  static void drawInside(const GlTable &gl, const std::vector<std::pair<GLenum, std::vector<Vertex>>> &prims);
  static std::string insideText(const std::vector<std::pair<GLenum, std::vector<Vertex>>> &prims);
  void selectionSection();
  void invalidSection();

  // fuzz_generator_feedback.cpp
  FeedbackPart feedbackPrimitive();
  void startInsideView(FeedbackPart *part) const;
  bool deviceCoordinates(const Vertex &v, float *xn, float *yn, float *zn) const;
  bool wellInsideView(const Vertex &v) const;
  bool windowPositions(const std::vector<Vertex> &vs, std::vector<std::pair<float, float>> *at) const;
  bool pointsMayOverlap(const std::vector<Vertex> &vs) const;
  bool hasNarrowCorner(GLenum mode, const std::vector<Vertex> &vs) const;
  static void feedbackVertex(const GlTable &gl, const Vertex &v);
  static void drawFeedbackPart(const GlTable &gl, const FeedbackPart &part, bool rectAsPolygon);
  static std::string feedbackPartText(const FeedbackPart &part);
  static std::vector<float> referenceFeedback(const GlTable &gl, GLenum type, const std::vector<FeedbackPart> &parts);
  void feedbackSection();

  // fuzz_generator_evaluators.cpp
  void evaluatorSection();
  PartGrid partGrid(int segments);

  // fuzz_generator_pixels.cpp
  void readSection();
  static WindowPixels windowAsItIs(const GlTable &gl);
  void packState();
  void pixelSection();
  void zoom();

  // fuzz_generator_accumulation.cpp
  void accumSection();

  // fuzz_generator_offset.cpp
  void offsetSection();
  void offsetModes(bool fill, bool line, bool point);
  void offsetPair(int units);
  static void rectangle(Player &p, float x0, float y0, float x1, float y1);

  // fuzz_generator_transfer.cpp
  void transferSection();
  void transfer(Enum pname, float value);
  void pixelMap(Enum map, std::shared_ptr<std::vector<GLfloat>> values);
  void transferQueries();
  void copyTransferGuard();
  void colourMapGuard(bool sourceExact);
  static void identityTransfer(Player &p);
  static void transferStencil(Player &p, std::vector<GLubyte> *indices);
  void copyDepthOrStencil();
  static bool drawDepthTransferred(Player &p, int x, int y, int w, int h);

  // fuzz_generator_unpack.cpp
  UnpackState randomUnpack(int width);
  static size_t unpackedStride(const UnpackState &s, int width, int components, int size);
  static size_t unpackedBytes(const UnpackState &s, int width, int height, int components, int size);
  static std::string unpackText(const UnpackState &s);
  static void setUnpack(Player &p, const UnpackState &s);
  static void resetUnpack(Player &p);
  void unpackedImage();
  static bool drawColourMapped(Player &p, int w, int h, std::vector<GLfloat> rgba);
  static void textureMatrixAgain(Player &p);
  static std::vector<GLfloat> unpackedRgba(const GLubyte *bytes, bool floats, GLenum format, const UnpackState &s,
                                           int w, int h);

  GeneratorOptions options_;
  bool frustum_ = false;
  float eyeDistance_ = 3, near_ = 1, far_ = 3;
  // The projection's box: glOrtho's or glFrustum's left, right, bottom,
  // top and near.
  struct View {
    float l, r, b, t, n;
  } view_{0, kWindowWidth, 0, kWindowHeight, -1};
  Matrix modelview_ = Matrix::identity();
  std::map<GLuint, ReplayableList> replayable_;
  GLuint nextList_ = 1;
  int nesting_ = 0;
  bool compilingList_ = false; // inside a list section's bodies
  float generatedSteepness_ = 0; // texture units per object unit of the steepest generation plane enabled
  // Bumped whenever the state changes in ways the signature cannot see (a
  // projection, a pop).
  int generation_ = 0;
  bool on2D_ = false, on1D_ = false, envDecal_ = false;
  GLuint bound2D_ = 0, bound1D_ = 0;
  std::map<GLuint, TextureInfo> objects2D_, objects1D_;
  int pushes_ = 0;
  PackState pack_;
  // The colour write mask holds every channel.
  bool colourMaskFull_ = true;
  // The largest magnitude the accumulation buffer may hold.
  float accumBound_ = 0;
  // Texture coordinate generation was turned on (its planes keep the
  // texture spread of then).
  bool generatedCoordinates_ = false;
  // The smallest factor the accumulation buffer holds a colour of the
  // window by (0 after a clear: none held).
  float accumGain_ = 0;
  bool exact_ = true, lighting_ = false, fog_ = false, blend_ = false, smooth_ = true,
       logicOp_ = false, stencilIncr_ = false;
  // The current colour is one of the exact steps; the draw being made keeps
  // the colour buffer's colours on them.
  bool colourExact_ = true, drawExact_ = true;
  // Some face is drawn as lines or points (glPolygonMode); some face is
  // drawn as points; lines are stippled.
  bool polygonLines_ = false, polygonPoints_ = false, lineStipple_ = false;
  bool polygonStipple_ = false; // GL_POLYGON_STIPPLE is on
  bool wideLines_ = false; // a line width above 1 was ever set
  bool wideNow_ = false;   // the line width may be above 1
  unsigned clipPlanes_ = 0; // the user clip planes enabled, by bit
  Materials materials_;
  // Pixel transfer: the colour and stencil maps are on; the index shift or
  // offset raises stencil indices.
  bool mapColour_ = false, mapStencil_ = false, stencilGrows_ = false;
  // A colour scale, bias, index shift or offset or GL_MAP_COLOR may be set.
  bool colourTransferSet_ = false;
  int stencilIncrementsLeft_ = kStencilIncrements;
  // The stencil operations increment or decrement, or invert; the stencil
  // buffer may hold inverted values (since its last clear).
  bool stencilSteps_ = false, stencilInvert_ = false, stencilInverted_ = false;
};

} // namespace fuzz::rgba
