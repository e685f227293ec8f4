// The vertex-format cache, the input programs, the packed copy and the
// array entries.
#include "dsm/dsm_world.h"
#include "dsm_immediate_table.h"
#include "dsm_command_stream.h"
#include "dsm_packets.h"
#include "dsm_vertex_formats.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace dsm_test {
namespace {

using Words = std::vector<uint32_t>;

// Drives the vertex-format code on a new context and compares the raw command words it writes with
// expected packets. Programming a format loads copies of its input program into a cache block and
// sets loadedFormat, packetWords and dataAddress; the packed and array calls then send their data
// to that address, so tests that expect plain data packets program the format first. A packet
// header holds its word count from bit 27 up and the target address below: 0x30DC2000 is six words
// to 0xDC2000. Kept images are checked by sending the same vertices with and without one.
class DsmFormats : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    createAndInit(rgbaFormat(8, 8, 8, 8, 24));
  }
  // Returns the words between the write pointer before and after the call. This holds only while
  // the call stays in the current buffer: a submission that moves the pointer back would make the
  // range meaningless. The cast gives both iterators one type, as the range constructor requires.
  Words written(const std::function<void()> &call) {
    const uint32_t *start = priv->cmdWritePtr;
    call();
    return Words(start, static_cast<const uint32_t *>(priv->cmdWritePtr));
  }
};

TEST_F(DsmFormats, WordsPerVertexToVerticesPerPacket) {
  // The pairs sit on both sides of each step. At most four vertices share a packet, and the shared
  // packets stay within 30 words: 3 * 10 fits but 3 * 11 does not, 2 * 15 fits but 2 * 16 does
  // not. A lone vertex stops at 29 words, and 0 means that no packet can hold it.
  const std::pair<uint32_t, uint32_t> cases[] = {{2, 4}, {7, 4}, {8, 3}, {10, 3}, {11, 2},
                                                 {15, 2}, {16, 1}, {29, 1}, {30, 0}, {59, 0}};
  for (const auto &[n, v] : cases) EXPECT_EQ(vtCorvanDSM_vertsPerPacket(n), v) << n;
}

