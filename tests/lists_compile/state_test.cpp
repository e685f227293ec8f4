// State calls as lists keep them: each compiled call gives one record of
// the class of its float form, with its values converted and copied now, and
// replays as the float entry point; arrays are read by parameter name and
// copied tightly; sizes that cannot be copied are recorded as errors; list
// calls run once in GL_COMPILE_AND_EXECUTE mode and nest to the limit; a
// record between glBegin and glEnd splits the primitive around it.
#include "compile_fixture.h"

#include "dlm_pixels.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using Bytes = std::vector<unsigned char>;
using recording_api::argumentBytes;

template <typename T> Bytes valueBytes(std::initializer_list<T> values) {
  Bytes out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

// One compiled call: the record class it becomes, the entry its record
// replays, the replayed arguments before the pointer (all of them when
// there is none) and the bytes behind the pointer.
struct StateCase {
  const char *what;
  std::function<void()> compile;
  int32_t op;
  int replayIndex;
  Bytes scalars;
  // Empty when the call takes no pointer. The test loop branches on this, so a case that passes an
  // array must list its bytes here.
  Bytes pointee;
};

class ListsState : public ListsCompile {
 protected:
  // Compiles the calls into list 1 in GL_COMPILE mode and checks that
  // nothing ran at once and nothing was raised.
  void compile(const std::function<void()> &calls, GLuint name = 1) {
    // Clears the recorder first, so that the emptiness check below speaks only of this compile.
    // Compiling a name a second time replaces the earlier list, which lets a test reuse list 1 in
    // a loop.
    recording_api::reset();
    glNewList(name, GL_COMPILE);
    calls();
    glEndList();
    EXPECT_EQ(error(), 0u);
    EXPECT_TRUE(recording_api::calls().empty());
  }
  // Replays list 1 and gives the calls it made.
  std::vector<recording_api::RecordedCall> replay(GLuint name = 1) {
    // Drops whatever was recorded before, then returns the calls by value, so the result stays
    // usable after a later reset. Pointers inside the recorded arguments still refer to the list's
    // own records, so the list must not be replaced while they are read.
    recording_api::reset();
    glCallList(name);
    return recording_api::calls();
  }
};

// Signed integer colours map by (2c + 1) / (2^32 - 1), so a colour component of 0 becomes about
// 2.33e-10 and not 0.0f.
const float kColourZero = float((0 * 2.0 + 1.0) * 2.3283064370807974e-10);

TEST_F(ListsState, CallsRecordTheirFloatFormAndReplayIt) {
  // The arrays are static so that lambdas without captures can name them. In maxima, INT_MAX gives
  // (2^32 - 1) / (2^32 - 1) = 1 and INT_MIN gives -(2^32 - 1) / (2^32 - 1) = -1.
  static const GLint zeros[4] = {0, 0, 0, 0}, maxima[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  static const GLint position[4] = {1, 2, 3, 1}, direction[3] = {-1, 0, 7}, plane[4] = {1, 2, 3, 4};
  static const GLint fogIndex[1] = {0x1FF}, exp2[1] = {GL_EXP2}, clamp[1] = {GL_CLAMP}, lighting[1] = {7};
  static const GLfloat cutoff[1] = {45.5f};
  // The 1e300 in equation would turn into infinity if it passed through a float, so the clip plane
  // case fails on any narrowing.
  static const GLdouble tenths[4] = {0.1, 0.2, 0.3, 1.0}, equation[4] = {0.1, -0.2, 0.3, 1e300};
  static const GLint rasterInts[2] = {5, 6};
  static const GLshort rasterShorts[2] = {-32768, 32767};
  GLdouble matrix[16] = {};
  // Multiples of 0.1 are mostly inexact in binary, so the float and double forms differ and the
  // rounding becomes visible.
  for (int i = 0; i < 16; ++i) matrix[i] = 0.1 * (i + 1);
  Bytes matrixFloats;
  for (double v : matrix) {
    // The expected bytes are built by the same double to float conversion, one element at a time
    // and in the array's own order, with no transposition.
    const float f = float(v);
    matrixFloats.insert(matrixFloats.end(), reinterpret_cast<const unsigned char *>(&f),
                        reinterpret_cast<const unsigned char *>(&f) + 4);
  }
  // The fog index case needs this mask: 0x1FF & 0xFF = 255, the value expected in the record. It
  // must be set before the cases compile, because the conversion happens at compile time.
  ctx->ocm.indexMax = 0xFF; // an 8-bit colour-index pixel format
  // What a double beyond the float range becomes when narrowed: -1e300 is expected as minus
  // infinity, not as a clamped finite value.
  const float inf = std::numeric_limits<float>::infinity();

  // Expected scalars are typed exactly, since argumentBytes compares sizes as well as values: a
  // GLushort pattern or a GLboolean mask must keep its width. (1 << 24) + 1 = 16777217 has no
  // float of its own and rounds to 16777216. In the parameter arrays, places the parameter name
  // does not read are expected as zero: a spot direction of -1, 0, 7 is recorded as -1, 0, 7, 0,
  // and an unknown name reads nothing, so a null pointer is allowed there.
  const StateCase cases[] = {
      // Scalars: int and double to float, doubles kept where the call has them.
      {"fog mode from int", [] { glFogi(GL_FOG_MODE, GL_EXP); }, DLM_OP_Fogf, OCM_IDX_glFogf,
       argumentBytes(GLenum(GL_FOG_MODE), 2048.0f), {}},
      {"24 bits survive", [] { glPixelTransferi(GL_INDEX_OFFSET, (1 << 24) + 1); }, DLM_OP_PixelTransferf,
       OCM_IDX_glPixelTransferf, argumentBytes(GLenum(GL_INDEX_OFFSET), 16777216.0f), {}},
      {"translate rounded", [] { glTranslated(0.1, 0.0, -2.5); }, DLM_OP_Translatef, OCM_IDX_glTranslatef,
       argumentBytes(float(0.1), 0.0f, -2.5f), {}},
      {"rotate rounded", [] { glRotated(90.1, 0.3, 0, 1); }, DLM_OP_Rotatef, OCM_IDX_glRotatef,
       argumentBytes(float(90.1), float(0.3), 0.0f, 1.0f), {}},
      {"grid keeps its counts", [] { glMapGrid2d(3, 0.1, 0.2, -4, 0.3, 0.4); }, DLM_OP_MapGrid2f,
       OCM_IDX_glMapGrid2f, argumentBytes(3, float(0.1), float(0.2), -4, float(0.3), float(0.4)), {}},
      {"double beyond float range", [] { glTexGend(GL_S, GL_TEXTURE_GEN_MODE, -1e300); }, DLM_OP_TexGenf,
       OCM_IDX_glTexGenf, argumentBytes(GLenum(GL_S), GLenum(GL_TEXTURE_GEN_MODE), -inf), {}},
      {"ortho keeps doubles", [] { glOrtho(0.1, 0.2, 0.3, 0.4, 0.5, 0.6); }, DLM_OP_Ortho, OCM_IDX_glOrtho,
       argumentBytes(0.1, 0.2, 0.3, 0.4, 0.5, 0.6), {}},
      {"frustum keeps doubles", [] { glFrustum(-0.1, 0.1, -0.2, 0.2, 0.3, 100.7); }, DLM_OP_Frustum,
       OCM_IDX_glFrustum, argumentBytes(-0.1, 0.1, -0.2, 0.2, 0.3, 100.7), {}},
      {"depth range keeps doubles", [] { glDepthRange(0.1, 0.7); }, DLM_OP_DepthRange, OCM_IDX_glDepthRange,
       argumentBytes(0.1, 0.7), {}},
      {"clear depth keeps a double", [] { glClearDepth(0.1); }, DLM_OP_ClearDepth, OCM_IDX_glClearDepth,
       argumentBytes(0.1), {}},
      {"mask bytes kept", [] { glColorMask(2, 0, 255, 1); }, DLM_OP_ColorMask, OCM_IDX_glColorMask,
       argumentBytes(GLboolean(2), GLboolean(0), GLboolean(255), GLboolean(1)), {}},
      {"pattern kept", [] { glLineStipple(3, 0xF0F1); }, DLM_OP_LineStipple, OCM_IDX_glLineStipple,
       argumentBytes(3, GLushort(0xF0F1)), {}},
      {"bad enum recorded", [] { glEnable(0x1234); }, DLM_OP_Enable, OCM_IDX_glEnable, argumentBytes(GLenum(0x1234)),
       {}},
      {"no arguments", [] { glPushMatrix(); }, DLM_OP_PushMatrix, OCM_IDX_glPushMatrix, {}, {}},
      // Arrays: values by parameter name, copied into the record.
      {"light colour from zeros", [] { glLightiv(GL_LIGHT0, GL_DIFFUSE, zeros); }, DLM_OP_Lightfv, OCM_IDX_glLightfv,
       argumentBytes(GLenum(GL_LIGHT0), GLenum(GL_DIFFUSE)),
       valueBytes({kColourZero, kColourZero, kColourZero, kColourZero})},
      {"light colour extremes", [] { glLightiv(GL_LIGHT1, GL_AMBIENT, maxima); }, DLM_OP_Lightfv, OCM_IDX_glLightfv,
       argumentBytes(GLenum(GL_LIGHT1), GLenum(GL_AMBIENT)), valueBytes({1.0f, 1.0f, -1.0f, -1.0f})},
      {"light position plain", [] { glLightiv(GL_LIGHT0, GL_POSITION, position); }, DLM_OP_Lightfv,
       OCM_IDX_glLightfv, argumentBytes(GLenum(GL_LIGHT0), GLenum(GL_POSITION)),
       valueBytes({1.0f, 2.0f, 3.0f, 1.0f})},
      {"spot direction reads three", [] { glLightiv(GL_LIGHT0, GL_SPOT_DIRECTION, direction); }, DLM_OP_Lightfv,
       OCM_IDX_glLightfv, argumentBytes(GLenum(GL_LIGHT0), GLenum(GL_SPOT_DIRECTION)),
       valueBytes({-1.0f, 0.0f, 7.0f, 0.0f})},
      {"spot cutoff reads one", [] { glLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, cutoff); }, DLM_OP_Lightfv,
       OCM_IDX_glLightfv, argumentBytes(GLenum(GL_LIGHT2), GLenum(GL_SPOT_CUTOFF)),
       valueBytes({45.5f, 0.0f, 0.0f, 0.0f})},
      {"fog index masked", [] { glFogiv(GL_FOG_INDEX, fogIndex); }, DLM_OP_Fogfv, OCM_IDX_glFogfv,
       argumentBytes(GLenum(GL_FOG_INDEX)), valueBytes({255.0f, 0.0f, 0.0f, 0.0f})},
      {"fog mode plain", [] { glFogiv(GL_FOG_MODE, exp2); }, DLM_OP_Fogfv, OCM_IDX_glFogfv,
       argumentBytes(GLenum(GL_FOG_MODE)), valueBytes({2049.0f, 0.0f, 0.0f, 0.0f})},
      {"unknown name reads nothing", [] { glFogfv(0x1234, nullptr); }, DLM_OP_Fogfv, OCM_IDX_glFogfv,
       argumentBytes(GLenum(0x1234)), valueBytes({0.0f, 0.0f, 0.0f, 0.0f})},
      {"plane coefficients plain", [] { glTexGeniv(GL_S, GL_OBJECT_PLANE, plane); }, DLM_OP_TexGenfv,
       OCM_IDX_glTexGenfv, argumentBytes(GLenum(GL_S), GLenum(GL_OBJECT_PLANE)),
       valueBytes({1.0f, 2.0f, 3.0f, 4.0f})},
      {"plane from doubles", [] { glTexGendv(GL_T, GL_EYE_PLANE, tenths); }, DLM_OP_TexGenfv, OCM_IDX_glTexGenfv,
       argumentBytes(GLenum(GL_T), GLenum(GL_EYE_PLANE)), valueBytes({float(0.1), float(0.2), float(0.3), 1.0f})},
      {"3-D wrap mode", [] { glTexParameteriv(0x806F, 0x8072, clamp); }, DLM_OP_TexParameterfv,
       OCM_IDX_glTexParameterfv, argumentBytes(GLenum(0x806F), GLenum(0x8072)),
       valueBytes({10496.0f, 0.0f, 0.0f, 0.0f})},
      {"texture lighting mode", [] { glTexEnviv(GL_TEXTURE_ENV, 0x8167, lighting); }, DLM_OP_TexEnvfv,
       OCM_IDX_glTexEnvfv, argumentBytes(GLenum(GL_TEXTURE_ENV), GLenum(0x8167)),
       valueBytes({7.0f, 0.0f, 0.0f, 0.0f})},
      {"matrix rounded", [&matrix] { glLoadMatrixd(matrix); }, DLM_OP_LoadMatrixf, OCM_IDX_glLoadMatrixf, {},
       matrixFloats},
      {"clip plane bit for bit", [] { glClipPlane(GL_CLIP_PLANE3, equation); }, DLM_OP_ClipPlane,
       OCM_IDX_glClipPlane, argumentBytes(GLenum(GL_CLIP_PLANE3)), argumentBytes(0.1, -0.2, 0.3, 1e300)},
      // Coordinates: exactly the call's own, as floats.
      {"raster shorts", [] { glRasterPos2s(-32768, 32767); }, DLM_OP_RasterPos2f, OCM_IDX_glRasterPos2f,
       argumentBytes(-32768.0f, 32767.0f), {}},
      {"raster short vector", [] { glRasterPos2sv(rasterShorts); }, DLM_OP_RasterPos2f, OCM_IDX_glRasterPos2f,
       argumentBytes(-32768.0f, 32767.0f), {}},
      {"raster int rounded", [] { glRasterPos3i(16777217, 0, -3); }, DLM_OP_RasterPos3f, OCM_IDX_glRasterPos3f,
       argumentBytes(16777216.0f, 0.0f, -3.0f), {}},
      {"raster ints not normalised", [] { glRasterPos2iv(rasterInts); }, DLM_OP_RasterPos2f,
       OCM_IDX_glRasterPos2f, argumentBytes(5.0f, 6.0f), {}},
      {"raster doubles", [] { glRasterPos4dv(tenths); }, DLM_OP_RasterPos4f, OCM_IDX_glRasterPos4f,
       argumentBytes(float(0.1), float(0.2), float(0.3), 1.0f), {}},
      {"two coordinates stay two", [] { glRasterPos2f(3, 4); }, DLM_OP_RasterPos2f, OCM_IDX_glRasterPos2f,
       argumentBytes(3.0f, 4.0f), {}},
      {"eval coordinate", [] { glEvalCoord1d(0.1); }, DLM_OP_EvalCoord1f, OCM_IDX_glEvalCoord1f,
       argumentBytes(float(0.1)), {}},
      {"eval coordinates vector", [] { glEvalCoord2dv(tenths); }, DLM_OP_EvalCoord2f, OCM_IDX_glEvalCoord2f,
       argumentBytes(float(0.1), float(0.2)), {}},
  };
  // Each case gets a list of its own, so the lists of earlier cases stay in place while later ones
  // compile.
  GLuint name = 1;
  for (const StateCase &c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.compile, name);
    const auto list = records(name);
    // An assertion rather than an expectation, because list[0] is used right after it. A failure
    // here ends the whole test, later cases included.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->op, c.op);
    const auto calls = replay(name);
    ++name;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, c.replayIndex);
    const Bytes &args = calls[0].args;
    // Without a pointer the scalars are the complete argument bytes, so the whole vector is
    // compared and the pointer checks below are skipped.
    if (c.pointee.empty()) {
      EXPECT_EQ(args, c.scalars);
      continue;
    }
    // The pointer is the last argument and points into the record.
    ASSERT_EQ(args.size(), c.scalars.size() + sizeof(void *));
    // The bytes in front of the pointer must equal the scalars. The size check above guarantees
    // that this range and the pointer after it exist.
    EXPECT_EQ(Bytes(args.begin(), args.begin() + ptrdiff_t(c.scalars.size())), c.scalars);
    const unsigned char *pointer;
    // The argument bytes carry no alignment promise for a pointer, so it is copied out instead of
    // being read through a cast.
    std::memcpy(&pointer, args.data() + c.scalars.size(), sizeof pointer);
    EXPECT_GT(pointer, reinterpret_cast<const unsigned char *>(list[0]));
    // Reads through the replayed pointer after the call has returned, which works because the list
    // still owns the data behind it.
    EXPECT_EQ(Bytes(pointer, pointer + c.pointee.size()), c.pointee);
  }
}

