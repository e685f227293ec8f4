// The packed vertex stream the primitive builder writes: exact words of
// records and sections, record splits, merges and continuations, the end
// rules, block boundaries and how a list replays them.
#include "compile_fixture.h"

namespace {

using Words = std::vector<uint32_t>;

// Holds the raw bits of the floats, so the stream is compared word for word and not by numeric
// value.
Words xyz(float x, float y, float z) { return {bits(x), bits(y), bits(z)}; }
Words cat(std::initializer_list<Words> parts) {
  Words out;
  for (const Words &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Each section starts with these two words. The length counts them too, so adding it to a
// section's start gives the start of the next.
Words header(uint32_t kind, uint32_t length) { return {kind, length}; }

// Takes any mode and vertex count, so it also builds incomplete primitives. The vertices differ
// only in x, which runs upward from base.
void triangle(GLenum mode, int vertices, float base = 0) {
  glBegin(mode);
  for (int i = 0; i < vertices; ++i) glVertex3f(base + i, 1, 2);
  glEnd();
}

class ListsStream : public ListsCompile {
 protected:
  // The indexes replay reached, packed calls included.
  std::vector<int> replay(GLuint name) {
    // Clears what compiling or an earlier case recorded, so the result holds only what this replay
    // reached.
    recording_api::reset();
    vtDlm_glCallList(name);
    return recordedIndexes();
  }
};

TEST_F(ListsStream, ATriangleIsOneFastRecord) {
  glNewList(1, GL_COMPILE);
  triangle(GL_TRIANGLES, 3);
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].op, DLM_OP_FastPackedPrimitive);
  EXPECT_EQ(p[0].mode, GLenum(GL_TRIANGLES));
  // 0x2 stands for a three-component position. The high bits seen on split records are absent,
  // because this record holds both the begin and the end.
  EXPECT_EQ(p[0].flags, 0x2u);
  // Despite its name this counts words, not vertices: 2 for the header and 3 * 3 for the positions
  // make 11.
  EXPECT_EQ(p[0].numVerts, 11u);
  EXPECT_EQ(p[0].vertexSize, 3u);
  EXPECT_EQ(p[0].words, cat({header(0, 11), xyz(0, 1, 2), xyz(1, 1, 2), xyz(2, 1, 2)}));
  EXPECT_EQ(replay(1), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_glEnd}));
}

TEST_F(ListsStream, ColourAndVertexShareEachVertex) {
  glNewList(1, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    glColor3f(0.25f * i, 0.5f, 1);
    glVertex3f(i, 0, 0);
  }
  glEnd();
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 1u);
  // The colour adds 0x10 to the position's 0x2, and the vertex grows from 3 to 6 words.
  EXPECT_EQ(p[0].flags, 0x12u);
  EXPECT_EQ(p[0].vertexSize, 6u);
  // The colour comes before the position in each vertex. The length is 2 + 3 * 6 = 20 words.
  EXPECT_EQ(p[0].words, cat({header(0, 20), xyz(0, 0.5f, 1), xyz(0, 0, 0), xyz(0.25f, 0.5f, 1), xyz(1, 0, 0),
                             xyz(0.5f, 0.5f, 1), xyz(2, 0, 0)}));
}

