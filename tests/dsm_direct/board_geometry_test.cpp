// The board model's geometry-processor input: vertex and attribute
// registers, input-program routing with its fill field, materials, the
// current-attribute registers the state snapshot reads and the
// emitted-vertex trace.
#include "board/board.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;
// Feeds hand-built packets to the board model and checks what it stores, read back with
// board_peek, and which vertices it emits, read from the trace. Input takes one of two routes:
// fixed registers such as 0xCA2200, or data words from 0xDC2000 that are interpreted by program
// words at the same offset from 0xDC3000, which must be loaded first. Attributes persist between
// streams, and a vertex carries the values current when it is emitted. Each test gets its own
// board.
uint32_t w(float value) { return std::bit_cast<uint32_t>(value); }
// The count occupies the top five bits, so a packet carries at most 31 words, and the address must
// stay below bit 27. Successive words go to successive addresses, four bytes apart.
uint32_t header(uint32_t count, uint32_t address) { return count << 27 | address; }

// Where the snapshot reads the current attributes.
constexpr uint32_t kColour = 0xEE220C, kNormal = 0xEE2200, kTexture = 0xEE221C, kEdge = 0xEE222C;
// In all three words the tests look at bit 1. For the colour it tells whether alpha was supplied;
// for a material it tells that the shininess was written as an integer.
constexpr uint32_t kAlphaValid = 0xEE2318, kFrontFlags = 0xEE2354, kBackFlags = 0xEE2358;
// Word offsets within a material: 0 ambient, 3 diffuse, 6 diffuse alpha, 7 specular, 13 shininess.
// The back material follows 16 words after the front.
constexpr uint32_t kFrontMaterial = 0xEE2000, kBackMaterial = 0xEE2040;

class BoardGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    BoardOptions options;
    board_defaultOptions(&options);
    board = board_create(&options);
    ASSERT_NE(board, nullptr);
  }
  void TearDown() override { board_destroy(board); }

  // The model reports how many words it consumed, and anything short of the whole stream fails.
  // ASSERT_EQ leaves only this helper, so the calling test goes on after a failure.
  void run(const Words &words) { ASSERT_EQ(board_runStream(board, words.data(), words.size()), words.size()); }
  std::vector<BoardVertex> trace() {
    // The count includes vertices dropped by the trace limit, so it is only an upper bound for the
    // buffer; the copy's return value then cuts the vector to what was recorded.
    std::vector<BoardVertex> out(size_t(board_vertexCount(board)));
    out.resize(board_vertexCopy(board, 0, out.data(), out.size()));
    return out;
  }
  float f(uint32_t address) { return std::bit_cast<float>(board_peek(board, address)); }
  std::vector<float> floats(uint32_t address, int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(f(address + 4 * i));
    return out;
  }

  Board *board = nullptr;
};