TEST_F(DsmFormats, InputProgramsFollowTheStorageOrder) {
  struct Case {
    uint32_t format;
    Words program;
    bool latch;
  };
  const Case cases[] = {
      {0xA, {0x28820, 0x28821, 0x28822, 0x28880, 0x28881, 0x28882}, false},
      {0x1, {0x28880, 0x828881}, false},
      {0x482, {0x28C10, 0x628C11, 0xB88D8, 0x28880, 0x28881, 0x28882}, false},
      // Edge flag, three texture coordinates, a four-coordinate vertex.
      {0x2A04, {0x28100, 0x28C10, 0x28C11, 0x428C12, 0x28C80, 0x28C81, 0x28C82, 0x28C83}, false},
      {0x8000 | 0x2, {0x20303, 0x20304, 0x20305, 0x2030F, 0x28880, 0x28881, 0x28882}, false},
      {0x4000 | 0x2, {0x20300, 0x20301, 0x20302, 0x7100E, 0x28880, 0x28881, 0x28882}, true},
      {0x1000000 | 0x40000 | 0x2, {0x202034D, 0x102030D, 0x28880, 0x28881, 0x28882}, false},
      {0x100 | 0x2, {0x7100E, 0x7100E, 0x7100E, 0x28880, 0x28881, 0x28882}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    Words program(64);
    bool latch = false;
    // The return value is the program's length in words, so the 64-word scratch vector is cut to
    // it before the comparison.
    const uint32_t n = vtCorvanDSM_formatProgram(priv, c.format, program.data(), &latch);
    program.resize(n);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(latch, c.latch);
  }
  // With these bits set, the four diffuse words turn into skip words (0x7100E) instead of
  // disappearing. The program stays seven words long and still matches the stride of the vertex
  // data. The last argument may be null when the latch answer is not wanted.
  priv->frontColorMaterialBits = 2;
  Words program(64);
  program.resize(vtCorvanDSM_formatProgram(priv, 0x8000 | 0x2, program.data(), nullptr));
  EXPECT_EQ(program, (Words{0x7100E, 0x7100E, 0x7100E, 0x7100E, 0x28880, 0x28881, 0x28882}));
}

TEST_F(DsmFormats, ANormalAndVertexFormatGoesFourVerticesAPacket) {
  const Words upload = written([&] { vtCorvanDSM_programVertexFormat(priv, 0xA); });
  ASSERT_EQ(priv->loadedFormat, 0xAu);
  EXPECT_EQ(priv->vertsPerPacket, 4u);
  EXPECT_EQ(priv->packetWords, 24u);
  EXPECT_EQ(priv->dataAddress, 0xDC2000u);
  // Four copies of the six program words, one per vertex slot.
  EXPECT_EQ(upload[0], 0x30DC3000u);
  // Each copy takes seven words of the stream, a header and six program words, so the headers
  // stand at 0, 7, 14 and 21. Their addresses advance by 24 bytes, which puts the fourth at
  // 0xDC3000 + 3 * 24 = 0xDC3048.
  EXPECT_EQ(upload[7], 0x30DC3018u);
  EXPECT_EQ(upload[21], 0x30DC3048u);
  std::vector<uint32_t> data(6 * 5);
  for (size_t i = 0; i < data.size(); ++i) data[i] = w(float(i));
  const Words copy = written([&] { vtCorvanDSM_packedCopy(0xA, 5, 6, data.data()); });
  ASSERT_GE(copy.size(), 25u + 7u);
  // Five vertices of six words make 30 words: one full packet of 24 and a remainder of 6. The
  // remainder starts again at the block's data address, because its vertex uses the first program
  // copy.
  EXPECT_EQ(copy[0], 0xC0DC2000u); // 24 words
  EXPECT_EQ(copy[25], 0x30DC2000u); // the last vertex alone
  EXPECT_EQ(Words(copy.begin() + 26, copy.begin() + 32), Words(data.begin() + 24, data.end()));
}

TEST_F(DsmFormats, CacheHitsEvictionAndWrapAround) {
  // Eight one-block formats (at most 3 words a vertex) fill the cache.
  const uint32_t formats[] = {0x1, 0x2, 0x41, 0x81, 0x201, 0x2001, 0x40001, 0x1000001};
  for (uint32_t f : formats) vtCorvanDSM_programVertexFormat(priv, f);
  // The lookup answers the entry number plus one, so that 0 can mean the format is not cached.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, formats[i]), i + 1);
  EXPECT_EQ(priv->nextBlock, 8u);
  // A hit uploads nothing.
  EXPECT_TRUE(written([&] { vtCorvanDSM_programVertexFormat(priv, 0x2); }).empty());
  // Although nothing is uploaded, a hit must still point the data address at the format's own
  // block. Blocks are 56 bytes (14 words) apart, and 0x2 lives in block 1.
  EXPECT_EQ(priv->dataAddress, 0xDC2000u + 56);
  // A two-block format (24 words a packet) wraps to block 0, drops the
  // owners of blocks 0 and 1 and takes the entry of the last.
  vtCorvanDSM_programVertexFormat(priv, 0xA);
  // 24 words need two blocks of 14. Both former owners have to go, since their programs are
  // overwritten; leaving either one findable would send its data through the wrong program.
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0x1), 0u);
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0x2), 0u);
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0xA), 2u);
  EXPECT_EQ(priv->dataAddress, 0xDC2000u);
  EXPECT_EQ(priv->nextBlock, 2u);
  // The next allocation takes the block after it and evicts its owner.
  vtCorvanDSM_programVertexFormat(priv, 0x1);
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0x41), 0u);
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0x1), 3u);
  EXPECT_EQ(priv->dataAddress, 0xDC2000u + 2 * 56);
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0x81), 4u);
}

TEST_F(DsmFormats, MaterialOnlyFormatsLoadNoProgramAndGoThroughTheMaterialEntry) {
  // The second word is the record's length including its two leading words, here 2 + 4 for one
  // four-word colour.
  const uint32_t data[] = {0x80000004, 2 + 4, w(0.1f), w(0.2f), w(0.3f), w(0.4f)};
  const Words words = written([&] { vtCorvanDSM_packedVertices(0x8000, 6, 4, data, nullptr); });
  EXPECT_EQ(priv->loadedFormat, 0x8000u | DSM_FORMAT_UNRUNNABLE);
  // The diffuse colour is split because its alpha register is not next to the other three: three
  // words go to 0xC80C0C and one to 0xC80C3C. Only the tail is compared, as other words may
  // precede it.
  EXPECT_EQ(Words(words.end() - 6, words.end()),
            (Words{0x18C80C0C, w(0.1f), w(0.2f), w(0.3f), 0x08C80C3C, w(0.4f)}));
}