TEST_F(ListsStream, PrimitivesInARowMergeOrContinue) {
  struct Case {
    const char *what;
    GLenum mode;
    int firstVertices;
    // A section that begins a further primitive carries 0x80000000 plus its mode, as in 0x80000005
    // for a triangle strip. A continued section adds no entry at all.
    Words sectionKinds; // of the one record
  } cases[] = {
      {"independent triangles continue one section", GL_TRIANGLES, 3, {0}},
      {"strips merge as a second section", GL_TRIANGLE_STRIP, 3, {0, 0x80000005}},
      {"a malformed first triangle list merges", GL_TRIANGLES, 4, {0, 0x80000004}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    glNewList(1, GL_COMPILE);
    triangle(c.mode, c.firstVertices);
    // Starts at x = 10. Whether it can extend the open section depends on the first primitive: 3
    // vertices make whole triangles, but 4 leave one over that would pair up with these.
    triangle(c.mode, 3, 10);
    glEndList();
    const auto p = packedRecords(1);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].op, DLM_OP_FastPackedPrimitive);
    Words kinds;
    // Steps from header to header by the stored length, so a zero length would never end the loop.
    for (size_t at = 0; at < p[0].words.size(); at += p[0].words[at + 1]) kinds.push_back(p[0].words[at]);
    EXPECT_EQ(kinds, c.sectionKinds);
    // Two header words for each section and three words for each vertex: the strips give 4 + 18 =
    // 22, and the 4 + 3 triangle vertices give 4 + 21 = 25.
    EXPECT_EQ(p[0].numVerts, 2 * kinds.size() + 3u * (c.firstVertices + 3));
    EXPECT_EQ(replay(1), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_glEnd}));
  }
}

TEST_F(ListsStream, AnAttributeChangeSplitsThePrimitiveIntoRecords) {
  glNewList(1, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0);
  glVertex3f(1, 2, 3);
  // No colour is given for this vertex, so its layout differs from that of the first and it cannot
  // share the record.
  glVertex3f(4, 5, 6);
  glEnd();
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].op, DLM_OP_PackedPrimitive);
  // 0x40000000 marks a record whose primitive has not ended yet; 0x80000000 on the next one marks
  // the continuation. Between them glBegin and glEnd are replayed only once.
  EXPECT_EQ(p[0].flags, 0x40000012u);
  EXPECT_EQ(p[0].words, cat({header(0, 8), xyz(1, 0, 0), xyz(1, 2, 3)}));
  EXPECT_EQ(p[1].op, DLM_OP_PackedPrimitive);
  EXPECT_EQ(p[1].flags, 0x80000002u);
  EXPECT_EQ(p[1].words, cat({header(0, 5), xyz(4, 5, 6)}));
  EXPECT_EQ(replay(1), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_packedVertices,
                                         OCM_IDX_glEnd}));
}

TEST_F(ListsStream, AColourAfterEndClosesTheRecordAndStandsAlone) {
  glNewList(1, GL_COMPILE);
  triangle(GL_TRIANGLES, 3);
  glColor3f(1, 0, 0);
  triangle(GL_TRIANGLES, 3);
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].flags, 0x2u);
  EXPECT_EQ(p[1].op, DLM_OP_PackedPrimitive);
  // Only the colour bit is set, with no position: the words change the current colour and draw
  // nothing, so they replay without a begin or an end.
  EXPECT_EQ(p[1].flags, 0x10u);
  EXPECT_EQ(p[1].words, cat({header(0, 5), xyz(1, 0, 0)}));
  EXPECT_EQ(p[2].flags, 0x2u);
  EXPECT_EQ(replay(1), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_glEnd,
                                         OCM_IDX_packedVertices, OCM_IDX_glBegin, OCM_IDX_packedVertices,
                                         OCM_IDX_glEnd}));
}

TEST_F(ListsStream, AVertexWithEveryAttributeTakes59WordsInStreamOrder) {
  const GLfloat material[4] = {0.5f, 0.25f, 0.125f, 1};
  glNewList(1, GL_COMPILE);
  glBegin(GL_POINTS);
  // These calls come in a different order from the stream, where each face starts with the three
  // colour indexes and the single shininess value.
  for (GLenum pname : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_SHININESS, GL_COLOR_INDEXES})
    glMaterialfv(GL_FRONT_AND_BACK, pname, material);
  glEdgeFlag(GL_FALSE);
  glTexCoord4f(1, 2, 3, 4);
  glIndexf(7);
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  glNormal3f(0, 0, 1);
  glVertex4f(5, 6, 7, 8);
  glEnd();
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].flags, 0x3FFF12Cu);
  // Each face takes 3 + 1 + 4 * 4 = 20 words, so two take 40. Edge flag 1, texture 4, index 3,
  // colour 4, normal 3 and position 4 bring the total to 59.
  EXPECT_EQ(p[0].vertexSize, 59u);
  const Words m4 = {bits(0.5f), bits(0.25f), bits(0.125f), bits(1)};
  const Words side = cat({{bits(0.5f), bits(0.25f), bits(0.125f)}, {bits(0.5f)}, m4, m4, m4, m4});
  EXPECT_EQ(p[0].words, cat({header(0, 61), side, side, {0}, {bits(1), bits(2), bits(3), bits(4)},
                             {0, 0, bits(7)}, {bits(0.1f), bits(0.2f), bits(0.3f), bits(0.4f)}, xyz(0, 0, 1),
                             {bits(5), bits(6), bits(7), bits(8)}}));
}

