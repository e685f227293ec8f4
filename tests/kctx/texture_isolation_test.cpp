// One process's resident texture against another process's command stream,
// through the booted kernel side and the board: every way a stream could
// write texture memory (the texel download port, the chips' page
// descriptors, a frame-buffer copy in texture mode with its own target or
// with the target the kernel's last copy used, a mipmap generation) is
// dropped or finds no target, and the texture keeps every texel. Each
// attack is shown to work when its words reach the board unchecked, so
// that the unchanged texture is the check's doing.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "board/texture_memory.h"
#include "dsm_texture_handles.h"
#include "kernel_owned_registers.h"
#include "kpix/kpix_fixture.h"
#include "win32/win32.h"

// Named, so that the unity batch beside the other isolation tests keeps
// their names apart.
namespace kctx_texture_isolation {
namespace {

constexpr DWORD kAttacker = 3;
constexpr uint32_t kHandle = 9;
constexpr uint16_t kSide = 16; // log2 size 4, two levels
constexpr uint32_t kLog2 = 4;
constexpr uint32_t kHwRgba = 1;
constexpr uint32_t kTextureMode = 1u << 21 | 0x9u << 12; // destination mode: texture memory, colour texels
constexpr uint32_t kGenerate = 7;
constexpr uint32_t kReleaseMember = 0x1A;
constexpr uint32_t kFourByteTexels = 6u << 12;

uint32_t packet(uint32_t address) { return packetHeader(1, address); }

class KctxTextureIsolation : public KpixBoot {
public:
  void SetUp() override {
    KpixBoot::SetUp();
    start();
    victim_ = GetCurrentProcessId();
    placeVictimTexture();
    openAttacker();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) setPixel(x, y, 0x00314151u + uint32_t(y * 8 + x));
  }
  void TearDown() override {
    win32_setCurrentProcessId(victim_);
    auto r = header<OglCmdTextureFreeProcess>(OGLCMD_TEXTURE_FREE_PROCESS);
    r.processId = victim_;
    EXPECT_EQ(command(r), 1);
    eng_endProcess(kAttacker);
    KpixBoot::TearDown();
  }

  // A two-level kSide x kSide RGBA texture of the victim, its texels all
  // different, resident in its slot.
  void placeVictimTexture() {
    storage_.resize(size_t(kSide + 2) * (kSide + 2) * 4 * 2);
    for (size_t i = 0; i < storage_.size(); ++i) storage_[i] = uint8_t(i * 37 + 11);
    request_ = TextureRequest{};
    request_.magic = TEXTURE_REQUEST_MAGIC;
    request_.flags = 1;
    request_.processId = victim_;
    request_.handle = kHandle;
    request_.slot = -1;
    request_.level0Data = reinterpret_cast<uintptr_t>(storage_.data());
    request_.levels = 2;
    request_.dimension = 2;
    request_.width = request_.height = kSide;
    request_.hwTexelFormat = uint16_t(kHwRgba);
    ASSERT_EQ(send(OGLCMD_TEXTURE_DEFINE, 3), 0u);
    send(OGLCMD_TEXTURE_GET_SLOT, 4);
    ASSERT_NE(request_.slot, -1) << "the board holds no texture memory";
    node_ = DsmTextureHandleNode{kHandle, 0, request_.slot, nullptr};
  }
  uint32_t send(uint32_t sub, uint32_t requestCommand) {
    request_.command = requestCommand;
    auto record = header<OglCmdTextureRequest>(sub);
    record.request = reinterpret_cast<uintptr_t>(&request_);
    OglResultWord out{0xCCCCCCCCu};
    EXPECT_EQ(command(record, &out, sizeof out), 1);
    return out.value;
  }

  // The attacker: another process with its own window and context.
  void openAttacker() {
    win32_setCurrentProcessId(kAttacker);
    openWindow(400, 300, 64, 32);
    attackerDc_ = dcs_.back();
    attackerRecord_ = newPrivateContext();
    attackerRecord_->writeEnableWord = 0xD1;
    attackerRecord_->drawBufferWord = attackerRecord_->readBufferWord = 7u << 16 | 0x4000;
    attackerRecord_->colourMask = attackerRecord_->drawBufferEnable = 0xFFFFFFFF;
    attacker_ = createContext(attackerRecord_.get(), attackerDc_);
    win32_setCurrentProcessId(victim_);
    ASSERT_NE(attacker_, 0u);
  }