// Control points, pixel maps and priorities are copied next to the record;
// the records' strides describe the tight copy.
TEST_F(ListsState, ArraysAreCopiedTightlyAndConverted) {
  GLdouble points1[16];
  // Every element has a different value, so one copied from the wrong place shows up. The 0.1
  // makes the rounding to float visible as well.
  for (int i = 0; i < 16; ++i) points1[i] = i + 0.1;
  // The map below reaches element 10 * 1 + 4 * 2 + 1 = 19 at most; the rest of the array lies
  // outside the control points.
  GLfloat points2[30];
  for (int i = 0; i < 30; ++i) points2[i] = float(i);
  // The same 65535 is used twice on purpose: a map to a colour component normalises it to 1.0,
  // while a map from index to index keeps it as 65535.0.
  const GLushort colours[2] = {0, 65535}, indexes[2] = {5, 65535};
  const GLuint full[1] = {4294967295u};
  const GLuint textures[2] = {1, 2};
  // The 2.0 lies outside the range 0 to 1 and is expected in the record unchanged, so compiling
  // does not clamp priorities.
  const GLclampf priorities[2] = {0.5f, 2.0f};
  compile([&] {
    glMap1d(GL_MAP1_VERTEX_3, 0.1, 1.0, 4, 4, points1);
    glMap2f(GL_MAP2_TEXTURE_COORD_2, 0, 1, 10, 2, 0, 1, 4, 3, points2);
    glPixelMapusv(GL_PIXEL_MAP_I_TO_R, 2, colours);
    glPixelMapusv(GL_PIXEL_MAP_I_TO_I, 2, indexes);
    glPixelMapuiv(GL_PIXEL_MAP_R_TO_R, 1, full);
    glPrioritizeTextures(2, textures, priorities);
  });
  // The application's arrays may change afterwards.
  std::fill(std::begin(points1), std::end(points1), -1.0);
  // From here on a record that still pointed at the caller's memory would show -1 instead of the
  // original points.
  std::fill(std::begin(points2), std::end(points2), -1.0f);
  const auto list = records(1);
  ASSERT_EQ(list.size(), 6u);

  // The op is asserted before the downcast, since static_cast does not check that the record
  // really is of that class.
  ASSERT_EQ(list[0]->op, DLM_OP_Map1f);
  const auto *map1 = static_cast<Map1fCommand *>(list[0]);
  EXPECT_EQ(map1->u1, float(0.1));
  // The caller's stride was 4, but a vertex has three components and the copy leaves out the
  // unused fourth, so the record says 3.
  EXPECT_EQ(map1->stride, 3);
  EXPECT_EQ(map1->order, 4);
  // The source is indexed by its old stride and the copy by the new one. For i = 2, c = 1 the
  // copy's element 7 holds source element 9, which is 9.1 as a float.
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(map1->points[i * 3 + c], float(4 * i + c + 0.1));

  ASSERT_EQ(list[1]->op, DLM_OP_Map2f);
  const auto *map2 = static_cast<Map2fCommand *>(list[1]);
  // Tight strides follow from the layout: two components per point give a v stride of 2, and three
  // points per row give a u stride of 3 * 2 = 6, in place of the caller's 4 and 10.
  EXPECT_EQ(map2->ustride, 6);
  EXPECT_EQ(map2->vstride, 2);
  EXPECT_EQ(map2->uorder, 2);
  EXPECT_EQ(map2->vorder, 3);
  // The v index runs fastest. For i = 1, j = 2, c = 1 the copy's element (3 + 2) * 2 + 1 = 11
  // holds source element 10 + 8 + 1 = 19.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 2; ++c) EXPECT_EQ(map2->points[(i * 3 + j) * 2 + c], float(10 * i + 4 * j + c));

  auto pixelMap = [&](size_t at) { return static_cast<PixelMapfvCommand *>(list[at]); };
  EXPECT_EQ(std::vector<float>(pixelMap(2)->values, pixelMap(2)->values + 2), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(std::vector<float>(pixelMap(3)->values, pixelMap(3)->values + 2),
            (std::vector<float>{5.0f, 65535.0f}));
  // An unsigned int map scales by the full 32-bit range, so 4294967295 becomes exactly 1.0.
  EXPECT_EQ(pixelMap(4)->values[0], 1.0f);

  const auto *priority = static_cast<PrioritizeTexturesCommand *>(list[5]);
  EXPECT_EQ(std::vector<GLuint>(priority->textures, priority->textures + 2), (std::vector<GLuint>{1, 2}));
  EXPECT_EQ(std::vector<float>(priority->priorities, priority->priorities + 2),
            (std::vector<float>{0.5f, 2.0f}));

  // Replay: the float forms with the copies.
  const auto calls = replay();
  std::vector<int> indexes2;
  for (const auto &call : calls) indexes2.push_back(call.index);
  EXPECT_EQ(indexes2, (std::vector<int>{OCM_IDX_glMap1f, OCM_IDX_glMap2f, OCM_IDX_glPixelMapfv,
                                        OCM_IDX_glPixelMapfv, OCM_IDX_glPixelMapfv, OCM_IDX_glPrioritizeTextures}));
  // Compares the pointer itself, not only the data behind it: replay hands over the record's own
  // copy, together with the stride of 3 that describes it.
  EXPECT_EQ(calls[0].args, argumentBytes(GLenum(GL_MAP1_VERTEX_3), float(0.1), 1.0f, 3, 4, map1->points));
}

// Sizes that give no usable copy are the entry point's error, recorded in
// place of the call; the caller's array is not read (null here).
TEST_F(ListsState, UncopyableSizesRecordTheEntryPointsError) {
  // Every array is null, so the check has to come before any read. The stride cases compare
  // against the component count: GL_MAP1_VERTEX_4 needs 4 and gets 3, and the normal map has an
  // ample u stride of 9 but a v stride of 2 where 3 is needed.
  struct Case {
    const char *what;
    std::function<void()> compile;
    GLenum error;
  } cases[] = {
      {"order above 30", [] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 31, nullptr); }, GL_INVALID_VALUE},
      {"negative order", [] { glMap1d(GL_MAP1_VERTEX_3, 0, 1, 3, -1, nullptr); }, GL_INVALID_VALUE},
      {"unknown target", [] { glMap1f(GL_MAP2_VERTEX_3 + 0x10, 0, 1, 3, 2, nullptr); }, GL_INVALID_ENUM},
      {"stride below the components", [] { glMap1f(GL_MAP1_VERTEX_4, 0, 1, 3, 2, nullptr); }, GL_INVALID_VALUE},
      {"negative v order", [] { glMap2f(GL_MAP2_INDEX, 0, 1, 1, 2, 0, 1, 1, -5, nullptr); }, GL_INVALID_VALUE},
      {"v stride below", [] { glMap2d(GL_MAP2_NORMAL, 0, 1, 9, 2, 0, 1, 2, 3, nullptr); }, GL_INVALID_VALUE},
      {"map size above the limit", [] { glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 65537, nullptr); }, GL_INVALID_VALUE},
      {"negative map size", [] { glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, -2, nullptr); }, GL_INVALID_VALUE},
      {"unknown pixel map", [] { glPixelMapusv(0x0C7A, 4, nullptr); }, GL_INVALID_ENUM},
      {"negative priorities", [] { glPrioritizeTextures(-1, nullptr, nullptr); }, GL_INVALID_VALUE},
      {"negative list count", [] { glCallLists(-1, GL_INT, nullptr); }, GL_INVALID_VALUE},
      {"unknown list type", [] { glCallLists(2, 0x1234, nullptr); }, GL_INVALID_ENUM},
  };
  GLuint name = 1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The helper also checks that no error was raised while compiling, which shows that the error
    // waits for the list to run.
    compile(c.compile, name);
    const auto list = records(name);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(list[0]->op, DLM_OP_SetError);
    EXPECT_EQ(static_cast<SetErrorCommand *>(list[0])->code, c.error);
    // Running the list raises the recorded code, just as the direct call would have done. The name
    // advances here, after its last use in this round.
    glCallList(name++);
    EXPECT_EQ(error(), c.error);
  }
}

