// The benchmarks' sink board ("Board.SinkStreams" 1) takes submitted
// streams without carrying them out. The kernel side must not notice: the
// same hostile stream is copied, checked and handed over word for word as
// on a board that runs it, and only the running differs.
#include <vector>

#include "kctx_fixture.h"
#include "registry/registry.h"

namespace {

constexpr uint32_t kFillColour = 0xA0083C; // a register clients write

class KctxSinkBoard : public KctxBoot, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    useOwnRegistry();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\Device0", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD sink = GetParam() ? 1 : 0;
    ASSERT_EQ(RegSetValueExA(key, "Board.SinkStreams", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&sink),
                             sizeof sink),
              ERROR_SUCCESS);
    RegCloseKey(key);
    boot();
    openWindow(40, 40, 200, 150);
    context_ = newPrivateContext();
    handle_ = createContext(context_.get(), dc_);
    ASSERT_NE(handle_, 0u);
  }
  bool sink() const { return GetParam(); }

  std::unique_ptr<DsmPrivateContext> context_;
  uint32_t handle_ = 0;
};

TEST_P(KctxSinkBoard, TheBoardIsHandedTheSameCheckedStream) {
  BoardOptions options;
  board_options(board_, &options);
  EXPECT_EQ(options.sinkStreams, sink() ? 1u : 0u);

  // Packets reaching the clip rectangles, their read-back copies, the
  // window-ID table and the lower aperture, between two a client may send.
  const std::vector<uint32_t> stream = {
      packetHeader(1, kFillColour), 0x112233,
      packetHeader(2, 0xA00900), 0, 0x07FF07FF,
      packetHeader(1, 0x92086C), 0,
      packetHeader(3, 0x921300), 3, 3, 3,
      packetHeader(1, 0x249000), 0x100,
      0,
      packetHeader(1, kFillColour), 0x445566,
  };
  std::vector<uint32_t> checked = stream;
  for (size_t first : {2, 5, 7, 11})
    for (size_t k = first; k <= first + (stream[first] >> 27); ++k) checked[k] = 0;

  const std::vector<uint32_t> clip = {reg(0xA00900), reg(0xA00904), reg(0xA0086C), reg(0x921300)};
  clearLog();
  ASSERT_EQ(submitPair(handle_, stream), 1);

  // What the kernel side handed over, in its DMA buffer.
  const DrvDmaBuffer *buffer = module().service.dmaBuffers[DRV_DMA_COMMAND0];
  ASSERT_NE(buffer, nullptr);
  const auto *handed = reinterpret_cast<const uint32_t *>(buffer->kernelAddress);
  EXPECT_EQ(std::vector<uint32_t>(handed, handed + stream.size()), checked);
  // The client's stream is the last the board took (the kernel's clip load
  // may come first).
  ASSERT_GE(board_streamCount(board_), 1u);
  BoardStreamRecord record{};
  ASSERT_TRUE(board_streamRecord(board_, board_streamCount(board_) - 1, &record));
  EXPECT_EQ(record.words, stream.size());

  // Nothing kernel-owned changed either way; the allowed packets ran only
  // on the board that runs streams.
  EXPECT_EQ((std::vector<uint32_t>{reg(0xA00900), reg(0xA00904), reg(0xA0086C), reg(0x921300)}), clip);
  const std::vector<uint32_t> ran = sink() ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x112233, 0x445566};
  EXPECT_EQ(dmaValuesAt(kFillColour), ran);
  EXPECT_EQ(record.packets, sink() ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(BothBoards, KctxSinkBoard, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Sink" : "Running"; });

} // namespace
