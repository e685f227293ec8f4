// The per-vertex entries, glBegin and glEnd, the material entries and the
// push of the GL current state, word for word on the command stream.
#include "dsm/dsm_world.h"
#include "dsm_immediate_table.h"
#include "dsm_packets.h"
#include "dsm_vertex_formats.h"

#include <bit>
#include <cmath>
#include <functional>

namespace dsm_test {
namespace {


// Checks, word by word, what the immediate-mode entries append to a context's command stream, and
// the shadow values they keep in the private context. SetUp builds an RGBA context; tests that
// need colour-index mode or another setting tear the world down and build it again. A call goes
// through written(), which returns the words between the write pointer before and after it, and
// the test compares these with literal packets. Refused calls must leave that range empty and put
// their GL error in the allocations() list, which the error tests clear before each case.
class DsmImmediate : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(rgbaFormat(8, 8, 8, 8, 24));
  }
  // The words call writes into the stream.
  std::vector<uint32_t> written(const std::function<void()> &call) {
    // The range holds only the call's words as long as the call stays in its page. A move to the
    // next page would put the skipped gap into the result, so the page-limit test below reads the
    // pages directly.
    const uint32_t *start = priv->cmdWritePtr;
    call();
    return std::vector<uint32_t>(start, static_cast<const uint32_t *>(priv->cmdWritePtr));
  }
};

using Words = std::vector<uint32_t>;

// In the packets expected here the header's top byte grows by 8 with each data word: 0x08 heads
// one word, 0x10 two, 0x18 three and 0x20 four. An entry that changes its word count therefore
// needs another header as well.
TEST_F(DsmImmediate, EveryFamilyWritesItsPacket) {
  struct Case {
    const char *name;
    std::function<void()> call;
    Words expected;
  };
  const GLfloat fv[3] = {0.25f, 0.5f, 0.75f};
  const GLubyte ubv[4] = {1, 2, 3, 4};
  // Missing components are filled in: glVertex2f sends z as 0, glTexCoord1f sends t as 0 and
  // glTexCoord3i sends q as 1. Signed bytes map c to (2c + 1) / 255, so glNormal3b turns 127 into
  // 1, -128 into -1 and 0 into 1/255. glColor3b packs the same 2c + 1 as bytes with red on top: -5
  // is clamped to 0, 0 gives 1 and 127 gives 255, hence 0x0001FF00. Doubles are narrowed to float.
  const Case cases[] = {
      {"glVertex2f", [] { vtCorvanDSM_glVertex2f(1, 2); }, {0x18CA2200, w(1), w(2), 0}},
      {"glVertex4s", [] { vtCorvanDSM_glVertex4s(1, 2, 3, 4); }, {0x20CA3200, w(1), w(2), w(3), w(4)}},
      {"glVertex3dv rounds", [] { const GLdouble v[3] = {0.1, -2.5, 1e300}; vtCorvanDSM_glVertex3dv(v); },
       {0x18CA2200, w(float(0.1)), w(-2.5f), w(float(1e300))}},
      {"glVertex3fv", [&] { vtCorvanDSM_glVertex3fv(fv); }, {0x18CA2200, w(0.25f), w(0.5f), w(0.75f)}},
      {"glColor3b", [] { vtCorvanDSM_glColor3b(-5, 0, 127); }, {0x08EE235C, 0x0001FF00}},
      {"glColor4ub", [] { vtCorvanDSM_glColor4ub(1, 2, 3, 4); }, {0x08EE2360, 0x01020304}},
      {"glColor4ubv", [&] { vtCorvanDSM_glColor4ubv(ubv); }, {0x08EE2360, 0x01020304}},
      {"glColor4d", [] { vtCorvanDSM_glColor4d(0.5, 0.25, 1.0, 0.125); },
       {0x20CA3100, w(0.5f), w(0.25f), w(1.0f), w(0.125f)}},
      {"glColor3f", [] { vtCorvanDSM_glColor3f(1, 0, 0.5f); }, {0x18CA2100, w(1), w(0), w(0.5f)}},
      {"glColor3us", [] { vtCorvanDSM_glColor3us(65535, 0, 65535); }, {0x18CA2100, w(1), w(0), w(1)}},
      {"glNormal3f", [] { vtCorvanDSM_glNormal3f(0, 0, -1); }, {0x18CA2080, w(0), w(0), w(-1)}},
      {"glNormal3b", [] { vtCorvanDSM_glNormal3b(127, -128, 0); },
       {0x18CA2080, w(1.0f), w(-1.0f), w(float(1.0 / 255.0))}},
      {"glTexCoord1f", [] { vtCorvanDSM_glTexCoord1f(0.5f); }, {0x10DC21C0, w(0.5f), 0}},
      {"glTexCoord2s", [] { vtCorvanDSM_glTexCoord2s(3, -4); }, {0x10DC21C0, w(3), w(-4)}},
      {"glTexCoord3i", [] { vtCorvanDSM_glTexCoord3i(1, 2, 3); }, {0x20CA3040, w(1), w(2), w(3), w(1)}},
      {"glTexCoord4d", [] { vtCorvanDSM_glTexCoord4d(1, 2, 3, 4); }, {0x20CA3040, w(1), w(2), w(3), w(4)}},
      {"glEdgeFlag", [] { vtCorvanDSM_glEdgeFlag(GL_FALSE); }, {0x08CA0400, 0}},
      // The index goes as it is: the board rounds it to the nearest at each
      // fragment and keeps the buffer's low bits.
      {"glIndexi 300", [] { vtCorvanDSM_glIndexi(300); }, {0x18CA2100, w(300), w(300), w(300)}},
      {"glIndexd keeps the fraction", [] { vtCorvanDSM_glIndexd(7.9); }, {0x18CA2100, w(7.9f), w(7.9f), w(7.9f)}},
      {"glIndexf huge", [] { vtCorvanDSM_glIndexf(1e30f); }, {0x18CA2100, w(1e30f), w(1e30f), w(1e30f)}},
  };
  // The cases share one context and follow each other in its stream; written() takes a new start
  // for each, so earlier packets don't disturb the comparison.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.call), c.expected);
  }
}