TEST_F(ListsState, CallListInCompileAndExecuteRunsOnceAndRecordsOneCommand) {
  // List 5 is built in plain GL_COMPILE mode, so its glEnable has not run yet when list 6 calls
  // it.
  compile([] { glEnable(GL_BLEND); }, 5);
  recording_api::reset();
  glNewList(6, GL_COMPILE_AND_EXECUTE);
  glCallList(5);
  // At once: list 5 ran, through the immediate entries.
  EXPECT_EQ(recordedIndexes(), (std::vector<int>{OCM_IDX_glEnable}));
  glDisable(GL_BLEND); // compiling goes on, and runs at once too
  glEndList();
  EXPECT_EQ(recordedIndexes(), (std::vector<int>{OCM_IDX_glEnable, OCM_IDX_glDisable}));
  const auto list = records(6);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[0]->op, DLM_OP_CallList);
  // The record keeps the number of the called list and not its contents, so list 6 has two records
  // even though list 5 ran while it was being compiled.
  EXPECT_EQ(static_cast<CallListCommand *>(list[0])->list, 5u);
  EXPECT_EQ(list[1]->op, DLM_OP_Disable);
  // Running list 5 while list 6 is open adds nothing to list 5 either.
  EXPECT_EQ(records(5).size(), 1u);
  std::vector<int> replayed;
  // On replay the nested call is followed into list 5, so its glEnable shows up ahead of the
  // glDisable recorded in list 6.
  for (const auto &call : replay(6)) replayed.push_back(call.index);
  EXPECT_EQ(replayed, (std::vector<int>{OCM_IDX_glEnable, OCM_IDX_glDisable}));
}