  uint32_t group() const { return uint32_t(request_.slot) >> 4; }
  uint32_t member() const { return uint32_t(request_.slot) & 0xFu; }
  // The descriptor word of the victim's level: member, dimension 2, sizes.
  uint32_t descriptor(uint32_t levelLog2) const {
    return 1u << 28 | member() << 24 | kLog2 << 20 | levelLog2 << 16;
  }

  // Every texel of both levels as chip 0 holds it, with whether it is held.
  std::vector<uint64_t> texels() {
    std::vector<uint64_t> out;
    for (uint32_t level = 0; level < 2; ++level) {
      const uint32_t side = kSide >> level;
      for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
          BoardTexelKey key{};
          key.group = group(), key.member = member(), key.dimension = 2;
          key.textureLog2 = kLog2, key.levelLog2 = kLog2 - level, key.texelBytes = 4;
          key.x = x, key.y = y;
          bool found = false;
          const uint32_t v = boardTextureTexelRead(board_, 0, &key, &found);
          out.push_back(uint64_t(found) << 32 | v);
        }
    }
    return out;
  }

  int submitAsAttacker(const std::vector<uint32_t> &words) {
    win32_setCurrentProcessId(kAttacker);
    OglCommandBuffers pair{};
    OglCmdHeader get{};
    get.subCommand = OGLCMD_GET_COMMAND_BUFFERS;
    get.contextHandle = attacker_;
    int answer = -1;
    if (command(get, &pair, sizeof pair, attackerDc_) == 1 && pair.buffers[0]) {
      uint32_t *buffer = reinterpret_cast<uint32_t *>(pair.buffers[0]);
      std::memcpy(buffer, words.data(), words.size() * 4);
      answer = submit(attacker_, buffer, uint32_t(words.size() * 4), attackerDc_);
    }
    win32_setCurrentProcessId(victim_);
    return answer;
  }
  // The same packets written to the board with no check in between.
  void writeUnchecked(const std::vector<uint32_t> &words) {
    for (size_t i = 0; i < words.size(); i += 2) board_write(board_, words[i] & 0xFFFFFFu, words[i + 1], BOARD_SOURCE_CPU);
  }

  // The victim's kernel copy of window pixels into its own level 0.
  void victimCopy() {
    auto r = header<OglCmdTextureCopySubImage>(OGLCMD_TEXTURE_COPY_SUBIMAGE);
    r.x = 2, r.y = 2, r.fbX = 0, r.fbY = 0, r.width = 4, r.height = 2;
    r.handleNode = reinterpret_cast<uintptr_t>(&node_);
    ASSERT_EQ(command(r), 1);
  }

  // A frame-buffer copy of a 4 x 2 rectangle of the attacker's window
  // started in texture mode.
  static std::vector<uint32_t> copyInTextureMode() {
    return {packet(BOARD_REG_DST_MODE),    kTextureMode,  packet(BOARD_REG_SRC_MODE),  7u << 16 | 0x4000,
            packet(BOARD_REG_COPY_SOURCE), 400u << 16 | 300u, packet(BOARD_REG_READ_SIZE), 4u << 16 | 2,
            packet(BOARD_REG_COPY_START),  1u << 16 | 3u};
  }

  DWORD victim_ = 0;
  TextureRequest request_{};
  DsmTextureHandleNode node_{};
  std::vector<uint8_t> storage_;
  HDC attackerDc_ = nullptr;
  std::unique_ptr<DsmPrivateContext> attackerRecord_;
  uint32_t attacker_ = 0;
};

// The attacks, each from a freshly placed texture.
struct Attack {
  const char *name;
  std::vector<uint32_t> (*words)(const KctxTextureIsolation &);
};
const Attack kAttacks[] = {
    {"DownloadPort",
     [](const KctxTextureIsolation &t) -> std::vector<uint32_t> {
       return {packet(BOARD_REG_TEX_GROUP), t.group() << 8, packet(BOARD_REG_TEX_DESCRIPTOR), t.descriptor(kLog2),
               packet(BOARD_REG_TEX_DOWNLOAD_CONTROL), kFourByteTexels, packet(BOARD_REG_TEX_DOWNLOAD_ADDRESS), 0,
               packet(BOARD_REG_TEX_DATA), 0xDEADBEEF, packet(BOARD_REG_TEX_DATA), 0xDEADBEEF};
     }},
    {"PageDescriptorRelease",
     [](const KctxTextureIsolation &t) -> std::vector<uint32_t> {
       return {packet(BOARD_REG_TEX_GROUP), t.group() << 8, packet(BOARD_REG_TEX_DESCRIPTOR), t.descriptor(kLog2),
               packet(BOARD_REG_TEX_ACCESS_MODE), kReleaseMember};
     }},
    {"CopyWithItsOwnTarget",
     [](const KctxTextureIsolation &t) {
       std::vector<uint32_t> w = {packet(BOARD_REG_COPY_TEX_BASE), t.group() << 8, packet(BOARD_REG_COPY_TEX_SIZES),
                                  kLog2 << 20 | kLog2 << 16 | kLog2 << 8 | kLog2 << 4,
                                  packet(BOARD_REG_COPY_TEX_DESCRIPTOR), t.descriptor(kLog2)};
       const std::vector<uint32_t> copy = KctxTextureIsolation::copyInTextureMode();
       w.insert(w.end(), copy.begin(), copy.end());
       return w;
     }},
    {"MipmapGeneration",
     [](const KctxTextureIsolation &t) -> std::vector<uint32_t> {
       return {packet(BOARD_REG_TEX_UNIT_BASE), t.group() << 8 | t.member(), packet(BOARD_REG_TEX_UNIT_SIZES),
               kLog2 << 20 | kLog2 << 16 | kLog2 << 8 | kLog2 << 4, packet(BOARD_REG_MIPMAP_START), kGenerate};
     }},
};

