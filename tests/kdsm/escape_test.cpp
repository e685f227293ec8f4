// The escape dispatcher: escape numbers, sub-command numbers and binding,
// record sizes, the busy answer, and the small handlers (module name,
// counters, register reads and writes, occlusion, state snapshot, settings,
// OPENGL_GETINFO).
#include <set>
#include <vector>

#include "kdsm_fixture.h"

namespace {

// Sub-commands whose handlers are not built yet: they answer 0 and do
// nothing. Every row has its handler now.
const std::set<uint32_t> kNotYetBuilt = {};

class KdsmEscape : public KdsmFixture {
protected:
  void SetUp() override {
    KdsmFixture::SetUp();
    bindModule(1280, 1024, 32);
  }

  // A record of the row's size for sub-command s, fields zero unless the
  // handler needs a valid client address.
  std::vector<uint8_t> record(uint32_t s) {
    const OglCmdInfo *info = oglCmdInfo(s);
    std::vector<uint8_t> bytes(info ? info->inBytes : sizeof(OglCmdHeader), 0);
    OglCmdHeader header{};
    header.subCommand = s;
    std::memcpy(bytes.data(), &header, sizeof header);
    if (s == OGLCMD_GET_STATE_REGISTERS) {
      OglCmdGetStateRegisters r{header, reinterpret_cast<uintptr_t>(&snapshot_)};
      std::memcpy(bytes.data(), &r, sizeof r);
    } else if (s == OGLCMD_READ_SETTING) {
      OglCmdReadSetting r{header, reinterpret_cast<uintptr_t>(settingName_), reinterpret_cast<uintptr_t>(settingValue_),
                          sizeof settingValue_, reinterpret_cast<uintptr_t>(&settingFound_)};
      std::memcpy(bytes.data(), &r, sizeof r);
    }
    return bytes;
  }

  ULONG command(const std::vector<uint8_t> &input, ULONG inputSize, std::vector<uint8_t> &output, ULONG outputSize) {
    return escape(OPENGL_CMD, input.data(), inputSize, output.empty() ? nullptr : output.data(), outputSize);
  }

  uint32_t outputWord(const std::vector<uint8_t> &output) {
    uint32_t word;
    std::memcpy(&word, output.data() + offsetof(OglCmdWord, value), sizeof word);
    return word;
  }