// Signed shorts map c to (2c + 1) / 65535: 32767 gives 65535/65535 = 1, -32768 gives -1, and 0
// gives 1/65535, so zero does not come out as exactly zero.
TEST_F(DsmImmediate, SignedShortColourExtremes) {
  const Words words = written([] { vtCorvanDSM_glColor3s(32767, 0, -32768); });
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[1], w(1.0f));
  // The tolerance leaves room for rounding in the scaling; 1e-10 is about 55 float steps at this
  // size. The two ends must match to the bit.
  EXPECT_NEAR(std::bit_cast<float>(words[2]), 1.0f / 65535.0f, 1e-10);
  EXPECT_EQ(words[3], w(-1.0f));
}

// With the option set, the index is cut to its low 4 bits and spread over 0 to 255 by a factor of
// 17, as a grey: 0x23 keeps 3, and 3 * 17 = 51.
TEST_F(DsmImmediate, SoftOverlayFoldsTheIndex) {
  priv->optionWord |= DSM_OPTION_SOFT_IMAGE_OVERLAY;
  EXPECT_EQ(written([] { vtCorvanDSM_glIndexi(0x23); }), (Words{0x18CA2100, w(51), w(51), w(51)}));
  // The nearest index's low 4 bits: 34.6 is 35.
  EXPECT_EQ(written([] { vtCorvanDSM_glIndexf(34.6f); }), (Words{0x18CA2100, w(51), w(51), w(51)}));
  // -0.7 rounds to -1, whose low 4 bits are 15, and 15 * 17 = 255. Cutting off the fraction
  // instead would give 0.
  EXPECT_EQ(written([] { vtCorvanDSM_glIndexd(-0.7); }), (Words{0x18CA2100, w(255), w(255), w(255)}));
}