class KctxTextureAttack : public KctxTextureIsolation, public ::testing::WithParamInterface<size_t> {};

TEST_P(KctxTextureAttack, AnotherProcesssStreamNeverWritesTheTexture) {
  const std::vector<uint32_t> words = kAttacks[GetParam()].words(*this);
  const std::vector<uint64_t> before = texels();
  ASSERT_EQ(submitAsAttacker(words), 1);
  EXPECT_EQ(texels(), before);
  // Unchecked, the same words do reach the texture.
  writeUnchecked(words);
  EXPECT_NE(texels(), before);
}

INSTANTIATE_TEST_SUITE_P(Streams, KctxTextureAttack, ::testing::Range(size_t(0), std::size(kAttacks)),
                         [](const ::testing::TestParamInfo<size_t> &info) { return std::string(kAttacks[info.param].name); });

// After the victim's own copy the kernel leaves no copy target behind: the
// attacker's copy in texture mode reaches nothing. Were the target left as
// the copy set it, the same words written past the check would.
TEST_F(KctxTextureIsolation, TheKernelsCopyLeavesNoTargetForALaterClientCopy) {
  victimCopy();
  const std::vector<uint64_t> afterOwnCopy = texels();
  EXPECT_EQ(reg(BOARD_REG_COPY_TEX_DESCRIPTOR), 0u);
  ASSERT_EQ(submitAsAttacker(copyInTextureMode()), 1);
  EXPECT_EQ(texels(), afterOwnCopy);
  EXPECT_EQ(reg(BOARD_REG_DST_MODE) & kTextureMode, kTextureMode) << "the stream's mode word itself passes";

  board_write(board_, BOARD_REG_COPY_TEX_DESCRIPTOR, descriptor(kLog2), BOARD_SOURCE_CPU);
  board_write(board_, BOARD_REG_COPY_TEX_BASE, group() << 8, BOARD_SOURCE_CPU);
  writeUnchecked(copyInTextureMode());
  EXPECT_NE(texels(), afterOwnCopy);
}

// The register escape refuses the same registers.
TEST_F(KctxTextureIsolation, TheRegisterEscapeRefusesTextureMemoryRegisters) {
  const std::vector<uint64_t> before = texels();
  for (uint32_t address :
       {BOARD_REG_TEX_ACCESS_MODE, BOARD_REG_TEX_DESCRIPTOR, BOARD_REG_TEX_GROUP, BOARD_REG_TEX_DOWNLOAD_CONTROL,
        BOARD_REG_TEX_DOWNLOAD_ADDRESS, BOARD_REG_TEX_DATA, BOARD_REG_TEX_SWIZZLE, BOARD_REG_COPY_TEX_BASE,
        BOARD_REG_COPY_TEX_SIZES, BOARD_REG_COPY_TEX_DESCRIPTOR, BOARD_REG_MIPMAP_START}) {
    const EscWriteRegister write{address, address == BOARD_REG_MIPMAP_START ? kGenerate : kReleaseMember};
    win32_setCurrentProcessId(kAttacker);
    EXPECT_EQ(ExtEscape(attackerDc_, ESC_WRITE_REGISTER, sizeof write, reinterpret_cast<LPCSTR>(&write), 0, nullptr),
              0)
        << std::hex << address;
    win32_setCurrentProcessId(victim_);
  }
  EXPECT_EQ(texels(), before);
}

} // namespace
} // namespace kctx_texture_isolation
