// The escape client: busy answers, the fall-back, which wrappers flush, the
// records, configuration values and process detach.
#include "dsm/dsm_world.h"

#include "dsm_command_page.h"
#include "dsm_command_stream.h"
#include "dsm_kernel_channel.h"
#include "dsm_module_entry.h"

#include <GL/gl.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace dsm_test {
namespace {

// Checks how the driver's wrappers talk to the kernel through escapes. The kernel side logs each
// escape with its device context, window and input record, and a test can make it answer busy or
// refuse a set number of times. A wrapper builds a record, may first submit the pending command
// words, and then sends its escape; the tests read the log to see what went out, in which order
// and on which device context. SetUp creates a context and clears the log, so the counts in a test
// cover only its own calls. The last test runs in a child process, because it needs a real exit.
class DsmKernelChannel : public DsmWorld {
 protected:
  void SetUp() override {
    DsmWorld::SetUp();
    ASSERT_EQ(create(), 0);
    k().log.clear();
  }
};

TEST_F(DsmKernelChannel, BusyAnswersAreRepeatedUntilTheKernelAnswers) {
  // A count of n busy answers must give n + 1 escapes, so 0 checks that a plain call is sent just
  // once and 7 that the wrapper does not give up early.
  for (int busy : {0, 1, 7}) {
    SCOPED_TRACE(busy);
    k().log.clear();
    k().busyAnswers[OGLCMD_READ_REGISTER] = busy;
    k().registers[0xCB0038] = 0x1234;
    EXPECT_EQ(vtCorvanDSM_readRegister(priv, 0xCB0038), 0x1234u);
    const auto sent = k().of(OGLCMD_READ_REGISTER);
    ASSERT_EQ(sent.size(), size_t(busy) + 1);
    for (const LoggedEscape &each : sent) {
      EXPECT_EQ(each.dc, dc); // every repeat on the context's device context
      // The repeat sends the same bytes, so nothing in the record may change between attempts.
      EXPECT_EQ(each.input, sent[0].input);
    }
  }
}

TEST_F(DsmKernelChannel, ARefusalFallsBackOnceOnAFreshDeviceContextOfTheWindow) {
  // With one refusal the first send fails and the fall-back gets through, so the wrapper must
  // return the second answer, not the first.
  k().refusals[OGLCMD_SET_SCISSOR_BOX] = 1;
  EXPECT_EQ(vtCorvanDSM_setScissorBox(priv, 1, 2, 3, 4), 1); // the fall-back's own answer
  auto sent = k().of(OGLCMD_SET_SCISSOR_BOX);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].dc, dc);
  // The context's own device context was the one refused, so the second attempt needs a different
  // one, taken from the same window.
  EXPECT_NE(sent[1].dc, dc);
  EXPECT_EQ(sent[1].window, window);
  EXPECT_EQ(sent[1].input, sent[0].input);
  EXPECT_EQ(WindowFromDC(sent[1].dc), nullptr) << "the fresh device context is released";

  // Refused twice: no second fall-back, and the outcome is the fall-back's 0,
  // not the release's success. A busy fall-back is repeated too.
  k().log.clear();
  // Two refusals use up both attempts. A third escape in the log would mean that the fall-back had
  // started again.
  k().refusals[OGLCMD_SET_SCISSOR_BOX] = 2;
  k().busyAnswers[OGLCMD_SET_SCISSOR_BOX] = 0;
  EXPECT_EQ(vtCorvanDSM_setScissorBox(priv, 1, 2, 3, 4), 0);
  EXPECT_EQ(k().of(OGLCMD_SET_SCISSOR_BOX).size(), 2u);
}

TEST_F(DsmKernelChannel, AContextWithoutAWindowDoesNotFallBackToTheDesktop) {
  // Asking Windows for the device context of a null window gives that of the whole screen, so a
  // fall-back here would mark damage on the desktop. The wrapper must stop after the first refusal
  // and return 0.
  di.window = nullptr;
  k().refusals[OGLCMD_ADD_DAMAGE_RECT] = 1;
  EXPECT_EQ(vtCorvanDSM_addDamageRect(priv, 0, 0, 8, 8), 0);
  EXPECT_EQ(k().of(OGLCMD_ADD_DAMAGE_RECT).size(), 1u);
}