  KdsmStateSnapshot snapshot_{};
  const char *settingName_ = "CdBufferSize";
  char settingValue_[32] = {}; // the device module's byte text
  uint32_t settingFound_ = 0xCCCCCCCC;
};

TEST_F(KdsmEscape, QueryEscapeSupport) {
  const struct {
    uint32_t escape;
    ULONG answer;
  } cases[] = {{4352, 1},  {4353, 1},  {4354, 1},  {17001, 1}, {17002, 1}, {17003, 1}, {17004, 1},
               {4351, 0},  {4355, 0},  {17000, 0}, {17005, 0}, {17010, 0}, {8, 0},     {0, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(escape(QUERYESCSUPPORT, &c.escape, sizeof c.escape), c.answer) << c.escape;
  const uint32_t supported = 4353;
  EXPECT_EQ(escape(QUERYESCSUPPORT, &supported, 2), 0u);
  EXPECT_EQ(escape(12345, &supported, sizeof supported), 0u);
}

TEST_F(KdsmEscape, SubCommandNumbers) {
  std::vector<uint8_t> none;
  for (uint32_t s : {0u, 64u, 4u, 7u, 15u, 18u, 30u, 40u, 49u, 55u, 56u, 0xFFFFFFFFu}) {
    OglCmdHeader header{};
    header.subCommand = s;
    EXPECT_EQ(escape(OPENGL_CMD, &header, sizeof header), 0u) << s;
  }
  const OglCmdHeader nop{OGLCMD_NOP, 0, 0, 0, 0};
  EXPECT_EQ(escape(OPENGL_CMD, &nop, sizeof nop), 1u);
  EXPECT_EQ(escape(OPENGL_CMD, &nop, 3), 0u);
  EXPECT_EQ(escape(OPENGL_CMD, nullptr, sizeof nop), 0u);
  EXPECT_FALSE(boardWritten());
}

TEST_F(KdsmEscape, HandlersStillToComeAnswerZeroAndDoNothing) {
  for (uint32_t s = OGLCMD_FIRST; s <= OGLCMD_LAST; ++s) {
    const OglCmdInfo *info = oglCmdInfo(s);
    if (!info)
      continue;
    SCOPED_TRACE(info->name);
    EXPECT_EQ(vtKdsm_commandHandler(s) == nullptr, kNotYetBuilt.count(s) == 1);
    if (!kNotYetBuilt.count(s))
      continue;
    std::vector<uint8_t> input = record(s);
    std::vector<uint8_t> output(256, 0xCC);
    EXPECT_EQ(command(input, ULONG(input.size()), output, ULONG(output.size())), 0u);
    EXPECT_EQ(output, std::vector<uint8_t>(256, 0xCC));
  }
  EXPECT_FALSE(boardWritten());
}

TEST_F(KdsmEscape, EveryRecordOrOutputOneByteShortAnswersZeroAndChangesNothing) {
  setText("CdBufferSize", "4096");
  for (uint32_t s = OGLCMD_FIRST; s <= OGLCMD_LAST; ++s) {
    const OglCmdInfo *info = oglCmdInfo(s);
    if (!info)
      continue;
    SCOPED_TRACE(info->name);
    const std::vector<uint8_t> input = record(s);
    const uint32_t counters[4] = {1, 2, 3, 4};
    std::memcpy(module().statCounters, counters, sizeof counters);
    const KdsmStateSnapshot snapshotBefore = snapshot_;
    const uint32_t foundBefore = settingFound_;
    const ULONG outputBytes = info->outBytes ? info->outBytes : 16;
    const std::vector<uint8_t> sentinel(outputBytes, 0xCC);
    std::vector<uint8_t> output = sentinel;

    clearLog();
    EXPECT_EQ(command(input, info->inBytes - 1, output, outputBytes), 0u);
    if (info->outBytes) {
      EXPECT_EQ(command(input, info->inBytes, output, info->outBytes - 1), 0u);
    }
    EXPECT_FALSE(boardWritten());
    EXPECT_EQ(output, sentinel);
    EXPECT_EQ(std::memcmp(module().statCounters, counters, sizeof counters), 0);
    EXPECT_EQ(std::memcmp(&snapshot_, &snapshotBefore, sizeof snapshot_), 0);
    EXPECT_EQ(settingFound_, foundBefore);

    // The whole record is answered as its row says.
    const ULONG answer = command(input, info->inBytes, output, outputBytes);
    // Stereo answers 0 when the width does not refuse it.
    // Rows that answer their handler's result: zero fields name no layer
    // plane, and this world has no engine device for a context's driver
    // object.
    ULONG expected = kNotYetBuilt.count(s) || s == OGLCMD_APPLY_STEREO_SETTINGS ? 0 : 1;
    if (s >= OGLCMD_DESCRIBE_LAYER_PLANE && s <= OGLCMD_REALIZE_LAYER_PALETTE)
      expected = 0;
    if (s == OGLCMD_CREATE_CONTEXT)
      expected = ULONG(-2);
    // Nor a context of the caller's for the rows that read registers.
    if (s == OGLCMD_READ_REGISTER || s == OGLCMD_GET_STATE_REGISTERS || s == OGLCMD_QUERY_OCCLUSION)
      expected = 0;
    // This world has no window for the rows that act on one.
    if (info->needsWindowObject)
      expected = 0;
    EXPECT_EQ(answer, expected);
  }
  EXPECT_EQ(settingFound_, 1u);
  EXPECT_EQ(std::string(settingValue_), "4096");
}

TEST_F(KdsmEscape, BusyWhileTwoDevicesAreAttached) {
  module().attachCount = 2;
  const OglCmdHeader nop{OGLCMD_NOP, 0, 0, 0, 0};
  EXPECT_EQ(escape(OPENGL_CMD, &nop, sizeof nop), ULONG(OGL_ESCAPE_BUSY));
  EXPECT_EQ(escape(OPENGL_CMD, &nop, 0), ULONG(OGL_ESCAPE_BUSY));
  const OglWndobjSetup setup{0, 1};
  EXPECT_EQ(escape(WNDOBJ_SETUP, &setup, sizeof setup), ULONG(OGL_ESCAPE_BUSY));
  uint32_t offset = 0, word = 0;
  EXPECT_EQ(escape(ESC_READ_REGISTER, &offset, 4, &word, 4), ULONG(OGL_ESCAPE_BUSY));
  // The register write locks the caller's context and submits a stream, as
  // a command does: busy too, whatever its record.
  const EscWriteRegister write{0xA0084C, 5};
  EXPECT_EQ(escape(ESC_WRITE_REGISTER, &write, sizeof write), ULONG(OGL_ESCAPE_BUSY));
  EXPECT_EQ(escape(ESC_WRITE_REGISTER, &write, 0), ULONG(OGL_ESCAPE_BUSY));
  // The others do not check.
  const uint32_t query = 0;
  OglGetInfoOutput info{};
  EXPECT_EQ(escape(OPENGL_GETINFO, &query, 4, &info, sizeof info), 1u);
  const uint32_t supported = 4352;
  EXPECT_EQ(escape(QUERYESCSUPPORT, &supported, 4), 1u);
  module().attachCount = 1;
  EXPECT_EQ(escape(OPENGL_CMD, &nop, sizeof nop), 1u);
  // Not busy, the write is refused: this world has no context for it.
  EXPECT_EQ(escape(ESC_WRITE_REGISTER, &write, sizeof write), 0u);
}

TEST_F(KdsmEscape, OpenGlGetInfo) {
  const uint32_t query = 0, otherQuery = 1;
  OglGetInfoOutput info;
  std::memset(&info, 0xCC, sizeof info);
  EXPECT_EQ(escape(OPENGL_GETINFO, &query, 4, &info, sizeof info - 1), 0u);
  EXPECT_EQ(escape(OPENGL_GETINFO, &otherQuery, 4, &info, sizeof info), 0u);
  EXPECT_EQ(escape(OPENGL_GETINFO, &query, 3, &info, sizeof info), 0u);
  EXPECT_EQ(info.infoVersion, 0xCCCCCCCCu);
  module().deviceNameBytes = OGL_GETINFO_NAME_LIMIT;
  EXPECT_EQ(escape(OPENGL_GETINFO, &query, 4, &info, sizeof info), 0u);
  module().deviceNameBytes = 18;
  ASSERT_EQ(escape(OPENGL_GETINFO, &query, 4, &info, sizeof info), 1u);
  EXPECT_EQ(info.infoVersion, 2u);
  EXPECT_EQ(info.driverVersion, 1u);
  EXPECT_EQ(std::u16string(info.driverName), u"tolvadrv");
}

// A register read names no context: it reads the caller's own (the booted
// kernel side's tests read them there). In this world, which has none, only
// the board's model word and status answer, which hold nothing of any
// process; every other offset is refused with the output untouched, and an
// offset outside the register space or unaligned is refused either way.
TEST_F(KdsmEscape, RegisterReadsWithoutAContextOfTheCaller) {
  board_write(board_, 0x400000, 0x11111111, BOARD_SOURCE_CPU);
  board_write(board_, 0xFFFFFC, 0x22222222, BOARD_SOURCE_CPU);
  constexpr uint32_t kUntouched = 0xEEEEEEEE;
  const uint32_t status = board_read(board_, BOARD_REG_BOARD_STATUS, BOARD_SOURCE_CPU);
  const struct {
    uint32_t offset;
    ULONG answer;
    uint32_t word;
  } cases[] = {{0, 1, BOARD_ID_WORD_FOUR_CHIP},
               {BOARD_REG_BOARD_STATUS, 1, status},
               {0x400000, 0, kUntouched},
               {0xFFFFFC, 0, kUntouched},
               {BOARD_REG_READBACK, 0, kUntouched},
               {2, 0, kUntouched},
               {0x3FFFFE, 0, kUntouched},
               {0xFFFFFD, 0, kUntouched},
               {0xFFFFFF, 0, kUntouched},
               {0x1000000, 0, kUntouched},
               {0xFFFFFFFC, 0, kUntouched}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.offset);
    uint32_t word = kUntouched;
    EXPECT_EQ(escape(ESC_READ_REGISTER, &c.offset, 4, &word, 4), c.answer);
    EXPECT_EQ(word, c.word);
    // The sub-command is the device module's, which has a context.
    std::vector<uint8_t> input = record(OGLCMD_READ_REGISTER);
    std::memcpy(input.data() + offsetof(OglCmdWord, value), &c.offset, 4);
    std::vector<uint8_t> output(sizeof(OglCmdWord), 0xEE);
    EXPECT_EQ(command(input, ULONG(input.size()), output, ULONG(output.size())), 0u);
    EXPECT_EQ(outputWord(output), kUntouched);
  }
  uint32_t offset = 0, word = 0;
  EXPECT_EQ(escape(ESC_READ_REGISTER, &offset, 4, &word, 3), 0u);
}

// A register write lands in a context of the caller's (the booted kernel
// side's tests write them there): in this world, which has none, no write
// of any register is taken, short record or not.
TEST_F(KdsmEscape, RegisterWritesWithoutAContextOfTheCallerWriteNothing) {
  for (uint32_t offset : {0xAC1024u, 0xA0084Cu, 0x92084Cu, 0x400000u, 0x3FFFFCu}) {
    SCOPED_TRACE(testing::Message() << std::hex << offset);
    clearLog();
    const EscWriteRegister write{offset, 0x5A5A5A5A};
    EXPECT_EQ(escape(ESC_WRITE_REGISTER, &write, sizeof write), 0u);
    EXPECT_EQ(escape(ESC_WRITE_REGISTER, &write, sizeof write - 1), 0u);
    EXPECT_EQ(writes(), std::vector<RegWrite>{});
  }
}

TEST_F(KdsmEscape, CountersAreReadAndCleared) {
  const uint32_t counters[4] = {7, 0, 0, 9};
  std::memcpy(module().statCounters, counters, sizeof counters);
  const std::vector<uint8_t> input = record(OGLCMD_READ_COUNTERS);
  std::vector<uint8_t> output(sizeof(OglCounters), 0xCC);
  ASSERT_EQ(command(input, ULONG(input.size()), output, ULONG(output.size())), 1u);
  EXPECT_EQ(std::memcmp(output.data(), counters, sizeof counters), 0);
  ASSERT_EQ(command(input, ULONG(input.size()), output, ULONG(output.size())), 1u);
  EXPECT_EQ(output, std::vector<uint8_t>(sizeof(OglCounters), 0));
}

TEST_F(KdsmEscape, DeviceModuleName) {
  const std::vector<uint8_t> input = record(OGLCMD_GET_DSM_NAME);
  std::vector<uint8_t> output(256, 0xCC);
  ASSERT_EQ(command(input, ULONG(input.size()), output, ULONG(output.size())), 1u);
  EXPECT_EQ(std::memcmp(output.data(), "tolvadsm", 9), 0);
  EXPECT_EQ(output[9], 0xCC);
}

// The sub-commands that read registers, naming no context, in this world,
// where the caller has none: refused before the handler, the output and the
// client snapshot untouched, the board neither read nor written. (The
// booted kernel side's tests run them on the caller's own context.)
TEST_F(KdsmEscape, RegisterReadingSubCommandsWithoutAContextOfTheCallerAreRefused) {
  for (uint32_t s : {OGLCMD_READ_REGISTER, OGLCMD_GET_STATE_REGISTERS, OGLCMD_QUERY_OCCLUSION}) {
    SCOPED_TRACE(oglCmdInfo(s)->name);
    snapshot_.words[3] = 0xEEEEEEEE;
    const std::vector<uint8_t> input = record(s);
    std::vector<uint8_t> output(sizeof(OglCmdWord), 0xEE);
    board_setLogReads(board_, true);
    clearLog();
    EXPECT_EQ(command(input, ULONG(input.size()), output, ULONG(output.size())), 0u);
    EXPECT_EQ(output, std::vector<uint8_t>(sizeof(OglCmdWord), 0xEE));
    EXPECT_EQ(snapshot_.words[3], 0xEEEEEEEEu);
    EXPECT_FALSE(boardWritten());
    EXPECT_EQ(readAddresses(), std::vector<uint32_t>{});
  }
}

TEST_F(KdsmEscape, UnsecurableClientAddressesEndTheHandlerWithoutEffect) {
  uint8_t *pool = static_cast<uint8_t *>(EngAllocMem(FL_ZERO_MEMORY, 512, DRV_POOL_TAG));
  ASSERT_NE(pool, nullptr);
  const uintptr_t bad[] = {0, 8, reinterpret_cast<uintptr_t>(pool), reinterpret_cast<uintptr_t>(board_space(board_)),
                           reinterpret_cast<uintptr_t>(board_space(board_) + 0x400000), ~uintptr_t(0) - 16};
  std::vector<uint8_t> none;
  for (uintptr_t address : bad) {
    SCOPED_TRACE(testing::Message() << std::hex << address);
    std::vector<uint8_t> input;
    for (int field = 0; field < 3; ++field) {
      OglCmdReadSetting read{{OGLCMD_READ_SETTING, 0, 0, 0, 0}, reinterpret_cast<uintptr_t>(settingName_),
                             reinterpret_cast<uintptr_t>(settingValue_), sizeof settingValue_,
                             reinterpret_cast<uintptr_t>(&settingFound_)};
      (field == 0 ? read.name : field == 1 ? read.buffer : read.found) = address;
      input.resize(sizeof read);
      std::memcpy(input.data(), &read, sizeof read);
      EXPECT_EQ(command(input, ULONG(input.size()), none, 0), 1u);
    }
  }
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(pool[i], 0) << i;
  EXPECT_EQ(settingFound_, 0xCCCCCCCCu);
  EXPECT_EQ(settingValue_[0], 0);
  EngFreeMem(pool);
}

TEST_F(KdsmEscape, ReadSettingForTheDeviceModule) {
  std::vector<uint8_t> none;
  setText("MaxTextureSize", "512");
  settingName_ = "MaxTextureSize";
  std::vector<uint8_t> input = record(OGLCMD_READ_SETTING);
  ASSERT_EQ(command(input, ULONG(input.size()), none, 0), 1u);
  EXPECT_EQ(settingFound_, 1u);
  EXPECT_EQ(std::string(settingValue_), "512"); // every digit, as bytes

  settingName_ = "NotThere";
  settingValue_[0] = 'x';
  input = record(OGLCMD_READ_SETTING);
  ASSERT_EQ(command(input, ULONG(input.size()), none, 0), 1u);
  EXPECT_EQ(settingFound_, 0u);
  EXPECT_EQ(settingValue_[0], 'x');

  // A name without its terminator within 256 bytes is not read.
  std::vector<char> longName(300, 'A');
  settingName_ = longName.data();
  settingFound_ = 7;
  input = record(OGLCMD_READ_SETTING);
  ASSERT_EQ(command(input, ULONG(input.size()), none, 0), 1u);
  EXPECT_EQ(settingFound_, 7u);
}

TEST_F(KdsmEscape, SurfaceWithoutDeviceAnswersZero) {
  SURFOBJ bare{};
  const uint32_t supported = 4352;
  EXPECT_EQ(vtKdsm_escape(&bare, QUERYESCSUPPORT, 4, const_cast<uint32_t *>(&supported), 0, nullptr), 0u);
  EXPECT_EQ(vtKdsm_escape(nullptr, QUERYESCSUPPORT, 4, const_cast<uint32_t *>(&supported), 0, nullptr), 0u);
}

} // namespace
