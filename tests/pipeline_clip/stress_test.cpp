// A seeded run of random non-convex polygons, zig-zag strips and loops
// against six user planes and the view volume, compared with a plain
// array clipper written here; and the same cuts with the scratch pool full
// and the allocator failing at every step.
#include "clip_fixture.h"
#include "doubles/icd/test_heap.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

// One vertex as the reference clipper keeps it.
struct RefVertex {
  float c[4];
  float color[4];
  float fog;
  uint32_t flag;
};

bool startOrBefore(float t) {
  int32_t bits;
  std::memcpy(&bits, &t, 4);
  return bits <= 0;
}
bool endOrPast(float t) {
  int32_t bits;
  std::memcpy(&bits, &t, 4);
  return bits >= 0x3F800000;
}
bool isZero(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (bits & 0x7FFFFFFF) == 0;
}

// The array clipper: Sutherland-Hodgman over the planes in the pipeline's
// order, with the crossing formulas of the pipeline's edge functions.
struct Reference {
  bool homogeneous;
  const float (*planes)[4];
  uint32_t enabled;

  float userDistance(const float *p, const float *c, bool useW) const {
    return p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] * (useW ? c[3] : 1.0f);
  }
  uint32_t viewCodes(const float *c) const {
    const float w = homogeneous ? c[3] : 1.0f;
    uint32_t code = 0;
    if (c[0] < -w) code |= 0x1;
    if (c[0] > w) code |= 0x2;
    if (c[1] < -w) code |= 0x4;
    if (c[1] > w) code |= 0x8;
    if (c[2] < -w) code |= 0x10;
    if (c[2] > w) code |= 0x20;
    if (homogeneous && !(c[3] > PCM_MIN_CLIP_W)) code |= PCM_CLIP_W_BOUND;
    return code;
  }
  uint32_t userCodes(const float *c) const {
    uint32_t code = 0;
    for (uint32_t i = 0; i < 6; ++i)
      if ((enabled & (1u << i)) && userDistance(planes[i], c, homogeneous) < 0.0f) code |= 0x40u << i;
    return code;
  }
  bool outside(const RefVertex &v, uint32_t bit) const {
    return (bit >= 0x40 && bit < 0x1000 ? userCodes(v.c) : viewCodes(v.c)) & bit;
  }
  float crossing(const RefVertex &a, const RefVertex &b, uint32_t bit) const {
    if (bit >= 0x40 && bit < 0x1000) {
      const float *p = planes[__builtin_ctz(bit) - 6];
      const float d0 = p[0] * a.c[0] + p[1] * a.c[1] + p[2] * a.c[2] + p[3] * a.c[3];
      const float den = p[0] * (b.c[0] - a.c[0]) + p[1] * (b.c[1] - a.c[1]) + p[2] * (b.c[2] - a.c[2]) +
                        p[3] * (b.c[3] - a.c[3]);
      return isZero(den) ? 0.0f : -d0 / den;
    }
    if (bit == PCM_CLIP_W_BOUND) {
      const float den = b.c[3] - a.c[3];
      return isZero(den) ? 0.0f : (2.0f * PCM_MIN_CLIP_W - a.c[3]) / den;
    }
    const int axis = bit & 0x3 ? 0 : bit & 0xC ? 1 : 2;
    const bool lower = bit & 0x15;
    const float c0 = a.c[axis], c1 = b.c[axis], w0 = a.c[3], w1 = b.c[3];
    if (!homogeneous) return ((lower ? -1.0f : 1.0f) - c0) / (c1 - c0);
    const float den = lower ? (w1 - w0) + (c1 - c0) : (w1 - w0) - (c1 - c0);
    return isZero(den) ? 0.0f : (lower ? -c0 - w0 : c0 - w0) / den;
  }
  RefVertex cross(const RefVertex &a, const RefVertex &b, uint32_t bit) const {
    const float t = crossing(a, b, bit);
    if (startOrBefore(t)) return a;
    if (endOrPast(t)) return b;
    RefVertex out{};
    for (int i = 0; i < 4; ++i) {
      out.color[i] = (b.color[i] - a.color[i]) * t + a.color[i];
      out.c[i] = (b.c[i] - a.c[i]) * t + a.c[i];
    }
    out.fog = (b.fog - a.fog) * t + a.fog;
    if (!homogeneous && bit >= 0x40 && bit < 0x1000) out.c[3] = 1.0f;
    return out;
  }
  // One plane over a closed (loop, polygon) or open (strip) list.
  std::vector<RefVertex> pass(const std::vector<RefVertex> &in, uint32_t bit, bool closed, bool loop) const {
    std::vector<RefVertex> out;
    const size_t m = in.size();
    for (size_t i = 0; i < m; ++i) {
      const RefVertex &prev = in[i];
      const bool prevOut = outside(prev, bit);
      if (!prevOut) out.push_back(prev);
      if (!closed && i + 1 == m) break;
      const RefVertex &cur = in[(i + 1) % m];
      const bool curOut = outside(cur, bit);
      if (prevOut == curOut) continue;
      RefVertex x = cross(prev, cur, bit);
      x.flag = prevOut ? prev.flag : (closed && !loop ? 1u : 0u);
      out.push_back(x);
    }
    return out;
  }
};