// A submission the kernel refuses, on the context's device context and on
// the fall-back, may name a context the kernel no longer knows (deleted
// behind the driver's back); the driver asks, on the desktop's device
// context, with a record that acts on nothing. Known still (the refusal had
// another cause, such as a window gone), nothing changes; unknown, the
// context is lost: GL_OUT_OF_MEMORY is recorded once, the work is dropped,
// and later submissions send nothing, while the other escapes still go.
TEST_F(DsmKernelChannel, ARefusedSubmissionOfAContextTheKernelForgotLosesIt) {
  allocations().errors.clear();
  // One refusal is cured by the fall-back, so the kernel is not asked about the context; two use
  // up both attempts and lead to one question. That is the refusals - 1 below.
  for (int refusals : {1, 2}) {
    SCOPED_TRACE(refusals);
    k().log.clear();
    k().refusals[OGLCMD_SUBMIT_COMMANDS] = refusals;
    vtCorvanDSM_writeRegister(priv, 0xCB0038, 1);
    vtCorvanDSM_submitCommandBuffer(priv);
    EXPECT_EQ(k().of(OGLCMD_GET_COMMAND_BUFFERS).size(), size_t(refusals - 1)) << "asked only after both";
    EXPECT_EQ(priv->kernelContextLost, 0u) << "the kernel knows the context";
    EXPECT_EQ(allocations().errors, std::vector<uint32_t>{});
  }

  k().log.clear();
  k().refusals[OGLCMD_SUBMIT_COMMANDS] = 2;
  // Refusing the question as well is how the kernel says that it doesn't know the context. The
  // question is sent once, with no fall-back of its own.
  k().refusals[OGLCMD_GET_COMMAND_BUFFERS] = 1;
  vtCorvanDSM_submitCommandBuffer(priv);
  EXPECT_EQ(k().of(OGLCMD_SUBMIT_COMMANDS).size(), 2u);
  const auto asked = k().of(OGLCMD_GET_COMMAND_BUFFERS);
  ASSERT_EQ(asked.size(), 1u);
  // The desktop's window is used because the context's own window may be the thing that has gone.
  EXPECT_EQ(asked[0].window, GetDesktopWindow());
  OglCmdHeader header{};
  // The logged input is raw bytes, so the header is copied out instead of being read through a
  // cast pointer.
  std::memcpy(&header, asked[0].input.data(), sizeof header);
  EXPECT_EQ(header.contextHandle, priv->kernelContext);
  EXPECT_EQ(priv->kernelContextLost, 1u);
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_OUT_OF_MEMORY});

  k().log.clear();
  // Repeated writes and flushes show that the lost state lasts: no submission goes out, and the
  // error list keeps its single entry.
  for (int i = 0; i < 3; ++i) {
    vtCorvanDSM_writeRegister(priv, 0xCB0038, 2);
    vtCorvanDSM_flushCommand(priv);
  }
  EXPECT_EQ(k().of(OGLCMD_SUBMIT_COMMANDS).size(), 0u);
  EXPECT_EQ(allocations().errors, std::vector<uint32_t>{GL_OUT_OF_MEMORY}) << "reported once";
  k().registers[0xCB0038] = 0x77;
  EXPECT_EQ(vtCorvanDSM_readRegister(priv, 0xCB0038), 0x77u);
}

// One row of the table below: a wrapper call and what its escape must look like.
struct WrapperCase {
  const char *name;
  uint32_t subCommand;
  // True if the wrapper submits the pending command words before its own escape, so that the
  // kernel acts on them first.
  bool flushes;
  // The flags expected in the record's header: 1 for attachKernelWindow, readRect, writeRect and
  // addDamageRect, 0 for the other rows.
  uint32_t flags;
  // The size of the whole record, which shows a wrapper that sends the wrong record type or cuts
  // it short.
  size_t recordBytes;
  std::function<void(DsmPrivateContext *)> call;
};