TEST_F(ListsState, CalledListsAreResolvedWhenTheListRuns) {
  // List 10 names list 5 before it exists, and lists by base and bytes.
  const GLubyte names[9] = {0, 0, 1, 0, 0, 2, 0, 0, 3};
  // Each GL_3_BYTES name is read with its high byte first, so {0, 0, 1} is 1 and the nine bytes
  // name lists 1, 2 and 3.
  compile([&] {
    glCallList(5);
    glCallLists(3, GL_3_BYTES, names);
  }, 10);
  const auto list = records(10);
  ASSERT_EQ(list.size(), 2u);
  const auto *many = static_cast<CallListsCommand *>(list[1]);
  // The caller's array must be copied, as it may be gone by the time the list runs. The bytes are
  // kept undecoded: three names of three bytes each make the 9 compared below.
  EXPECT_NE(many->lists, static_cast<const void *>(names));
  EXPECT_EQ(std::memcmp(many->lists, names, 9), 0);
  // These lists are compiled only after list 10 and each loads its own number as a name, so the
  // argument seen on replay tells which list ran.
  for (GLuint n = 1; n <= 5; ++n) compile([n] { glLoadName(n); }, n);
  for (GLuint n = 21; n <= 23; ++n) compile([n] { glLoadName(n); }, n);
  // Replays list 10 and gives the first argument of each call, which here is the number of the
  // list that made it.
  auto loaded = [&] {
    std::vector<GLuint> out;
    for (const auto &call : replay(10)) {
      GLuint value;
      std::memcpy(&value, call.args.data(), sizeof value);
      out.push_back(value);
    }
    return out;
  };
  EXPECT_EQ(loaded(), (std::vector<GLuint>{5, 1, 2, 3}));
  // The base is applied when the list runs, not when it was compiled: the offsets 1, 2, 3 now lead
  // to 21, 22, 23. The single glCallList(5) does not use the base and still reaches list 5.
  ctx->ogl.listBase = 20;
  EXPECT_EQ(loaded(), (std::vector<GLuint>{5, 21, 22, 23}));
}