class ClipStressTest : public ClipTest {
 protected:
  std::mt19937 random{20261214};
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  uint32_t pick(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(random); }

  // Six planes in random directions, or (tangent) nearly tangent to the
  // unit circle of the xy plane at roughly even angles.
  void randomPlanes(bool tangent = false) {
    ogl().geometryDerived.enabledClipPlanes = 0;
    for (uint32_t i = 0; i < 6; ++i) {
      if (tangent) {
        const float a = 0.5236f + 1.0472f * float(i) + uniform(-0.1f, 0.1f);
        userPlane(i, {-std::cos(a), -std::sin(a), 0, uniform(0.97f, 1.03f)});
      } else {
        userPlane(i, {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(0.4f, 1.6f)});
      }
    }
  }

  // A triangle around the unit circle, tilted in z so the near and far
  // planes cut it too: each of a dozen planes may take a corner off it.
  std::vector<Vec4> wideTriangle() {
    std::vector<Vec4> out;
    const float spin = uniform(0, 6.28f);
    for (uint32_t i = 0; i < 3; ++i) {
      const float a = spin + 2.0944f * float(i), r = uniform(1.9f, 2.1f);
      const float x = r * std::cos(a), y = r * std::sin(a);
      out.push_back({x, y, 0.7071f * (x + y), 1});
    }
    return out;
  }

  // Vertices of one shape: a star-like non-convex polygon, or a zig-zag that
  // swings across the volume.
  std::vector<Vec4> randomShape(uint32_t n, bool zigzag, bool homogeneous) {
    std::vector<Vec4> out;
    const float spin = uniform(0, 6.28f);
    for (uint32_t i = 0; i < n; ++i) {
      float r = zigzag ? (i & 1 ? 3.0f : -3.0f) * uniform(0.6f, 1.2f) : uniform(0.2f, 3.0f);
      const float a = spin + (zigzag ? 0.3f * float(i) / float(n) : 6.28f * float(i) / float(n));
      float w = homogeneous ? uniform(0.5f, 2.0f) : 1.0f;
      if (homogeneous && pick(0, 9) == 0) w = uniform(-1.0f, 0.05f); // behind the eye or nearly at w = 0
      out.push_back({r * std::cos(a), r * std::sin(a) + (zigzag ? uniform(-0.5f, 0.5f) : 0.0f), uniform(-2.5f, 2.5f), w});
    }
    return out;
  }
};