TEST_F(ListsStream, EndListClosesAnUnendedPrimitiveWithoutItsEndMark) {
  glNewList(1, GL_COMPILE);
  glBegin(GL_LINES);
  glVertex2f(1, 2);
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].op, DLM_OP_PackedPrimitive);
  // The 0x1 stands for a two-component position, and 0x40000000 stays set because no glEnd came.
  // Replay therefore leaves the primitive open, just as the calls did.
  EXPECT_EQ(p[0].flags, 0x40000001u);
  EXPECT_EQ(replay(1), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices}));
}

TEST_F(ListsStream, EmptyPrimitivesAndEndsOutsideBeginReplayAsCalled) {
  // An end that has no vertices of its own to close must still replay, and in its place, since
  // calling it outside a primitive is an error that the list has to reproduce.
  struct Case {
    const char *what;
    void (*script)();
    std::vector<int> replayed;
  } cases[] = {
      {"begin and end without vertices",
       [] {
         glBegin(GL_QUADS);
         glEnd();
       },
       {OCM_IDX_glBegin, OCM_IDX_glEnd}},
      {"an end with nothing open",
       [] {
         glEnd();
         glVertex2f(0, 0);
       },
       {OCM_IDX_glEnd, OCM_IDX_packedVertices}},
      {"a second end after a whole triangle",
       [] {
         triangle(GL_TRIANGLES, 3);
         glEnd();
       },
       {OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_glEnd, OCM_IDX_packedVertices, OCM_IDX_glEnd}},
      {"an attribute outside begin",
       [] { glNormal3f(0, 1, 0); },
       {OCM_IDX_packedVertices}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    glNewList(1, GL_COMPILE);
    c.script();
    glEndList();
    EXPECT_EQ(replay(1), c.replayed);
  }
}

// A soft end may only join whole primitives: the vertex count is taken from
// the compiled glBegin of the primitive being ended, not from the record.
TEST_F(ListsStream, ASoftEndNeverJoinsVerticesOfTwoPrimitives) {
  glNewList(1, GL_COMPILE);
  // The counts are 2, 1 and 2. Counted over the record, the first two would add up to 3 and look
  // like a whole triangle, and the third primitive would wrongly continue their section.
  triangle(GL_TRIANGLES, 2);
  triangle(GL_TRIANGLES, 1, 10);
  triangle(GL_TRIANGLES, 2, 20);
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 1u);
  Words kinds;
  for (size_t at = 0; at < p[0].words.size(); at += p[0].words[at + 1]) kinds.push_back(p[0].words[at]);
  EXPECT_EQ(kinds, (Words{0, 0x80000004, 0x80000004}));
}

// Records never span data blocks: a fresh 128 KB block holds (32768 - 2) / 3
// vertices of three words, and the primitive goes on in the next record.
TEST_F(ListsStream, APrimitiveLongerThanABlockContinuesInTheNextRecord) {
  // A block has 32768 words, two of which go to the header: 32766 / 3 = 10922 vertices fit, and
  // 100 are left for the second record.
  constexpr int kVertices = 10922 + 100;
  glNewList(1, GL_COMPILE);
  glBegin(GL_POINTS);
  for (int i = 0; i < kVertices; ++i) glVertex3f(float(i), 0, 0);
  glEnd();
  glEndList();
  const auto p = packedRecords(1);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].flags, 0x40000002u);
  EXPECT_EQ(p[0].numVerts, 2u + 3u * 10922u);
  EXPECT_EQ(p[1].flags, 0x80000002u);
  EXPECT_EQ(p[1].numVerts, 2u + 3u * 100u);
  // The word after the two header words is the x of the first vertex in this record. Counting from
  // 0, that is vertex 10922, so none was lost or repeated at the boundary.
  EXPECT_EQ(p[1].words[2], bits(10922.0f));
  EXPECT_EQ(replay(1), (std::vector<int>{OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_packedVertices,
                                         OCM_IDX_glEnd}));
}