TEST_F(ListsState, CompiledListCallsNestToTheLimit) {
  // Longer than the nesting limit of 64, so the chain is cut by the limit and not by running out
  // of lists.
  constexpr GLuint kChain = 70;
  for (GLuint n = 1; n <= kChain; ++n)
    compile([n] {
      // The name is loaded before the next list is called, so the calls appear in order of depth
      // and the last one gives the deepest level reached.
      glLoadName(n);
      glCallList(n + 1);
    }, n);
  const auto calls = replay(1);
  ASSERT_EQ(calls.size(), 64u);
  GLuint last;
  std::memcpy(&last, calls.back().args.data(), sizeof last);
  EXPECT_EQ(last, 64u);
  // The depth has to return to zero even after the limit was hit, or later list calls would start
  // part of the way down.
  EXPECT_EQ(ctx->ogl.callDepth, decltype(ctx->ogl.callDepth)(0));
}

// Between glBegin and glEnd a state record closes the vertices before it
// into their own packed record; those after it follow it.
TEST_F(ListsState, ARecordBetweenVerticesSplitsThePrimitiveAroundIt) {
  static const GLfloat position[4] = {1, 2, 3, 0};
  struct Case {
    const char *what;
    std::function<void()> between;
    int replayIndex;
  } cases[] = {
      {"evaluator coordinate", [] { glEvalCoord1f(0.5f); }, OCM_IDX_glEvalCoord1f},
      {"light", [] { glLightfv(GL_LIGHT0, GL_POSITION, position); }, OCM_IDX_glLightfv},
      {"raster position", [] { glRasterPos2i(1, 1); }, OCM_IDX_glRasterPos2f},
      {"evaluator point", [] { glEvalPoint1(5); }, OCM_IDX_glEvalPoint1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Recompiles list 1 for each case, replacing the one before. The state call sits between two
    // vertices of one primitive.
    compile([&] {
      glBegin(GL_POINTS);
      glVertex3f(1, 2, 3);
      c.between();
      glVertex3f(4, 5, 6);
      glEnd();
    });
    const auto list = records(1);
    // One packed record, the state record and a second packed record, in the order of the calls.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->op, DLM_OP_PackedPrimitive);
    EXPECT_EQ(list[2]->op, DLM_OP_PackedPrimitive);
    const auto packed = packedRecords(1);
    ASSERT_EQ(packed.size(), 2u);
    // A vertex ends with its position, so the last word is the z of the last vertex: 3 before the
    // state call and 6 after it. This shows that each vertex landed on its own side.
    EXPECT_EQ(packed[0].words.back(), bits(3.0f));
    EXPECT_EQ(packed[1].words.back(), bits(6.0f));
    std::vector<int> replayed;
    for (const auto &call : replay()) replayed.push_back(call.index);
    // The split must not show as two primitives: glBegin comes once, ahead of the first part, and
    // glEnd once, after the second.
    EXPECT_EQ(replayed, (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices, c.replayIndex,
                                          OCM_IDX_packedVertices, OCM_IDX_glEnd}));
  }
}