TEST_F(ClipStressTest, RandomShapesMatchTheArrayClipper) {
  uint32_t cut = 0, overflowed = 0, grown = 0;
  for (uint32_t round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const bool wide = round % 5 == 0; // with round % 3 == 0, a polygon
    randomPlanes(wide);
    const bool homogeneous = round % 4 != 0;
    pcm().matrixFlags = homogeneous ? PCM_MF_CLIP_PROJECTIVE : 0;
    const uint32_t kind = round % 3; // polygon, strip, loop
    const uint32_t modes[] = {GL_POLYGON, GL_LINE_STRIP, GL_LINE_LOOP};
    const uint32_t n = wide ? 3 : pick(3, 40);
    const std::vector<Vec4> in = wide ? wideTriangle() : randomShape(n, kind != 0 && pick(0, 1), homogeneous);
    place(in, homogeneous);
    std::vector<RefVertex> ref;
    for (uint32_t i = 0; i < n; ++i) {
      PcmVertex &v = vertex(i);
      for (int k = 0; k < 4; ++k) v.color[k] = uniform(0, 1);
      v.fogInterpolant = uniform(0, 1);
      v.edgeFlag = pick(0, 1);
      RefVertex r{};
      std::memcpy(r.c, v.clipCoord, sizeof r.c);
      std::memcpy(r.color, v.color, sizeof r.color);
      r.fog = v.fogInterpolant;
      r.flag = kind == 0 ? v.edgeFlag : 1; // strips and loops start from fresh flags
      ref.push_back(r);
    }
    assemble(modes[kind], n);
    // Polygons carry their own edge flags; strips and loops do not.
    pcm().vertexContentMask =
        VDF_RGBA_PER_VERTEX | VDF_FOG_FACTOR_PER_VERTEX | (kind == 0 ? VDF_EDGE_FLAG_PER_VERTEX : 0);

    const Reference reference{homogeneous, ogl().geometryDerived.clipSpacePlanes, 0x3F};
    uint32_t userAny = 0, userAll = ~0u, viewAny = 0, viewAll = ~0u;
    for (const RefVertex &r : ref) {
      userAny |= reference.userCodes(r.c), userAll &= reference.userCodes(r.c);
      viewAny |= reference.viewCodes(r.c), viewAll &= reference.viewCodes(r.c);
    }
    const int32_t result = clip(homogeneous ? &vtPcm_clipUserProjective : &vtPcm_clipUserAffine, 0, 1);
    if (userAny == 0 && viewAny == 0) {
      EXPECT_EQ(result, 1);
      continue;
    }
    if (userAll != 0 || viewAll != 0) {
      EXPECT_EQ(result, -1);
      continue;
    }
    ++cut;
    std::vector<RefVertex> expected = ref;
    const bool closed = kind != 1, loop = kind == 2;
    for (uint32_t bit = 0x40; bit < 0x1000 && !expected.empty(); bit <<= 1)
      if (userAny & bit) expected = reference.pass(expected, bit, closed, loop);
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x20u, PCM_CLIP_W_BOUND})
      if ((viewAny & bit) && !expected.empty()) expected = reference.pass(expected, bit, closed, loop);

    ASSERT_EQ(result, expected.empty() ? -1 : 0);
    ASSERT_EQ(header().numVertices, expected.size());
    EXPECT_EQ(header().mode, modes[kind]);
    if (header().numVertices > 2 * n + 6) ++grown;
    for (uint32_t i = 0; i < expected.size(); ++i) {
      const PcmVertex &v = listVertex(i);
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v.clipCoord[k], expected[i].c[k], 1e-4f * (1 + std::fabs(expected[i].c[k]))) << i;
        EXPECT_NEAR(v.color[k], expected[i].color[k], 1e-4f) << i;
      }
      EXPECT_NEAR(v.fogInterpolant, expected[i].fog, 1e-4f) << i;
      EXPECT_EQ(v.edgeFlag, expected[i].flag) << i;
      if (homogeneous) {
        EXPECT_GT(v.clipCoord[3], PCM_MIN_CLIP_W) << "every w can be divided by";
      }
    }
    overflowed += pcm().scratchOverflowed;
    vtPcm_resetScratch();
    EXPECT_EQ(pcm().scratchOverflowed, 0u);
  }
  // The run must have reached the cases it is for.
  EXPECT_GT(cut, 100u);
  EXPECT_GT(overflowed, 0u) << "no shape filled the scratch pool";
  EXPECT_GT(grown, 0u) << "no cut outgrew its first node allocation";
}

TEST_F(ClipStressTest, AFullPoolAndAFailingAllocatorNeverFaultTheCut) {
  TestHeap heap;
  for (uint32_t round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    randomPlanes();
    pcm().matrixFlags = PCM_MF_CLIP_PROJECTIVE;
    const uint32_t n = pick(3, 30);
    place(randomShape(n, false, true));
    assemble(round % 2 ? GL_POLYGON : GL_LINE_LOOP, n);
    pcm().vertexContentMask = VDF_RGBA_PER_VERTEX;
    // Every block must come from the allocator: the pool is all but used.
    pcm().scratchNext = pcm().scratchEnd - 8;
    heap.failAt = heap.allocCalls + int(pick(1, 12));
    takeError();
    PcmPrimHeader *cursor = &header();
    ASSERT_EQ(vtPcm_clipUserProjective(0, blocks(), 1, &cursor), 0);
    const int32_t result = header().clipResult;
    const uint32_t error = takeError();
    if (error != 0) {
      EXPECT_EQ(error, uint32_t(GL_OUT_OF_MEMORY));
      EXPECT_EQ(result, -1) << "the primitive and the rest of its run are dropped";
    } else {
      EXPECT_GE(result, -1);
      EXPECT_LE(result, 1);
    }
    heap.failAt = 0;
    vtPcm_resetScratch();
    EXPECT_EQ(pcm().scratchNext, pcm().scratchBase);
  }
}

TEST_F(ClipStressTest, AFailedCutDropsEveryPrimitiveLeftInTheRun) {
  TestHeap heap;
  place({{0, 0, 0, 1}, {3, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0, 1},
         {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}});
  assemble(GL_TRIANGLES, 9);
  pcm().scratchNext = pcm().scratchEnd - 8;
  heap.failAllocs = true;
  EXPECT_EQ(clip(&vtPcm_clipViewProjective, 0, 3), -3);
  EXPECT_EQ(takeError(), uint32_t(GL_OUT_OF_MEMORY));
  heap.failAllocs = false;
  // The pool full but the allocator willing: the cut succeeds from the
  // transient class, which the reset frees.
  const int before = heap.allocCalls;
  pcm().scratchNext = pcm().scratchEnd - 8;
  header(0).clipResult = 0;
  EXPECT_EQ(clip(&vtPcm_clipViewProjective, 0, 3), 0);
  EXPECT_EQ(pcm().scratchOverflowed, 1u);
  ASSERT_GT(heap.allocCalls, before);
  PcmVertex *fromHeap = header(0).vertices[1].vertex;
  vtPcm_resetScratch();
  EXPECT_TRUE(heap.wasFreed(fromHeap));
}

} // namespace