// Within one vertex the last form of a group wins, its missing components
// taking OpenGL's defaults, whatever form the record lays out.
TEST_F(ListsStream, TheLastFormOfAGroupWinsWithItsDefaults) {
  struct Case {
    const char *what;
    void (*previous)(); // the vertex before, fixing the record's layout
    void (*forms)();
    uint32_t flags;     // of the record holding the second vertex
    Words attribute;    // that vertex's colour or texture words
  } cases[] = {
      {"rgb after rgba in an rgba layout", [] { glColor4f(0, 0, 0, 0); },
       [] {
         glColor4f(0.1f, 0.2f, 0.3f, 0.5f);
         glColor3f(0.4f, 0.5f, 0.6f);
       },
       0x32, {bits(0.4f), bits(0.5f), bits(0.6f), bits(1)}},
      {"rgb after rgba in an rgb layout", [] { glColor3f(0, 0, 0); },
       [] {
         glColor4f(0.1f, 0.2f, 0.3f, 0.5f);
         glColor3f(0.4f, 0.5f, 0.6f);
       },
       0x32, {bits(0.4f), bits(0.5f), bits(0.6f), bits(1)}},
      {"rgba after rgb in an rgb layout", [] { glColor3f(0, 0, 0); },
       [] {
         glColor3f(0.4f, 0.5f, 0.6f);
         glColor4f(0.1f, 0.2f, 0.3f, 0.5f);
       },
       0x32, {bits(0.1f), bits(0.2f), bits(0.3f), bits(0.5f)}},
      {"rgba alone in an rgb layout", [] { glColor3f(0, 0, 0); },
       [] { glColor4f(0.1f, 0.2f, 0.3f, 0.5f); }, 0x22, {bits(0.1f), bits(0.2f), bits(0.3f), bits(0.5f)}},
      {"s after s, t, r, q in a four-coordinate layout", [] { glTexCoord4f(0, 0, 0, 0); },
       [] {
         glTexCoord4f(5, 6, 7, 8);
         glTexCoord1f(9);
       },
       0x1202, {bits(9), 0, 0, bits(1)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    glNewList(1, GL_COMPILE);
    glBegin(GL_POINTS);
    // The first vertex sets the layout, and the forms that follow have to fit into it or lead to a
    // new record. That is why the checks look only at the last record.
    c.previous();
    glVertex3f(0, 0, 0);
    c.forms();
    glVertex3f(1, 1, 1);
    glEnd();
    glEndList();
    const auto p = packedRecords(1);
    ASSERT_FALSE(p.empty());
    const PackedRecord &last = p.back();
    // The mask leaves out the marks for split primitives, so the check holds whether or not the
    // second vertex opened a new record. In the colour cases 0x10 is rgb and 0x20 is rgba, so 0x32
    // means that both forms were given along with the position.
    EXPECT_EQ(last.flags & DLM_VF_ATTRIBUTE_BITS, c.flags);
    const Words &w = last.words;
    // The attribute is the last vertex's first place; the position follows.
    const size_t vertex = w.size() - last.vertexSize;
    EXPECT_EQ(Words(w.begin() + vertex, w.begin() + vertex + c.attribute.size()), c.attribute);
    // The position stays in the last three words even where the attribute grew to four components.
    EXPECT_EQ(Words(w.end() - 3, w.end()), xyz(1, 1, 1));
  }
}

} // namespace