TEST_F(BoardGeometry, StartsWithTheOpenGLInitialValues) {
  EXPECT_EQ(floats(kColour, 4), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(floats(kNormal, 3), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(floats(kTexture, 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(board_peek(board, kEdge), 1u);
  EXPECT_EQ(floats(kFrontMaterial, 7), (std::vector<float>{0.2f, 0.2f, 0.2f, 0.8f, 0.8f, 0.8f, 1}));
  // Seven words from offset 7 run through the shininess at 13, all zero at the start.
  EXPECT_EQ(floats(kBackMaterial + 4 * 7, 7), (std::vector<float>(7, 0.0f)));
  // A reset puts changed attributes back.
  run({header(3, 0xCA2080), w(1), w(2), w(3)});
  board_reset(board);
  EXPECT_EQ(floats(kNormal, 3), (std::vector<float>{0, 0, 1}));
}

TEST_F(BoardGeometry, AttributeRegistersSetTheCurrentValues) {
  struct Case {
    const char *name;
    Words stream;
    uint32_t address;
    std::vector<float> expected;
    int alphaValid; // -1: not checked
  };
  const Case cases[] = {
      {"normal", {header(3, 0xCA2080), w(0.5f), w(-1), w(2)}, kNormal, {0.5f, -1, 2}, -1},
      {"three-float colour", {header(3, 0xCA2100), w(0.25f), w(0.5f), w(0.75f)}, kColour, {0.25f, 0.5f, 0.75f, 1}, 0},
      {"four-float colour", {header(4, 0xCA3100), w(0.25f), w(0.5f), w(0.75f), w(0.125f)},
       kColour, {0.25f, 0.5f, 0.75f, 0.125f}, 1},
      {"packed rgb: red in the top byte", {header(1, 0xEE235C), 0xFF803300}, kColour,
       {1, 128 / 255.0f, 51 / 255.0f, 1}, 0},
      {"packed rgba", {header(1, 0xEE2360), 0x01020304}, kColour, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}, 1},
      {"four texture coordinates", {header(4, 0xCA3040), w(1), w(2), w(3), w(4)}, kTexture, {1, 2, 3, 4}, -1},
      // The texture register pair runs through the input program the device
      // module loads at 0xDC31C0: s, then t completing r = 0 and q = 1.
      {"two texture coordinates through the default program",
       {header(2, 0xDC31C0), 0x28C10, 0x628C11, header(4, 0xCA3040), w(9), w(9), w(9), w(9),
        header(2, 0xDC21C0), w(0.5f), w(0.25f)},
       kTexture, {0.5f, 0.25f, 0, 1}, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the initial values, so an alpha of 1 or a valid bit left by the case
    // before cannot satisfy it.
    board_reset(board);
    run(c.stream);
    EXPECT_EQ(floats(c.address, int(c.expected.size())), c.expected);
    if (c.alphaValid >= 0) {
      // A three-component colour sets alpha to 1 but clears this bit, while a four-component one
      // sets it.
      EXPECT_EQ((board_peek(board, kAlphaValid) >> 1) & 1, uint32_t(c.alphaValid));
    }
  }
  run({header(1, 0xCA0400), 0x1234500});
  // The edge flag is kept as the raw word, not reduced to 0 or 1.
  EXPECT_EQ(board_peek(board, kEdge), 0x1234500u);
}

TEST_F(BoardGeometry, VertexRegistersEmitWithTheCurrentAttributesAndTheOpenPrimitive) {
  // Writing the third colour component alone leaves the others at 1, hence the colour 1, 1, 0.5, 1
  // in the first vertex. No primitive has been opened yet.
  run({header(1, 0xCA2100 + 8), w(0.5f), header(3, 0xCA2200), w(1), w(2), w(3)});
  run({header(1, 0xCB0020), GL_TRIANGLES});
  run({header(1, 0xCA0400), 0, header(4, 0xCA3200), w(4), w(5), w(6), w(7)});
  // The write to 0xCA0800 closes the primitive. The two-word packet then supplies x and y only,
  // which does not emit a vertex.
  run({header(1, 0xCA0800), 0xDEADBEEF, header(2, 0xCA2200), w(8), w(9)});
  const std::vector<BoardVertex> t = trace();
  ASSERT_EQ(t.size(), 2u); // the last packet stops before z
  EXPECT_EQ(t[0].mode, BOARD_NO_PRIMITIVE);
  EXPECT_EQ(std::vector<float>(t[0].position, t[0].position + 4), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(std::vector<float>(t[0].colour, t[0].colour + 4), (std::vector<float>{1, 1, 0.5f, 1}));
  EXPECT_EQ(t[0].edgeFlag, 1u);
  EXPECT_EQ(t[1].mode, GL_TRIANGLES);
  EXPECT_EQ(std::vector<float>(t[1].position, t[1].position + 4), (std::vector<float>{4, 5, 6, 7}));
  EXPECT_EQ(t[1].edgeFlag, 0u);
  board_setOwner(board, 9);
  // Writing z at 0xCA2208 by itself is enough to emit. The vertex carries the owner set just
  // before and no primitive, since the triangles were closed.
  run({header(1, 0xCA2208), w(1)});
  ASSERT_EQ(trace().size(), 3u);
  EXPECT_EQ(trace()[2].owner, 9u);
  EXPECT_EQ(trace()[2].mode, BOARD_NO_PRIMITIVE);
}

TEST_F(BoardGeometry, DataWordsFollowTheProgramWordAtTheSameOffset) {
  // Block 2: two vertex slots of a six-word program (normal, 2D vertex with
  // z filled, a skipped word, 4 unsigned bytes of colour in memory order).
  const uint32_t program = 0xDC3000 + 2 * 56, data = 0xDC2000 + 2 * 56;
  // Seven words a slot, two slots to the block: 14 words fill its 56 bytes exactly, and the second
  // slot starts 28 bytes after the first.
  const Words slot = {0xB88D8, 0x28820, 0x28821, 0x28822, 0x7100E, 0x28880, 0x828881};
  Words upload = {header(uint32_t(slot.size()), program)};
  upload.insert(upload.end(), slot.begin(), slot.end());
  upload.push_back(header(uint32_t(slot.size()), program + 4 * uint32_t(slot.size())));
  upload.insert(upload.end(), slot.begin(), slot.end());
  run(upload);
  const uint8_t bytes[2][4] = {{255, 0, 51, 102}, {0, 255, 0, 255}};
  Words packet = {header(14, data)};
  for (int v = 0; v < 2; ++v) {
    uint32_t colour;
    // Copying the bytes keeps their memory order, which is how this input reads them; building the
    // word with shifts would tie the test to one byte order.
    std::memcpy(&colour, bytes[v], 4);
    // The order must match the slot word for word. The 0x7F7F7F7F falls on the skip word and must
    // not reach any attribute. For the second vertex this gives normal (0, 1, 1) and position (11,
    // 21, 0, 1).
    for (uint32_t word : {colour, w(0), w(float(v)), w(1), 0x7F7F7F7Fu, w(10.0f + v), w(20.0f + v)}) packet.push_back(word);
  }
  run(packet);
  const std::vector<BoardVertex> t = trace();
  ASSERT_EQ(t.size(), 2u);
  for (int v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(std::vector<float>(t[v].position, t[v].position + 4), (std::vector<float>{10.0f + v, 20.0f + v, 0, 1}));
    EXPECT_EQ(std::vector<float>(t[v].normal, t[v].normal + 3), (std::vector<float>{0, float(v), 1}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t[v].colour[i], bytes[v][i] / 255.0f);
  }
  // Fill fields of the texture inputs: s alone completes t, r and q.
  run({header(1, 0xDC3000), 0x728C10, header(1, 0xDC2000), w(0.75f)});
  // The hex digit above 28C10 selects what is filled in, one bit per component: 7 completes t, r
  // and q, 6 in 0x628C11 completes r and q, and 4 in 0x428C12 completes q alone.
  EXPECT_EQ(floats(kTexture, 4), (std::vector<float>{0.75f, 0, 0, 1}));
  run({header(3, 0xDC3000), 0x28C10, 0x28C11, 0x428C12, header(3, 0xDC2000), w(1), w(2), w(3)});
  EXPECT_EQ(floats(kTexture, 4), (std::vector<float>{1, 2, 3, 1}));
  // An input the model does not know takes nothing.
  run({header(1, 0xDC3000), 0x80B88CE, header(1, 0xDC2000), 0xFFFFFFFF});
  EXPECT_EQ(floats(kTexture, 4), (std::vector<float>{1, 2, 3, 1}));
  EXPECT_EQ(trace().size(), 2u);
}

TEST_F(BoardGeometry, MaterialsFromRegistersAndInputsWithTheShininessKind) {
  // Front: ambient, diffuse with its alpha at 0x3C, integer shininess.
  run({header(3, 0xC80C00), w(0.1f), w(0.2f), w(0.3f), header(3, 0xC80C0C), w(0.4f), w(0.5f), w(0.6f),
       header(1, 0xC80C3C), w(0.7f), header(3, 0xC80C24), w(0.01f), w(0.02f), w(0.03f),
       header(1, 0xC80C30), w(0.99f), header(1, 0xC80C38), 10});
  EXPECT_EQ(floats(kFrontMaterial, 7), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}));
  EXPECT_EQ(floats(kFrontMaterial + 4 * 10, 3), (std::vector<float>{0.01f, 0.02f, 0.03f}));
  // Compared as a raw word because this shininess is an integer, unlike the float read from the
  // same offset further down.
  EXPECT_EQ(board_peek(board, kFrontMaterial + 4 * 13), 10u);
  EXPECT_EQ(board_peek(board, kFrontFlags) & 2, 2u);
  // Back: specular, then a float shininess through the two-word packet.
  run({header(3, 0xC80D18), w(0.8f), w(0.9f), w(1.0f), header(2, 0xC80D30), w(0.5f), w(10.5f)});
  EXPECT_EQ(floats(kBackMaterial + 4 * 7, 3), (std::vector<float>{0.8f, 0.9f, 1.0f}));
  // The packet's second word, at 0xC80D34, is the shininess; the 0.5 before it goes elsewhere.
  EXPECT_EQ(f(kBackMaterial + 4 * 13), 10.5f);
  EXPECT_EQ(board_peek(board, kBackFlags) & 2, 0u);
  // Through a program: back diffuse with alpha, front shininess (float).
  run({header(5, 0xDC3000), 0x20343, 0x20344, 0x20345, 0x2034F, 0x102030D, header(5, 0xDC2000), w(0.3f), w(0.2f),
       w(0.1f), w(0.05f), w(7.5f)});
  EXPECT_EQ(floats(kBackMaterial + 4 * 3, 4), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.05f}));
  EXPECT_EQ(f(kFrontMaterial + 4 * 13), 7.5f);
  // The integer write had set this bit earlier, so the float arriving through the program has to
  // clear it actively.
  EXPECT_EQ(board_peek(board, kFrontFlags) & 2, 0u);
}

TEST_F(BoardGeometry, TheTraceIsCappedButCountedAndCleared) {
  board_setVertexLimit(board, 2);
  // The bare zeros serve as y and z, since the bit pattern of 0.0f is 0.
  for (int i = 0; i < 3; ++i) run({header(3, 0xCA2200), w(float(i)), 0, 0});
  EXPECT_EQ(board_vertexCount(board), 3u);
  ASSERT_EQ(trace().size(), 2u);
  // The limit keeps the earliest vertices: x is 1 in the second entry, and the vertex with x = 2
  // is only counted.
  EXPECT_EQ(trace()[1].position[0], 1.0f);
  board_vertexClear(board);
  EXPECT_EQ(board_vertexCount(board), 0u);
  EXPECT_TRUE(trace().empty());
}

} // namespace