TEST_F(DsmKernelChannel, WhichWrappersFlushAndHowTheirRecordsLook) {
  // These two are static so that the lambdas can use them without a capture. The rectangle is a
  // local, so the kernelAccum row captures by reference.
  static DsmSurface surface{};
  static TextureRequest request{};
  const int32_t rectangle[4] = {1, 2, 3, 4};
  // Five rows leave the pending words alone: creating and deleting the context, attaching the
  // window, getting the command buffers and reading a setting. The others submit first. A new
  // wrapper needs a row here with its own choice.
  const WrapperCase cases[] = {
      {"createKernelContext", OGLCMD_CREATE_CONTEXT, false, 0, sizeof(OglCmdCreateContext),
       [](DsmPrivateContext *c) { vtCorvanDSM_createKernelContext(c); }},
      {"deleteKernelContext", OGLCMD_DELETE_CONTEXT, false, 0, sizeof(OglCmdHeader),
       [](DsmPrivateContext *c) { vtCorvanDSM_deleteKernelContext(c); }},
      {"bindKernelContext", OGLCMD_BIND_CONTEXT, true, 0, sizeof(OglCmdHeader),
       [](DsmPrivateContext *c) { vtCorvanDSM_bindKernelContext(c); }},
      {"attachKernelWindow", OGLCMD_ATTACH_WINDOW, false, 1, sizeof(OglCmdHeader),
       [](DsmPrivateContext *c) { vtCorvanDSM_attachKernelWindow(c); }},
      {"setScissorEnable", OGLCMD_SET_SCISSOR_ENABLE, true, 0, sizeof(OglCmdScissorEnable),
       [](DsmPrivateContext *c) { vtCorvanDSM_setScissorEnable(c, 1); }},
      {"setScissorBox", OGLCMD_SET_SCISSOR_BOX, true, 0, sizeof(OglCmdScissorBox),
       [](DsmPrivateContext *c) { vtCorvanDSM_setScissorBox(c, 0, 0, 1, 1); }},
      {"queryOcclusion", OGLCMD_QUERY_OCCLUSION, true, 0, sizeof(OglCmdWord),
       [](DsmPrivateContext *c) { vtCorvanDSM_queryOcclusion(c); }},
      {"readRect", OGLCMD_READ_RECT, true, 1, sizeof(OglCmdRect),
       [](DsmPrivateContext *c) { vtCorvanDSM_readRect(c, 64, &surface, 0, 0, 1, 1, 1); }},
      {"writeRect", OGLCMD_WRITE_RECT, true, 1, sizeof(OglCmdRect),
       [](DsmPrivateContext *c) { vtCorvanDSM_writeRect(c, 64, &surface, 0, 0, 1, 1, 1); }},
      {"clearBuffers", OGLCMD_CLEAR_BUFFERS, true, 0, sizeof(OglCmdClearBuffers),
       [](DsmPrivateContext *c) { vtCorvanDSM_clearBuffers(c, GL_COLOR_BUFFER_BIT, 0, 0, 0, 0); }},
      {"kernelAccum", OGLCMD_ACCUM, true, 0, sizeof(OglCmdAccum),
       [&](DsmPrivateContext *c) { vtCorvanDSM_kernelAccum(c, GL_ACCUM, 0.5f, rectangle, nullptr); }},
      {"readRegister", OGLCMD_READ_REGISTER, true, 0, sizeof(OglCmdWord),
       [](DsmPrivateContext *c) { vtCorvanDSM_readRegister(c, 0xA41400); }},
      {"drawPixelRasterizer", OGLCMD_DRAW_PIXELS, true, 0, sizeof(OglCmdDrawPixels),
       [](DsmPrivateContext *c) { vtDSM_drawPixelRasterizer(c, nullptr, nullptr); }},
      {"getStateRegisters", OGLCMD_GET_STATE_REGISTERS, true, 0, sizeof(OglCmdGetStateRegisters),
       [](DsmPrivateContext *c) {
         KdsmStateSnapshot snapshot{};
         vtCorvanDSM_getStateRegisters(c, &snapshot);
       }},
      {"fastDrawPixelsRGBA", OGLCMD_DRAW_PIXELS_RGBA, true, 0, sizeof(OglCmdDrawPixels),
       [](DsmPrivateContext *c) { vtCorvanDSM_fastDrawPixelsRGBA(c, nullptr, nullptr); }},
      {"fastDrawPixelsRGB", OGLCMD_DRAW_PIXELS_RGB, true, 0, sizeof(OglCmdDrawPixels),
       [](DsmPrivateContext *c) { vtCorvanDSM_fastDrawPixelsRGB(c, nullptr, nullptr); }},
      {"addDamageRect", OGLCMD_ADD_DAMAGE_RECT, true, 1, sizeof(OglCmdAddDamageRect),
       [](DsmPrivateContext *c) { vtCorvanDSM_addDamageRect(c, 0, 0, 1, 1); }},
      {"getCommandBuffers", OGLCMD_GET_COMMAND_BUFFERS, false, 0, sizeof(OglCmdHeader),
       [](DsmPrivateContext *c) {
         uint32_t *a, *b;
         vtCorvanDSM_getCommandBuffers(c, &a, &b);
       }},
      {"readSetting", OGLCMD_READ_SETTING, false, 0, sizeof(OglCmdReadSetting),
       [](DsmPrivateContext *c) {
         char buffer[8];
         vtCorvanDSM_readSetting(c, "x", buffer, sizeof buffer);
       }},
      {"readPixelsPacked", OGLCMD_READ_PIXELS_PACKED, true, 0, sizeof(OglCmdReadPixelsPacked),
       [](DsmPrivateContext *c) { vtCorvanDSM_readPixelsPacked(c, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
      {"readPixelSpan", OGLCMD_READ_PIXELS_PACKED, true, 0, sizeof(OglCmdReadPixelsPacked),
       [](DsmPrivateContext *c) { vtCorvanDSM_readPixelSpan(c, 0, 0, 4, 1, 4, nullptr); }},
      {"textureInit", OGLCMD_TEXTURE_INIT, true, 0, sizeof(OglCmdWord),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureInit(c); }},
      {"textureDefine", OGLCMD_TEXTURE_DEFINE, true, 0, sizeof(OglCmdTextureRequest),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureDefine(c, &request); }},
      {"textureGetSlot", OGLCMD_TEXTURE_GET_SLOT, true, 0, sizeof(OglCmdTextureRequest),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureGetSlot(c, &request); }},
      {"textureChanged", OGLCMD_TEXTURE_CHANGED, true, 0, sizeof(OglCmdTextureRequest),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureChanged(c, &request); }},
      {"textureDelete", OGLCMD_TEXTURE_DELETE, true, 0, sizeof(OglCmdTextureRequest),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureDelete(c, &request); }},
      {"textureSlotOp", OGLCMD_TEXTURE_SLOT_OP, true, 0, sizeof(OglCmdTextureSlotOp),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureSlotOp(c, 3, 17, 1, 9, 0xFFFF); }},
      {"textureSubImage", OGLCMD_TEXTURE_SUBIMAGE, true, 0, sizeof(OglCmdTextureSubImage),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureSubImage(c, OglCmdTextureSubImage{}); }},
      {"textureCopySubImage", OGLCMD_TEXTURE_COPY_SUBIMAGE, true, 0, sizeof(OglCmdTextureCopySubImage),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureCopySubImage(c, OglCmdTextureCopySubImage{}); }},
      {"textureLoad", OGLCMD_TEXTURE_LOAD, true, 0, sizeof(OglCmdTextureLoad),
       [](DsmPrivateContext *c) { vtCorvanDSM_textureLoad(c, nullptr, nullptr); }},
  };
  for (const WrapperCase &c : cases) {
    SCOPED_TRACE(c.name);
    k().log.clear();
    vtCorvanDSM_writeRegister(priv, 0xA00800, 5); // something to flush
    // Taken after the register write, so an unchanged pointer later means that the words are still
    // waiting.
    const uint32_t *pending = priv->cmdWritePtr;
    c.call(priv);
    const auto numbers = k().subCommands();
    ASSERT_FALSE(numbers.empty());
    if (c.flushes) {
      // Exactly two escapes, the submission first: the other way round, the kernel would carry out
      // the wrapper's request before the commands issued ahead of it.
      ASSERT_EQ(numbers.size(), 2u);
      EXPECT_EQ(numbers[0], uint32_t(OGLCMD_SUBMIT_COMMANDS));
    } else {
      EXPECT_EQ(priv->cmdWritePtr, pending) << "nothing was submitted";
    }
    // The wrapper's own escape is the last in the log, whether or not a submission came before it.
    const LoggedEscape &sent = k().log.back();
    EXPECT_EQ(sent.subCommand, c.subCommand);
    EXPECT_EQ(sent.input.size(), c.recordBytes);
    const auto header = recordOf<OglCmdHeader>(sent);
    EXPECT_EQ(header.flags, c.flags);
    EXPECT_EQ(header.windowObject, 0u);
    // A context being created has no handle yet, so its record carries 0. The handle is read after
    // the call, so the comparison uses the value the context holds by then.
    EXPECT_EQ(header.contextHandle, c.subCommand == OGLCMD_CREATE_CONTEXT ? 0u : priv->kernelContext);
  }
}