TEST_F(ListsState, CompileAndExecuteRunsTheCallAsReceivedAndStillRecords) {
  recording_api::reset();
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glPixelTransferi(GL_INDEX_OFFSET, (1 << 24) + 1);
  // The temporary array lives only until the end of this statement, so the record cannot keep its
  // address.
  glFogiv(GL_FOG_MODE, std::array<GLint, 1>{GL_EXP}.data());
  glEndList();
  // Has to be read before replay() below, which resets the recorder.
  const auto &now = recording_api::calls();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].index, OCM_IDX_glPixelTransferi);
  // The immediate call gets the integer 16777217 exactly; only the record holds the float
  // 16777216, as checked at the end of the test.
  EXPECT_EQ(now[0].args, argumentBytes(GLenum(GL_INDEX_OFFSET), (1 << 24) + 1));
  EXPECT_EQ(now[1].index, OCM_IDX_glFogiv);
  ASSERT_EQ(records(1).size(), 2u);
  const auto calls = replay();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, argumentBytes(GLenum(GL_INDEX_OFFSET), 16777216.0f));
}

// The stipple is unpacked at compile time through the unpack modes of then:
// least significant bit first and rows 8 bytes apart become 4-byte rows,
// most significant bit first; replay passes exactly those bytes.
TEST_F(ListsState, PolygonStippleIsUnpackedWhenCompiled) {
  GLubyte pattern[32 * 8];
  // Multiplying by the odd number 7 modulo 256 gives each of the 256 bytes a different value, so a
  // wrong row or column cannot pass unnoticed.
  for (int i = 0; i < 32 * 8; ++i) pattern[i] = GLubyte(i * 7 + 1);
  OglPixelStoreModes &unpack = ctx->ogl.pixelStore.unpack;
  unpack.lsbFirst = 1;
  unpack.alignment = 8;
  unpack.rowLength = 40; // 5 bytes of bits, rows aligned to 8
  compile([&] { glPolygonStipple(pattern); });
  // Goes back to plain modes with an alignment of 4 before replay, so unpacking a second time, or
  // only when the list runs, would give different bytes.
  unpack = {0, 0, 0, 0, 0, 4, 0, 0};
  const auto list = records(1);
  ASSERT_EQ(list.size(), 1u);
  const auto *stipple = static_cast<PolygonStippleCommand *>(list[0]);
  // Row 0 starts with pattern byte 1, whose lowest bit moves to the top and gives 0x80; the next
  // byte, 8, becomes 0x10. Only the first four of each 8 source bytes belong to the 32-pixel row.
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b) {
      GLubyte reversed = 0;
      for (int k = 0; k < 8; ++k)
        if (pattern[row * 8 + b] & (1 << k)) reversed |= GLubyte(0x80 >> k);
      ASSERT_EQ(stipple->mask[row * 4 + b], reversed) << row << " " << b;
    }
  const auto calls = replay();
  ASSERT_EQ(calls.size(), 1u);
  // The recorded argument is the address of the mask in the record, so equality means that replay
  // passes the unpacked copy itself.
  EXPECT_EQ(calls[0].args, argumentBytes(static_cast<const GLubyte *>(stipple->mask)));
}