TEST_F(DsmFormats, PackedStreamsWriteTheBoundaryBlockAndCopyWithoutReupload) {
  vtCorvanDSM_programVertexFormat(priv, 0x2);
  // Two records of 8 and 5 words give the length of 13. The first has the top bit set and mode 4
  // (GL_TRIANGLES), and a begin packet is expected for it; the second has 0 there and only adds a
  // vertex to the open primitive.
  const uint32_t data[] = {0x80000004, 2 + 6, w(1), w(2), w(3), w(4), w(5), w(6), 0, 2 + 3, w(7), w(8), w(9)};
  const Words words = written([&] { vtCorvanDSM_packedVertices(0x2, 13, 3, data, nullptr); });
  // No packet to the program area at 0xDC3000 may appear, because the format is already loaded.
  // The boundary block comes before the begin, then two vertices go as six words and the last as
  // three.
  const Words expected = {0x08CA0800, 0xDEADBEEF, 0x10DC21C8, priv->formatSelectData, 0, 0, 0,
                          0x08CB0020, GL_TRIANGLES, 0x30DC2000, w(1), w(2), w(3), w(4), w(5), w(6),
                          0x18DC2000, w(7), w(8), w(9)};
  ASSERT_GE(words.size(), expected.size());
  EXPECT_EQ(Words(words.begin(), words.begin() + long(expected.size())), expected);
}

// A display list's kept image of a primitive's packets is copied in runs as
// large as the buffer takes; the words and the submissions must be those of
// packet-by-packet writing wherever the write pointer starts, for every
// buffer size and for runs that end just past the bulk limit.
TEST_F(DsmFormats, AKeptImageSendsTheWordsAndSubmissionsOfThePackets) {
  kernelSuppliesBuffers();
  ASSERT_TRUE(vtCorvanDSM_setUpCommandBuffers(priv));
  struct Sent {
    std::vector<Words> submissions;
    Words pending; // written, not yet submitted
    bool operator==(const Sent &) const = default;
  };
  // Both runs must start from the same state to be comparable. The buffer is rewound to the first
  // one and the part before the write pointer is zeroed, since those words become part of the
  // first submission or of the pending words.
  const auto send = [&](const Words &data, uint32_t count, uint32_t words, uint32_t startByte, const uint32_t *image) {
    priv->cmdStart = priv->cmdBuffers[0];
    std::fill(priv->cmdStart, priv->cmdStart + startByte / 4, 0u);
    priv->cmdWritePtr = priv->cmdStart + startByte / 4;
    k().log.clear();
    vtCorvanDSM_sendVertexData(priv, data.data(), count, words, image);
    Sent sent;
    for (const LoggedEscape &e : k().of(OGLCMD_SUBMIT_COMMANDS)) sent.submissions.push_back(e.submitted);
    sent.pending.assign(priv->cmdStart, priv->cmdWritePtr);
    return sent;
  };
  // Vertex; colour, normal and vertex; four-component colour and vertex;
  // a vertex of 16 words (one a packet).
  const uint32_t formats[] = {0x2, 0x1A, 0x22, 0x2000 | 0x1000 | 0x20 | 0x8 | 0x4};
  for (const uint32_t format : formats) {
    vtCorvanDSM_programVertexFormat(priv, format);
    ASSERT_FALSE(priv->loadedFormat & DSM_FORMAT_UNRUNNABLE) << format;
    // A null program pointer asks only for the length.
    const uint32_t words = vtCorvanDSM_formatProgram(priv, format, nullptr, nullptr);
    for (const uint32_t bufferBytes : {65536u, 20480u, 4096u}) {
      priv->cmdBufferSize = bufferBytes;
      // The guard keeps the unsigned subtraction from wrapping when the buffer is no larger than
      // the reserve.
      const uint32_t bulkEdge = bufferBytes > DSM_BULK_RESERVE_BYTES ? bufferBytes - DSM_BULK_RESERVE_BYTES : 0;
      // Starts on either side of the bulk limit, rounded down to 8 bytes, and one close to the end
      // of the buffer. Starts that leave 512 bytes or less are skipped below, such as 4000 in a
      // 4096-byte buffer.
      for (const uint32_t startByte : {0u, 8u, 4000u, bulkEdge & ~7u, (bulkEdge + 8) & ~7u, bufferBytes - 2048}) {
        if (startByte >= bufferBytes - 512) continue;
        // The first count is a division rounded up: the fewest vertices whose words exceed the
        // bulk threshold, and so the shortest primitive that gets an image.
        for (const uint32_t count : {(DSM_BULK_ABOVE_WORDS + 1 + words - 1) / words, 1000u, 9999u}) {
          SCOPED_TRACE(testing::Message() << "format " << format << " buffer " << bufferBytes << " start "
                                          << startByte << " vertices " << count);
          Words data(size_t(count) * words);
          // The odd multiplier makes the words differ from one another, so a dropped, repeated or
          // swapped word cannot go unnoticed.
          for (size_t i = 0; i < data.size(); ++i) data[i] = uint32_t(i * 2654435761u);
          const uint32_t imageWords = vtCorvanDSM_vertexImageWords(priv, count, words);
          ASSERT_GT(imageWords, 0u);
          Words image(imageWords);
          vtCorvanDSM_vertexImage(priv, data.data(), count, words, image.data());
          const Sent plain = send(data, count, words, startByte, nullptr);
          const Sent copied = send(data, count, words, startByte, image.data());
          EXPECT_EQ(copied.submissions.size(), plain.submissions.size());
          EXPECT_TRUE(copied == plain);
        }
      }
    }
  }
  // Too short for runs, or a vertex too long for one packet: no image.
  vtCorvanDSM_programVertexFormat(priv, 0x1A);
  // Rounding down keeps the nine-word vertices at or below the threshold, the other side of the
  // smallest count used above.
  EXPECT_EQ(vtCorvanDSM_vertexImageWords(priv, DSM_BULK_ABOVE_WORDS / 9, 9), 0u);
}