TEST_F(DsmKernelChannel, RecordsCarryTheirFields) {
  // The order is x, y, width, height; the four values differ, so swapped fields would show.
  const int32_t rectangle[4] = {5, 6, 70, 80};
  const float clearColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  vtCorvanDSM_kernelAccum(priv, 0, 0.0f, rectangle, clearColour);
  vtCorvanDSM_kernelAccum(priv, GL_MULT, 2.0f, rectangle, nullptr);
  const auto accum = k().of(OGLCMD_ACCUM);
  ASSERT_EQ(accum.size(), 2u);
  const auto clear = recordOf<OglCmdAccum>(accum[0]);
  EXPECT_EQ(clear.x, 5);
  EXPECT_EQ(clear.height, 80);
  EXPECT_EQ(clear.blue, 0.75f);
  const auto mult = recordOf<OglCmdAccum>(accum[1]);
  EXPECT_EQ(mult.operation, uint32_t(GL_MULT));
  EXPECT_EQ(mult.value, 2.0f);
  // The first call sent a colour and this one passes null, so zeros here also show that nothing is
  // left over from the earlier record.
  EXPECT_EQ(mult.red, 0.0f);
  EXPECT_EQ(mult.alpha, 0.0f);

  // Each argument has a value of its own, so a mix-up of fields can't pass unnoticed. 0xBEEF has
  // its top bit set and would read back negative from a signed 16-bit priority.
  EXPECT_EQ(vtCorvanDSM_textureSlotOp(priv, 3, 17, 4, 9, 0xBEEF), 0u);
  const auto slot = recordOf<OglCmdTextureSlotOp>(k().of(OGLCMD_TEXTURE_SLOT_OP).at(0));
  EXPECT_EQ(slot.operation, 3u);
  EXPECT_EQ(slot.slot, 17);
  EXPECT_EQ(slot.processId, 4u);
  EXPECT_EQ(slot.handle, 9u);
  EXPECT_EQ(slot.priority, 0xBEEF);
}