// The pixel helpers on their own.
TEST_F(ListsState, UnpackedImagesFollowTheUnpackModes) {
  OglPixelStoreModes &unpack = ctx->ogl.pixelStore.unpack;
  {
    SCOPED_TRACE("bitmap: LSB first, 3 pixels skipped, rows of 4 bytes");
    unpack = {0, 1, 0, 0, 3, 4, 0, 0};
    const GLubyte source[8] = {0xF8, 0x1F, 0, 0, 0x08, 0x10, 0, 0};
    GLubyte out[4];
    // Ten one-bit pixels take 2 bytes in each tightly packed row, so two rows need 4 bytes
    // whatever the source padding is.
    ASSERT_EQ(vtDlm_imageSize(10, 2, 1, GL_COLOR_INDEX, GL_BITMAP), 4);
    vtDlm_unpackImage(10, 2, 1, GL_COLOR_INDEX, GL_BITMAP, source, out);
    // Source bits 3..12 of each row (LSB first): row 0 all ones, row 1 bits
    // 3 and 12.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xFF, 0xC0, 0x80, 0x40}));
  }
  {
    SCOPED_TRACE("RGB bytes, rows aligned to 4");
    unpack = {0, 0, 0, 0, 0, 4, 0, 0};
    // A row of two RGB pixels is 6 bytes, padded to 8 by the alignment. The 99s are that padding
    // and must not reach the output.
    const GLubyte source[16] = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};
    GLubyte out[12];
    ASSERT_EQ(vtDlm_imageSize(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE), 12);
    vtDlm_unpackImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE, source, out);
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  }
  {
    SCOPED_TRACE("swapped shorts; skip images only for volumes");
    // The first value turns byte swapping on and the seventh skips one image.
    unpack = {1, 0, 0, 0, 0, 1, 1, 0};
    const GLushort source[4] = {0x0102, 0x0304, 0x0506, 0x0708};
    GLushort out[2];
    // Without the last argument the image is not a volume, so the skipped image is ignored and
    // reading starts at source[0].
    vtDlm_unpackImage(2, 1, 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, source, out);
    EXPECT_EQ(out[0], 0x0201);
    EXPECT_EQ(out[1], 0x0403);
    // As a volume, one image of two shorts is skipped, so the first value read is 0x0506, swapped
    // to 0x0605.
    vtDlm_unpackImage(2, 1, 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, source, out, true);
    EXPECT_EQ(out[0], 0x0605);
  }
  {
    SCOPED_TRACE("3-D image height");
    unpack = {0, 0, 0, 0, 0, 1, 0, 5};
    // Each row has 4 * 4 = 16 bytes and each source image 5 rows, of which only 2 are copied. The
    // total of 240 stays below 256, so every byte is different.
    GLubyte source[3 * 5 * 16];
    for (size_t i = 0; i < sizeof source; ++i) source[i] = GLubyte(i);
    GLubyte out[96];
    ASSERT_EQ(vtDlm_imageSize(4, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE), 96);
    vtDlm_unpackImage(4, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE, source, out, true);
    // Source images start 5 * 16 = 80 bytes apart, while the tight copies of 2 * 16 = 32 bytes
    // follow one another directly.
    for (int image = 0; image < 3; ++image)
      for (int i = 0; i < 32; ++i) ASSERT_EQ(out[image * 32 + i], source[image * 80 + i]);
  }
}

} // namespace