TEST_F(DsmImmediate, LatchOnlyVariantsWriteNothingAndKeepTheShadow) {
  EXPECT_TRUE(written([] { vtCorvanDSM_nop_glColor3f(1, 0, 0); }).empty());
  // The three-component form must also set the shadow alpha to 1, or an alpha from an earlier call
  // would stay behind.
  EXPECT_EQ(std::vector<float>(priv->shadowColour, priv->shadowColour + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_TRUE(written([] { vtCorvanDSM_nop_glColor4ub(255, 0, 51, 0); }).empty());
  EXPECT_EQ(std::vector<float>(priv->shadowColour, priv->shadowColour + 4),
            (std::vector<float>{1, 0, 51 / 255.0f, 0}));
  EXPECT_TRUE(written([] { vtCorvanDSM_nop_glIndexi(300); }).empty());
  EXPECT_EQ(priv->shadowIndex, 300.0f);
}

TEST_F(DsmImmediate, ColourIndexContextsTakeTheLatchOnlyColours) {
  // The fixture has already made an RGBA context, so the world is rebuilt. DsmWorld::SetUp is
  // named explicitly because the fixture's own SetUp would create the RGBA context again.
  DsmWorld::TearDown();
  DsmWorld::SetUp();
  createAndInit(indexFormat(8, 24));
  // The entry is taken from the context's table rather than called by name, since the table is
  // where the choice between the writing and the latch-only variant shows. The cast must match the
  // slot's signature.
  const auto colour3f = reinterpret_cast<OcmFn_glColor3f>(priv->immediateTable[OCM_IDX_glColor3f]);
  EXPECT_TRUE(written([&] { colour3f(1, 0, 0); }).empty());
  EXPECT_EQ(std::vector<float>(priv->shadowColour, priv->shadowColour + 4), (std::vector<float>{1, 0, 0, 1}));
  // The index entries still write in this mode; only the colour goes to the shadow alone.
  const auto indexi = reinterpret_cast<OcmFn_glIndexi>(priv->immediateTable[OCM_IDX_glIndexi]);
  EXPECT_EQ(written([&] { indexi(5); }), (Words{0x18CA2100, w(5), w(5), w(5)}));
}

TEST_F(DsmImmediate, BeginAndEndBracketThePrimitive) {
  EXPECT_EQ(written([] { vtCorvanDSM_glBegin(GL_TRIANGLES); }), (Words{0x08CB0020, GL_TRIANGLES}));
  EXPECT_EQ(di.flags & DI_FLAG_INSIDE_BEGIN, 1u);
  // glEnd sends this format word twice, so it is read from the context instead of being spelled
  // out. The final 0 brings glEnd's output to six words.
  const uint32_t select = priv->formatSelectData;
  EXPECT_EQ(written([] { vtCorvanDSM_glEnd(); }), (Words{0x08CA0800, 0xDEADBEEF, 0x10DC21C8, select, select, 0}));
  EXPECT_EQ(di.flags & DI_FLAG_INSIDE_BEGIN, 0u);
  EXPECT_TRUE(allocations().errors.empty());
}

TEST_F(DsmImmediate, BracketErrorsLeaveTheStreamUnchanged) {
  struct Case {
    const char *name;
    uint32_t flags;
    std::function<void()> call;
    uint32_t error;
  };
  // Mode 10 is the first value after GL_POLYGON, which is 9, so it tests the edge of the valid
  // range.
  const Case cases[] = {
      {"mode 10", 0, [] { vtCorvanDSM_glBegin(10); }, GL_INVALID_ENUM},
      {"begin inside", DI_FLAG_INSIDE_BEGIN, [] { vtCorvanDSM_glBegin(GL_POINTS); }, GL_INVALID_OPERATION},
      {"end outside", 0, [] { vtCorvanDSM_glEnd(); }, GL_INVALID_OPERATION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    allocations().errors.clear();
    // The flag is set by hand, so no case depends on an earlier glBegin or glEnd having worked.
    di.flags = c.flags;
    EXPECT_TRUE(written(c.call).empty());
    EXPECT_EQ(allocations().errors, std::vector<uint32_t>{c.error});
    // A refused call must not move the bracket: a nested glBegin leaves it open and a stray glEnd
    // leaves it closed.
    EXPECT_EQ(di.flags, c.flags);
  }
}

TEST_F(DsmImmediate, QuadStripMayBeginAsTriangleStrip) {
  k().settings["QUAD_STRIP_AS_TRI_STRIP"] = "TRUE";
  DsmWorld::TearDown();
  DsmWorld::SetUp();
  // The setting is in place between the new world's SetUp and createAndInit, so the context is
  // created with it. A quad strip can be drawn this way because a triangle strip takes its
  // vertices in the same order and covers the same quads.
  k().settings["QUAD_STRIP_AS_TRI_STRIP"] = "TRUE";
  createAndInit(rgbaFormat(8, 8, 8, 8, 24));
  EXPECT_EQ(written([] { vtCorvanDSM_glBegin(GL_QUAD_STRIP); }), (Words{0x08CB0020, GL_TRIANGLE_STRIP}));
}

TEST_F(DsmImmediate, MaterialErrors) {
  struct Case {
    const char *name;
    std::function<void()> call;
    uint32_t error;
  };
  const GLfloat colour[4] = {1, 1, 1, 1};
  // Shininess is valid from 0 to 128 inclusive. NaN has to be refused too, and it fails every
  // ordered comparison, so a check written as "below 0 or above 128" would let it through.
  const Case cases[] = {
      {"bad face", [] { vtCorvanDSM_glMaterialf(GL_FRONT_LEFT, GL_SHININESS, 1); }, GL_INVALID_ENUM},
      {"scalar ambient", [] { vtCorvanDSM_glMaterialf(GL_FRONT, GL_AMBIENT, 1); }, GL_INVALID_ENUM},
      {"bad name", [&] { vtCorvanDSM_glMaterialfv(GL_BACK, GL_POSITION, colour); }, GL_INVALID_ENUM},
      {"shininess 129", [] { vtCorvanDSM_glMaterialf(GL_FRONT, GL_SHININESS, 129.0f); }, GL_INVALID_VALUE},
      {"shininess -1", [] { vtCorvanDSM_glMateriali(GL_FRONT, GL_SHININESS, -1); }, GL_INVALID_VALUE},
      {"shininess NaN", [] { vtCorvanDSM_glMaterialf(GL_FRONT, GL_SHININESS, std::nanf("")); }, GL_INVALID_VALUE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    allocations().errors.clear();
    EXPECT_TRUE(written(c.call).empty());
    EXPECT_EQ(allocations().errors, std::vector<uint32_t>{c.error});
  }
  allocations().errors.clear();
  // Negative zero compares equal to 0 and is accepted; a test of the sign bit would refuse it.
  EXPECT_FALSE(written([] { vtCorvanDSM_glMaterialf(GL_FRONT, GL_SHININESS, -0.0f); }).empty());
  EXPECT_TRUE(allocations().errors.empty());
}

TEST_F(DsmImmediate, ShininessWholeAndFractional) {
  // The first word is the cosine at which cos^s falls to 1/512, that is (1/512)^(1/s): about 0.536
  // for 10 and 0.552 for 10.5. A whole exponent follows as an integer in a packet of its own, a
  // fractional one as a float in the same packet.
  const float cut10 = float(std::pow(1.0 / 512.0, 1.0 / 10.0));
  EXPECT_EQ(written([] { vtCorvanDSM_glMaterialf(GL_FRONT, GL_SHININESS, 10.0f); }),
            (Words{0x08C80C30, w(cut10), 0x08C80C38, 10}));
  const float cut105 = float(std::pow(1.0 / 512.0, 1.0 / 10.5));
  EXPECT_EQ(written([] { vtCorvanDSM_glMaterialf(GL_BACK, GL_SHININESS, 10.5f); }),
            (Words{0x10C80D30, w(cut105), w(10.5f)}));
  // For exponent 0 the formula would divide by zero, so the fixed value 1e-21 takes its place.
  EXPECT_EQ(written([] { vtCorvanDSM_glMateriali(GL_FRONT, GL_SHININESS, 0); }),
            (Words{0x08C80C30, w(1e-21f), 0x08C80C38, 0}));
}

TEST_F(DsmImmediate, MaterialColoursFrontThenBackSkippingTrackedComponents) {
  const GLfloat c[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  // Only the diffuse alpha goes into the stream, as a packet of its own after the diffuse colour.
  // The ambient alpha is kept in the shadow only.
  EXPECT_EQ(written([&] { vtCorvanDSM_glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c); }),
            (Words{0x18C80C00, w(0.1f), w(0.2f), w(0.3f), 0x18C80C0C, w(0.1f), w(0.2f), w(0.3f), 0x08C80C3C,
                   w(0.4f), 0x18C80D00, w(0.1f), w(0.2f), w(0.3f), 0x18C80D0C, w(0.1f), w(0.2f), w(0.3f),
                   0x08C80D3C, w(0.4f)}));
  EXPECT_EQ(priv->shadowMaterialAlpha[0], 0.4f);
  EXPECT_EQ(priv->shadowMaterialAlpha[1], 0.4f);

  priv->frontColorMaterialBits = 3; // ambient and diffuse tracked on the front
  // The bits cover the front face alone, so its packets vanish while the back face is written in
  // full.
  EXPECT_EQ(written([&] { vtCorvanDSM_glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c); }),
            (Words{0x18C80D00, w(0.1f), w(0.2f), w(0.3f), 0x18C80D0C, w(0.1f), w(0.2f), w(0.3f), 0x08C80D3C,
                   w(0.4f)}));
  // Integers map c to (2c + 1) / 4294967295, which gives 1, 1/4294967295 and -1 here. 2c + 1 does
  // not fit in 32 signed bits at either end, so the sum needs a wider type.
  const GLint full[4] = {2147483647, 0, -2147483647 - 1, 2147483647};
  EXPECT_EQ(written([&] { vtCorvanDSM_glMaterialiv(GL_BACK, GL_SPECULAR, full); }),
            (Words{0x18C80D18, w(1.0f), w(float(1.0 / 4294967295.0)), w(-1.0f)}));
  EXPECT_EQ(priv->shadowMaterialAlpha[3], 1.0f);
  const GLfloat indexes[3] = {1, 2, 3};
  // Colour indexes send no packet; the shadow is the only place they reach.
  EXPECT_TRUE(written([&] { vtCorvanDSM_glMaterialfv(GL_BACK, GL_COLOR_INDEXES, indexes); }).empty());
  EXPECT_EQ(std::vector<float>(priv->shadowBackIndexes, priv->shadowBackIndexes + 3),
            (std::vector<float>{1, 2, 3}));
}

TEST_F(DsmImmediate, PushCurrentStateWritesTheCurrentValues) {
  OglCurrentAttrib &current = gl->current;
  const float colour[4] = {0.5f, 0.25f, 0.125f, 0.75f};
  std::copy(colour, colour + 4, current.currentColor);
  current.currentIndex = 300;
  current.currentNormal[2] = 1;
  current.currentTextureCoords[3] = 1;
  current.edgeFlag = 1;
  const Words words = written([] { vtCorvanDSM_pushCurrentState(DSM_PUSH_CURRENT_ATTRIBUTES); });
  const Words expected = {0x20CA3100, w(0.5f), w(0.25f), w(0.125f), w(0.75f), 0x18CA2080, 0, 0, w(1),
                          0x20CA3040, 0, 0, 0, w(1), 0x08CA0400, 1};
  // Only the leading 16 words are fixed: colour, normal, texture coordinate, edge flag. More may
  // follow, and the assertion keeps the iterators below in range.
  ASSERT_GE(words.size(), expected.size());
  EXPECT_EQ(Words(words.begin(), words.begin() + expected.size()), expected);
  EXPECT_EQ(priv->shadowIndex, 300.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(priv->cmdWritePtr) % 8, 0u);
}

TEST_F(DsmImmediate, PushCurrentStateSendsTheIndexUnmaskedInColourIndexMode) {
  DsmWorld::TearDown();
  DsmWorld::SetUp();
  createAndInit(indexFormat(8, 24));
  gl->current.currentIndex = 300;
  gl->current.currentColor[0] = 0.5f;
  const Words words = written([] { vtCorvanDSM_pushCurrentState(DSM_PUSH_CURRENT_ATTRIBUTES); });
  ASSERT_GE(words.size(), 4u);
  // The push puts the index in the third word only, unlike glIndex, which repeats it in all three.
  // 300 doesn't fit in 8 bits; a mask would have made it 44.
  EXPECT_EQ(Words(words.begin(), words.begin() + 4), (Words{0x18CA2100, 0, 0, w(300)}));
  EXPECT_EQ(priv->shadowColour[0], 0.5f);
}

TEST_F(DsmImmediate, PushedMaterialsAsTheEntriesWriteThem) {
  OglMaterial &front = gl->lighting.materials[0];
  front.ambient[3] = 0.5f;
  front.shininess = 10.0f;
  gl->lighting.materials[1].specular[3] = 0.25f;
  gl->lighting.materials[1].colorIndexes[2] = 7;
  const Words words = written([] { vtCorvanDSM_pushCurrentState(DSM_PUSH_MATERIALS); });
  // Per face: ambient 4, diffuse 4 + 2, specular 4, emission 4, shininess 2 + 2 words.
  EXPECT_GE(words.size(), 2u * 22u);
  EXPECT_EQ(words[0], 0x18C80C00u);
  // The back face starts at word 22 because a face takes 4 + 4 + 2 + 4 + 4 + 2 + 2 words. That
  // count needs a whole front shininess: a fractional one takes 3 words instead of 4.
  EXPECT_EQ(words[22], 0x18C80D00u);
  // The shininess pair starts after 4 + 4 + 2 + 4 + 4 = 18 words; word 19 is the cut and word 21
  // the integer exponent.
  EXPECT_EQ(words[18], 0x08C80C30u);
  EXPECT_EQ(words[21], 10u);
  EXPECT_EQ(priv->shadowMaterialAlpha[0], 0.5f);
  EXPECT_EQ(priv->shadowMaterialAlpha[3], 0.25f);
  EXPECT_EQ(priv->shadowBackIndexes[2], 7.0f);
}

TEST_F(DsmImmediate, APacketAtThePageLimitStartsTheNextPage) {
  uint32_t *page = priv->cmdStart;
  // The page constants are in bytes and the pointer counts 32-bit words, hence the division by 4.
  priv->cmdWritePtr = page + DSM_PAGE_PACKET_LIMIT / 4;
  vtCorvanDSM_glVertex2f(1, 2);
  // The whole packet, a header and three words, lies at the start of the next page, and the word
  // at the limit stays 0: a packet is not split across pages.
  EXPECT_EQ(priv->cmdWritePtr, page + DSM_PAGE_BYTES / 4 + 4);
  EXPECT_EQ(page[DSM_PAGE_BYTES / 4], 0x18CA2200u);
  EXPECT_EQ(page[DSM_PAGE_PACKET_LIMIT / 4], 0u);
}

} // namespace
} // namespace dsm_test