TEST_F(DsmKernelChannel, ReadPixelsCarriesTheGlStateAndTheReadSource) {
  gl->pixelStore.pack = OglPixelStoreModes{1, 0, 33, 2, 3, 8, 0, 0};
  gl->pixelMode.redScale = 0.5f;
  gl->pixelMaps[3].size = 16;
  // The context reaches the pack modes, transfer modes and pixel maps through pointers, set here
  // to the GL state filled in above.
  priv->fragment.pixelPack = &gl->pixelStore.pack;
  priv->fragment.pixelTransfer = &gl->pixelMode;
  priv->fragment.pixelMaps = gl->pixelMaps;
  priv->drawBufferWord = priv->readBufferWord = 0x078000; // colour code 7
  const struct {
    GLenum format;
    uint32_t source;
  } cases[] = {{GL_RGBA, 7}, {GL_STENCIL_INDEX, 21}, {GL_DEPTH_COMPONENT, 20}};
  // For colour the source comes from the buffer word, 7 here; stencil and depth have fixed
  // sources, 21 and 20, whatever that word holds.
  for (const auto &c : cases) {
    k().log.clear();
    char pixels[16];
    vtCorvanDSM_readPixelsPacked(priv, 1, 2, 3, 4, c.format, GL_FLOAT, pixels);
    const auto record = recordOf<OglCmdReadPixelsPacked>(k().of(OGLCMD_READ_PIXELS_PACKED).at(0));
    EXPECT_EQ(record.accessMode, c.source);
    EXPECT_EQ(record.pack.swapBytes, 1);
    EXPECT_EQ(record.pack.rowLength, 33);
    EXPECT_EQ(record.pack.alignment, 8);
    EXPECT_EQ(record.transfer.redScale, 0.5f);
    EXPECT_EQ(record.maps[3].size, 16u);
    // The map travels as the address of its entries together with a size, not as a copy, and the
    // destination is an address too.
    EXPECT_EQ(record.maps[3].table, reinterpret_cast<uintptr_t>(gl->pixelMaps[3].entries));
    EXPECT_EQ(record.format, c.format);
    EXPECT_EQ(record.destination, reinterpret_cast<uintptr_t>(pixels));
  }
}

