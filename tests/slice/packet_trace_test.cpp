// Decoding command streams and naming registers for the demo's trace.
#include <gtest/gtest.h>

#include "packet_trace.h"
#include "register_table.h"

namespace {

// Each case feeds raw words to the decoder and compares packets and the truncation flag. A header
// holds the data count in its top five bits and the address in its low 24: 0x18CA2200 gives count
// 3 and address 0xCA2200.
TEST(PacketTrace, DecodesStreamsAsTheBoardWalksThem) {
  struct Case {
    const char *what;
    std::vector<uint32_t> words;
    // A cut packet is still listed, holding just the data words that were present.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> packets; // address, data
    bool truncated;
  };
  const Case cases[] = {
      {"empty words are skipped", {0, 0x18CA2200u, 1, 2, 3, 0}, {{0xCA2200u, {1, 2, 3}}}, false},
      {"two packets", {0x08CB0020u, 4, 0x10C803C0u, 5, 6}, {{0xCB0020u, {4}}, {0xC803C0u, {5, 6}}}, false},
      {"a header of count 0 is a packet without data", {0x00A00404u, 0x08A00404u, 9}, {{0xA00404u, {}}, {0xA00404u, {9}}}, false},
      {"a packet running past the end is cut", {0x18CA2200u, 1, 2}, {{0xCA2200u, {1, 2}}}, true},
      {"bits 24-26 are not part of the address", {0x0FCA2200u, 7}, {{0xCA2200u, {7}}}, false},
  };
  for (const Case &c : cases) {
    // Starts as the opposite of the expected value, so a decoder that never writes the flag fails
    // in either direction.
    bool truncated = !c.truncated;
    const std::vector<TracePacket> packets = trace_decodeStream(c.words.data(), c.words.size(), &truncated);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(packets.size(), c.packets.size()) << c.what;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].address, c.packets[i].first) << c.what;
      EXPECT_EQ(packets[i].words, c.packets[i].second) << c.what;
    }
    EXPECT_EQ(truncated, c.truncated) << c.what;
  }
}

// A name's suffix counts 32-bit registers from the start of its run, not bytes: 0xC8037C lies 0x3C
// = 60 bytes past 0xC80340, hence DEVICE_MATRIX+15.
TEST(PacketTrace, NamesRegistersAndRunsFromTheOneTable) {
  EXPECT_EQ(trace_registerName(0xCA2200u), "VERTEX3");
  EXPECT_EQ(trace_registerName(0xCA2208u), "VERTEX3+2");
  EXPECT_EQ(trace_registerName(0xC8037Cu), "DEVICE_MATRIX+15");
  EXPECT_EQ(trace_registerName(0xC80380u), "EYE_NORMAL_MATRIX"); // the next run, not DEVICE_MATRIX+16
  EXPECT_EQ(trace_registerName(0xCA2201u), "");                  // not a register boundary
  EXPECT_EQ(trace_registerName(0x123450u), "");
  EXPECT_EQ(trace_registerAddress("DEVICE_MATRIX"), 0xC80340u);
  // Zero is the answer for an unknown name, whereas an unknown address gives an empty string.
  EXPECT_EQ(trace_registerAddress("NO_SUCH_REGISTER"), 0u);

  EXPECT_EQ(trace_registerGroup(0xCA2200u), REG_GROUP_VERTEX);
  EXPECT_EQ(trace_registerGroup(0xC90120u), REG_GROUP_LIGHTS);
  EXPECT_EQ(trace_registerGroup(0x921304u), REG_GROUP_FRAME);
  EXPECT_EQ(trace_registerGroup(0xB24800u), REG_GROUP_ENGINE2D);
  // An address outside the specific groups still gets a group, the catch-all, so a caller can
  // total packets by group without a special case.
  EXPECT_EQ(trace_registerGroup(0x000010u), REG_GROUP_OTHER);
  EXPECT_STREQ(trace_groupTitle(REG_GROUP_OTHER), "other registers");
}

TEST(PacketTrace, FormatsOneLinePerPacket) {
  const uint32_t vertex[] = {0x18CA2200u, 0x3F800000u, 0x40000000u, 0x00000000u};
  // at(0) throws if nothing was decoded, which fails the test instead of reading past an empty
  // vector.
  const TracePacket packet = trace_decodeStream(vertex, 4).at(0);
  // The bracketed tail shows the same words read as IEEE floats: 0x3F800000 is 1 and 0x40000000 is
  // 2. The padding is part of the expected text.
  EXPECT_EQ(trace_formatPacket(packet),
            "VERTEX3                  0xCA2200  3: 0x3F800000 0x40000000 0x00000000  (1 2 0)");
  // Control words are not shown as floats; unnamed registers show "-".
  const uint32_t control[] = {0x08CB0008u, 0x808u, 0x08D01208u, 0xFFFFFF00u, 0x08DC31C0u, 0x28C10u};
  const std::vector<TracePacket> packets = trace_decodeStream(control, 6);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(trace_formatPacket(packets[0]), "RASTER_CONTROL           0xCB0008  1: 0x00000808");
  EXPECT_EQ(trace_formatPacket(packets[1]), "-                        0xD01208  1: 0xFFFFFF00");
  // 0xDC31C0 is 0x1C0 = 448 bytes into the run, and 448 / 4 = 112.
  EXPECT_EQ(trace_formatPacket(packets[2]), "INPUT_PROGRAMS+112       0xDC31C0  1: 0x00028C10");
}

} // namespace