TEST_F(DsmFormats, ArrayElementWritesThePerVertexPackets) {
  const GLfloat vertices[] = {1, 2, 3, 4, 5, 6};
  const GLushort indices[] = {1, 0};
  // This assigns the whole word, leaving the vertex array as the only enabled array.
  gl->enableWords[OGL_ENABLE_WORD_CLIENT] = OGL_ENABLE_VERTEX_ARRAY;
  gl->vertexArrays.vertexPointer = OglClientArray{vertices, 3, GL_FLOAT, 12, 0, 0};
  const Words direct = written([&] { vtCorvanDSM_glVertex3fv(vertices + 3); });
  EXPECT_EQ(written([] { vtCorvanDSM_glArrayElement(1); }), direct);
  const Words both = written([&] { vtCorvanDSM_arrayIndexedVertices(GL_POINTS, 2, GL_UNSIGNED_SHORT, indices); });
  // Index 1 comes first, so the second vertex leads. The expected words hold vertex packets only,
  // with no begin or end for GL_POINTS.
  EXPECT_EQ(both, (Words{0x18CA2200, w(4), w(5), w(6), 0x18CA2200, w(1), w(2), w(3)}));
  EXPECT_EQ(written([] { vtCorvanDSM_arrayVertices(GL_POINTS, 0, 2); }),
            (Words{0x18CA2200, w(1), w(2), w(3), 0x18CA2200, w(4), w(5), w(6)}));
}

TEST_F(DsmFormats, InterleavedArraysGoAsPackedVertices) {
  // Two elements of a normal and a vertex, 24 bytes each. Together they are 12 words, which gives
  // the single header 0x60DC2000 (12 << 27).
  const GLfloat data[] = {0, 0, 1, 1, 2, 3, 0, 1, 0, 4, 5, 6};
  OglClientVertexArrayAttrib &arrays = gl->vertexArrays;
  arrays.interleavedActive = 1;
  arrays.interleavedFormat = GL_N3F_V3F;
  arrays.interleavedElementSize = 24;
  arrays.interleavedPointer = data;
  vtCorvanDSM_programVertexFormat(priv, 0xA);
  const Words words = written([] { vtCorvanDSM_arrayVertices(GL_POINTS, 0, 2); });
  Words expected = {0x60DC2000};
  for (GLfloat f : data) expected.push_back(w(f));
  ASSERT_GE(words.size(), expected.size());
  EXPECT_EQ(Words(words.begin(), words.begin() + long(expected.size())), expected);
}

TEST_F(DsmFormats, ResetVertexFormatsDropsMaterialFormats) {
  vtCorvanDSM_programVertexFormat(priv, 0x8002);
  vtCorvanDSM_programVertexFormat(priv, 0x2);
  // The bit is changed by hand so that the words sent afterwards can be shown to carry the current
  // select value and not the one from programming time.
  const uint32_t select = priv->formatSelectData | 0x1; // a light enabled
  priv->formatSelectData = select;
  const Words words = written([] { vtCorvanDSM_resetVertexFormats(); });
  // Only the format with a material part (0x8000) is dropped; the plain vertex format keeps its
  // entry.
  EXPECT_EQ(vtCorvanDSM_findVertexFormat(priv, 0x8002), 0u);
  EXPECT_NE(vtCorvanDSM_findVertexFormat(priv, 0x2), 0u);
  ASSERT_GE(words.size(), 5u);
  EXPECT_EQ(Words(words.begin() + 2, words.begin() + 5), (Words{0x10DC21C8, select, 0}));
}

} // namespace
} // namespace dsm_test