namespace {

// Texture images wait in the pending chain; the calls that depend on them
// (texture parameters, pixel transfer and zoom, binds and copies, pixel
// maps, list calls) settle them first, other state calls do not.
TEST_F(ListsState, TextureStateCallsSettlePendingImagesFirst) {
  static const GLubyte pixels[16] = {};
  // Gives the ops of a list in record order, which is what shows whether an image was settled
  // before or after a state call.
  auto ops = [&](GLuint name) {
    std::vector<int32_t> out;
    for (Command *record : records(name)) out.push_back(record->op);
    return out;
  };
  compile([] {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  });
  // The parameter call comes second in the list as well, so the waiting image had to be written
  // out ahead of it.
  EXPECT_EQ(ops(1), (std::vector<int32_t>{DLM_OP_RealTexImage2D, DLM_OP_TexParameterf}));
  compile([] {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glEnable(GL_TEXTURE_2D);
  }, 2);
  // The order is the reverse of the calls: glEnable does not touch the waiting image, which is
  // written only when the list ends.
  EXPECT_EQ(ops(2), (std::vector<int32_t>{DLM_OP_Enable, DLM_OP_RealTexImage2D}));
  compile([] {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glCallList(1);
  }, 3);
  // The called list may use or change textures, so the image has to stand before the call.
  EXPECT_EQ(ops(3), (std::vector<int32_t>{DLM_OP_RealTexImage2D, DLM_OP_CallList}));
}

} // namespace