// A colour read comes in the frame buffer's form, the draw-buffer word's
// format code: an overlay layer's read-buffer word holds a plane code there.
TEST_F(DsmKernelChannel, ReadPixelsOfTheOverlayLayerComeAsIndexBytes) {
  priv->drawBufferWord = 0;         // 8-bit index
  priv->readBufferWord = 0x100000; // the overlay plane
  // Both formats must give source 0, the code of the draw-buffer word, so the format asked for
  // plays no part in choosing the source of a colour read.
  for (GLenum format : {GLenum(GL_COLOR_INDEX), GLenum(GL_RGBA)}) {
    SCOPED_TRACE(format);
    k().log.clear();
    char pixels[16];
    vtCorvanDSM_readPixelsPacked(priv, 0, 0, 2, 2, format, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(recordOf<OglCmdReadPixelsPacked>(k().of(OGLCMD_READ_PIXELS_PACKED).at(0)).accessMode, 0u);
  }
}

// The span's kind follows from width * height / words. 16 pixels in 16 words is one a word and
// reads depth; 16 in 4 is four a word and reads index bytes. Any other ratio in the table sends
// nothing, and 0 words must be caught before the division.
TEST_F(DsmKernelChannel, ReadPixelSpanByPixelsPerWord) {
  const struct {
    uint32_t width, height, words;
    bool sent;
    uint32_t source, format, type;
  } cases[] = {
      {8, 2, 16, true, 20, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
      {8, 2, 4, true, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE},
      {8, 2, 8, false, 0, 0, 0}, // two pixels a word: no caller asks for it
      {8, 2, 0, false, 0, 0, 0},
  };
  for (const auto &c : cases) {
    k().log.clear();
    vtCorvanDSM_readPixelSpan(priv, 0, 0, c.width, c.height, c.words, nullptr);
    const auto sent = k().of(OGLCMD_READ_PIXELS_PACKED);
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.words;
    // Nothing was logged for these rows, so there is no record to look at.
    if (!c.sent) continue;
    const auto record = recordOf<OglCmdReadPixelsPacked>(sent[0]);
    EXPECT_EQ(record.accessMode, c.source);
    EXPECT_EQ(record.format, c.format);
    EXPECT_EQ(record.type, c.type);
    // The pack alignment equals the pixels per word, 1 or 4 here.
    EXPECT_EQ(uint32_t(record.pack.alignment), c.width * c.height / c.words);
    // A row length of 0 means, as in GL, that rows are as long as the rectangle is wide.
    EXPECT_EQ(record.pack.rowLength, 0);
  }
}

TEST_F(DsmKernelChannel, ConfigurationValuesByName) {
  // Only the exact text "TRUE" counts as true: lower case, a trailing space or a longer word does
  // not.
  k().settings = {{"A", "TRUE"}, {"B", "true"}, {"C", "TRUE "}, {"D", "TRUEX"}, {"E", ""}, {"F", "4096"}};
  k().settings["Long"] = std::string(300, 'x');
  const struct {
    const char *name;
    const char *value; // null: absent
    bool isTrue;
  } cases[] = {{"A", "TRUE", true},   {"B", "true", false}, {"C", "TRUE ", false}, {"D", "TRUEX", false},
               {"E", "", false},      {"F", "4096", false}, {"Missing", nullptr, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // An empty setting gives an empty string and a missing one gives null, so callers can tell the
    // two apart.
    const char *value = vtCorvanDSM_lookupConfigValue(priv, c.name);
    if (c.value) {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.value);
    } else {
      EXPECT_EQ(value, nullptr);
    }
    EXPECT_EQ(vtCorvanDSM_isConfigTrue(priv, c.name) != nullptr, c.isTrue);
  }
  const char *cut = vtCorvanDSM_lookupConfigValue(priv, "Long");
  ASSERT_NE(cut, nullptr);
  // A value of 300 characters is cut to 255, which with the terminator makes 256 bytes.
  EXPECT_EQ(std::string(cut), std::string(255, 'x'));
  // Each context keeps the text of its own last lookup: another context's
  // (another thread's or process's) leaves it as it was.
  const auto other = std::make_unique<DsmPrivateContext>(*priv);
  const char *mine = vtCorvanDSM_lookupConfigValue(priv, "A");
  const char *theirs = vtCorvanDSM_lookupConfigValue(other.get(), "F");
  EXPECT_STREQ(mine, "TRUE");
  EXPECT_STREQ(theirs, "4096");
  // Lookups are not stream work: nothing was submitted.
  EXPECT_TRUE(k().of(OGLCMD_SUBMIT_COMMANDS).empty());
}

TEST_F(DsmKernelChannel, ProcessDetachFreesTheProcessTexturesOnTheDesktopOnce) {
  win32_setCurrentProcessId(42);
  EXPECT_TRUE(vtCorvanDSM_dllMain(nullptr, DSM_PROCESS_ATTACH, nullptr));
  // Attaching sends nothing; the process's textures are only dealt with on the way out.
  EXPECT_TRUE(k().log.empty());
  EXPECT_TRUE(vtCorvanDSM_dllMain(nullptr, DSM_PROCESS_DETACH, nullptr));
  // The second detach must stay silent, or the memory would be freed twice for the same process.
  EXPECT_TRUE(vtCorvanDSM_dllMain(nullptr, DSM_PROCESS_DETACH, nullptr));
  // The process id is put back before the first assertion that could end the test, so a failure
  // doesn't leave 42 behind for later tests.
  win32_setCurrentProcessId(1);
  const auto sent = k().of(OGLCMD_TEXTURE_FREE_PROCESS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].window, GetDesktopWindow());
  const auto record = recordOf<OglCmdTextureFreeProcess>(sent[0]);
  EXPECT_EQ(record.processId, 42u);
  // No context is involved in freeing a process's textures, so the handle is 0 and the process id
  // alone says whose they are.
  EXPECT_EQ(record.header.contextHandle, 0u);
  EXPECT_EQ(k().log.size(), 1u) << "no flush, no context";
}

TEST(DsmProcessExit, DetachRunsAtExitWhileTheKernelSideIsUp) {
  // In this style the child runs the test program afresh instead of going on from a fork, so no
  // state from earlier tests reaches it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child never calls the detach entry itself; std::exit alone has to bring it about, while
  // the kernel side can still answer. The message is matched against the child's standard error,
  // and the exit code must stay 0.
  EXPECT_EXIT(
      {
        install();
        kernel().echoFreeProcess = true;
        win32_setCurrentProcessId(77);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "texture memory of process 77 freed");
}

} // namespace
} // namespace dsm_test
