// The board-service image: the slots its entry fills, context ids and
// ownership, DMA buffers with their client mapping, transfers through the
// board's DMA engine, bounded waits on a stalled board, and shutdown.
#include <cstring>

#include "board_fixture.h"
#include "boardsvc/boardsvc.h"
#include "drv_board.h"
#include "win32/win32.h"

namespace {

// Runs the board service against a model board. SetUp creates the board, points a device record at
// its register window and calls vtUtils_init, which fills the slots and hands back a shutdown
// function. Tests then manage context ids through slots and buffers and transfers through object,
// and check the effect on the board or the counts of live services and buffers. TearDown shuts the
// service down before it destroys the board, so a test that ends either one early sets its pointer
// to null.
class BoardServiceTest : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The block points into the record that holds it, so the record must stay where it is while
    // the service runs.
    record.block.modulePrivate = &record.modulePrivateStorage;
    record.block.registerWindow = board_space(board) + BOARD_REGISTER_WINDOW;
    DrvUtilsInitArgs args{&record.block, 0};
    ASSERT_EQ(vtUtils_init(&args, &shutdown), 0);
    slots = &record.modulePrivateStorage.service;
    object = slots->serviceObject;
    ASSERT_NE(object, nullptr);
    // A low limit lets waits on a stalled board give up quickly. It is not tied to one service,
    // which is why TearDown sets a larger one again.
    vtUtils_setWaitLimit(1000);
  }
  void TearDown() override {
    if (shutdown) {
      DrvBoardBlock *block = &record.block;
      shutdown(&block);
    }
    vtUtils_setWaitLimit(100000);
    BoardTest::TearDown();
    board = nullptr;
  }
  DrvDmaBuffer *buffer(int i) { return slots->dmaBuffers[i]; }
  // Writes words into a buffer through its kernel address.
  void put(DrvDmaBuffer *b, std::initializer_list<uint32_t> words) { std::memcpy(b->kernelAddress, words.begin(), words.size() * 4); }

  DrvBoardRecord record{};
  DrvUtilsShutdownFn shutdown = nullptr;
  DrvBoardService *slots = nullptr;
  DrvServiceObject *object = nullptr;
};

TEST_F(BoardServiceTest, EntryFillsTheSlotsWithFourKernelBuffers) {
  // Slots 0 and 1 hold the image buffers, slots 2 and 3 the command buffers, each kind with its
  // own minimum size.
  const uint32_t minimum[4] = {DRV_DMA_IMAGE_MIN_BYTES, DRV_DMA_IMAGE_MIN_BYTES, DRV_DMA_COMMAND_MIN_BYTES,
                               DRV_DMA_COMMAND_MIN_BYTES};
  for (int i = 0; i < 4; i++) {
    ASSERT_NE(buffer(i), nullptr);
    EXPECT_GE(buffer(i)->byteSize, minimum[i]);
    EXPECT_TRUE(board_isBoardMemory(buffer(i)->kernelAddress, buffer(i)->byteSize)) << i;
    // A client address appears only once mapBufferForClient has been called.
    EXPECT_EQ(buffer(i)->clientAddress, nullptr);
  }
  EXPECT_EQ(object->handle, static_cast<void *>(object));
  EXPECT_NE(slots->ownerId, nullptr);
  EXPECT_EQ(*slots->ownerId, 0u);
  EXPECT_EQ(vtUtils_liveServices(), 1u);
}

TEST_F(BoardServiceTest, ASecondStartOnTheBoardReplacesTheFirst) {
  // A record dropped without its shutdown leaves a service behind; the next
  // record's start takes the board over.
  uint32_t buffers = vtUtils_liveBuffers();
  DrvBoardRecord other{};
  other.block.modulePrivate = &other.modulePrivateStorage;
  other.block.registerWindow = record.block.registerWindow;
  DrvUtilsInitArgs args{&other.block, 0};
  DrvUtilsShutdownFn otherShutdown = nullptr;
  ASSERT_EQ(vtUtils_init(&args, &otherShutdown), 0);
  EXPECT_EQ(vtUtils_liveServices(), 1u);
  // An unchanged count means the first service's four buffers went away as the new four were made.
  EXPECT_EQ(vtUtils_liveBuffers(), buffers);
  // The first service's object refuses everything now.
  EXPECT_NE(object->acquireHardware(object->handle), 0);
  uint32_t type = DRV_CONTEXT_TYPE_GDI, id = 0;
  EXPECT_NE(slots->allocateContextId(slots->idCookie, &type, &id), 0);
  DrvBoardBlock *block = &other.block;
  // TearDown still calls the first record's shutdown after this, when its service has already been
  // replaced.
  otherShutdown(&block);
  EXPECT_EQ(vtUtils_liveServices(), 0u);
}

TEST_F(BoardServiceTest, DestroyingTheBoardRetiresItsService) {
  uint32_t buffers = vtUtils_liveBuffers();
  DrvDmaBuffer *kept = buffer(0);
  // TearDown will call shutdown once more for the retired service and then board_destroy with
  // null, so both calls have to accept that.
  board_destroy(board);
  board = nullptr;
  EXPECT_EQ(vtUtils_liveServices(), 0u);
  EXPECT_EQ(vtUtils_liveBuffers(), buffers - 4);
  // The buffer record was released together with the board; the object can still be called and
  // answers with an error.
  EXPECT_NE(object->waitBufferIdle(object->handle, kept), 0);
  EXPECT_NE(object->acquireHardware(object->handle), 0);
}

TEST(BoardServiceEntry, RefusesBlocksWithoutABoard) {
  DrvBoardRecord rec{};
  DrvUtilsShutdownFn shutdown = nullptr;
  DrvUtilsInitArgs args{&rec.block, 0};
  EXPECT_NE(vtUtils_init(nullptr, &shutdown), 0);
  EXPECT_NE(vtUtils_init(&args, &shutdown), 0); // no module private, no window
  rec.block.modulePrivate = &rec.modulePrivateStorage;
  // A valid address that belongs to no board, so this case gets past the null pointers and fails
  // on the board lookup.
  static uint8_t notABoard[16];
  rec.block.registerWindow = notABoard;
  EXPECT_NE(vtUtils_init(&args, &shutdown), 0);
  // A refused start leaves the caller's shutdown pointer and the service slot null.
  EXPECT_EQ(shutdown, nullptr);
  EXPECT_EQ(rec.modulePrivateStorage.service.serviceObject, nullptr);
}

TEST_F(BoardServiceTest, ContextIdsAreNeverZeroAndRunOut) {
  uint32_t gdi = DRV_CONTEXT_TYPE_GDI, gl = DRV_CONTEXT_TYPE_OPENGL, bad = 3, id = 0;
  EXPECT_NE(slots->allocateContextId(slots->idCookie, &bad, &id), 0);
  std::vector<uint32_t> ids;
  for (int i = 0; i < BOARDSVC_MAX_CONTEXT_IDS; i++) {
    // Both context types draw on one pool, so alternating between them still reaches the limit
    // after BOARDSVC_MAX_CONTEXT_IDS calls.
    ASSERT_EQ(slots->allocateContextId(slots->idCookie, i % 2 ? &gl : &gdi, &id), 0);
    EXPECT_NE(id, 0u);
    ids.push_back(id);
  }
  EXPECT_NE(slots->allocateContextId(slots->idCookie, &gl, &id), 0);
  // All other ids are in use, so the one freed here is the only one the next call can return.
  slots->freeContextId(slots->idCookie, ids[5]);
  ASSERT_EQ(slots->allocateContextId(slots->idCookie, &gl, &id), 0);
  EXPECT_EQ(id, ids[5]); // a freed id is handed out again
}

TEST_F(BoardServiceTest, SwitchContextMakesTheIdTheOwnerOfBoardAndWord) {
  uint32_t type = DRV_CONTEXT_TYPE_OPENGL, id = 0;
  ASSERT_EQ(slots->allocateContextId(slots->idCookie, &type, &id), 0);
  // With a single id allocated, its successor is unknown to the service and must be refused, as
  // must zero.
  EXPECT_NE(slots->switchContext(slots->idCookie, id + 1), 0); // not allocated
  EXPECT_NE(slots->switchContext(slots->idCookie, 0), 0);
  ASSERT_EQ(slots->switchContext(slots->idCookie, id), 0);
  EXPECT_EQ(*slots->ownerId, id);
  EXPECT_EQ(board_owner(board), id);
  // Streams submitted now carry the id.
  put(buffer(DRV_DMA_COMMAND0), {0x08B00000, 42});
  // Eight bytes are the two words put above: 0x08B00000 and then the value 42, which ends up in
  // register 0xB00000.
  DrvSubmitDmaRequest submit{buffer(DRV_DMA_COMMAND0), 8, 0, 1};
  ASSERT_EQ(object->submitDma(object->handle, &submit), 0);
  BoardStreamRecord stream;
  ASSERT_TRUE(board_streamRecord(board, 0, &stream));
  EXPECT_EQ(stream.owner, id);
  EXPECT_EQ(board_peek(board, 0xB00000), 42u);
}

TEST_F(BoardServiceTest, SubmissionsOutsideTheBufferAreRefused) {
  // The address is that of a real service buffer, but the record is the test's own, so a matching
  // address is not enough to be accepted.
  DrvDmaBuffer foreign{buffer(0)->kernelAddress, nullptr, 64};
  struct Case {
    DrvDmaBuffer *record;
    uint32_t bytes;
  } cases[] = {
      {buffer(DRV_DMA_COMMAND0), buffer(DRV_DMA_COMMAND0)->byteSize + 4},
      {buffer(DRV_DMA_COMMAND0), 6}, // not whole words
      {&foreign, 8},                 // a record the service did not hand out
      {nullptr, 8},
  };
  for (const Case &c : cases) {
    DrvSubmitDmaRequest submit{c.record, c.bytes, 0, 1};
    EXPECT_NE(object->submitDma(object->handle, &submit), 0) << c.bytes;
  }
  EXPECT_NE(object->submitDma(nullptr, nullptr), 0);
  // None of the refused requests reached the board as a stream.
  EXPECT_EQ(board_streamCount(board), 0u);
}

TEST_F(BoardServiceTest, ClientMappingSharesThePagesAtAnotherAddress) {
  DrvDmaBuffer *b = buffer(DRV_DMA_COMMAND1);
  ASSERT_EQ(object->mapBufferForClient(object->handle, b), 0);
  ASSERT_NE(b->clientAddress, nullptr);
  EXPECT_NE(b->clientAddress, b->kernelAddress);
  // The client's view of the pages does not count as board memory, though the kernel's view of the
  // same pages does.
  EXPECT_FALSE(board_isBoardMemory(b->clientAddress, b->byteSize));
  std::memcpy(b->clientAddress, "\x01\x02\x03\x04", 4);
  EXPECT_EQ(std::memcmp(b->kernelAddress, "\x01\x02\x03\x04", 4), 0);
  object->unmapBuffer(object->handle, b);
  EXPECT_EQ(b->clientAddress, nullptr);
}

TEST_F(BoardServiceTest, AllocatedBuffersAreFreedWithTheirMapping) {
  uint32_t before = vtUtils_liveBuffers();
  DrvDmaBuffer *extra = nullptr;
  ASSERT_EQ(object->allocateBuffer(object->handle, 2, 0, &extra), 0);
  EXPECT_GE(extra->byteSize, DRV_DMA_COMMAND_MIN_BYTES);
  ASSERT_EQ(object->mapBufferForClient(object->handle, extra), 0);
  EXPECT_EQ(vtUtils_liveBuffers(), before + 1);
  // The buffer is still mapped for the client here; freeing it needs no unmapBuffer call first.
  object->freeBuffer(object->handle, extra);
  EXPECT_EQ(vtUtils_liveBuffers(), before);
  object->freeBuffer(object->handle, buffer(0)); // the four stay until shutdown
  EXPECT_EQ(vtUtils_liveBuffers(), before);
}

TEST_F(BoardServiceTest, StalledBoardKeepsTransfersWaitingAndWaitsGiveUp) {
  put(buffer(DRV_DMA_COMMAND0), {0x08B00000, 1});
  put(buffer(DRV_DMA_COMMAND1), {0x08B00000, 2});
  board_setStalled(board, true);
  // Both streams write register 0xB00000, first 1 and then 2, so its final value tells in which
  // order they ran.
  DrvSubmitDmaRequest first{buffer(DRV_DMA_COMMAND0), 8, 0, 1}, second{buffer(DRV_DMA_COMMAND1), 8, 0, 1};
  // Submitting succeeds on a stalled board because the transfer is only queued; the failure shows
  // up in the waits below.
  EXPECT_EQ(object->submitDma(object->handle, &first), 0);
  EXPECT_EQ(object->submitDma(object->handle, &second), 0);
  EXPECT_NE(object->waitBufferIdle(object->handle, buffer(DRV_DMA_COMMAND0)), 0);
  EXPECT_NE(object->acquireHardware(object->handle), 0);
  EXPECT_EQ(board_streamCount(board), 0u);
  EXPECT_EQ(object->waitBufferIdle(object->handle, buffer(DRV_DMA_IMAGE0)), 0); // not busy
  board_setStalled(board, false);
  // Waiting for the second buffer is enough to finish both streams, as the first one runs before
  // it.
  EXPECT_EQ(object->waitBufferIdle(object->handle, buffer(DRV_DMA_COMMAND1)), 0);
  EXPECT_EQ(board_streamCount(board), 2u);
  EXPECT_EQ(board_peek(board, 0xB00000), 2u); // in submission order
  EXPECT_EQ(object->acquireHardware(object->handle), 0);
}

TEST_F(BoardServiceTest, ReadDmaBringsFramePixelsIntoTheImageBuffer) {
  setDepth(32);
  for (uint32_t x = 0; x < 3; x++) board_setPixel(board, BOARD_PLANE_COLOR0, 2 + x, 4, 0x50 + x);
  put(buffer(DRV_DMA_COMMAND0), {0x08B3C000, 0, 0x08B3C008, (3u << 16) | 1u, 0x08B3CC10, (2u << 16) | 4u});
  // The image part asks for 12 bytes, three pixels of four bytes. The command part is 24 bytes,
  // six words that describe an area 3 wide and 1 high at (2, 4), where the pixels were set.
  DrvReadDmaRequest request{buffer(DRV_DMA_IMAGE0), 12, 0, buffer(DRV_DMA_COMMAND0), 24, 0};
  ASSERT_EQ(object->startReadDma(object->handle, &request), 0);
  ASSERT_EQ(object->waitBufferIdle(object->handle, buffer(DRV_DMA_IMAGE0)), 0);
  uint32_t words[3];
  std::memcpy(words, buffer(DRV_DMA_IMAGE0)->kernelAddress, sizeof(words));
  EXPECT_EQ(words[0], 0x50u);
  EXPECT_EQ(words[2], 0x52u);
  // One byte more than the image buffer holds, with the command part unchanged, so the length
  // alone causes the refusal.
  DrvReadDmaRequest tooLong{buffer(DRV_DMA_IMAGE0), buffer(DRV_DMA_IMAGE0)->byteSize + 1, 0, buffer(DRV_DMA_COMMAND0), 24, 0};
  EXPECT_NE(object->startReadDma(object->handle, &tooLong), 0);
}

TEST_F(BoardServiceTest, ImageDmaWritesRowsAndChecksTheirExtent) {
  setDepth(32);
  write(BOARD_REG_DRAW_MODE, 0x74000);
  put(buffer(DRV_DMA_IMAGE1), {7, 8, 9, 10});
  // Two rows of 8 bytes are two pixels each: 7 and 8 go to (60, 70) and (61, 70), 9 and 10 to (60,
  // 71) and (61, 71).
  DrvImageDmaRequest request{buffer(DRV_DMA_IMAGE1), 60, 70, 8, 2, 8, 0, 0};
  ASSERT_EQ(object->startImageDma(object->handle, &request), 0);
  EXPECT_EQ(board_pixel(board, BOARD_PLANE_COLOR0, 61, 71), 10u);
  // 4096 rows of 8 bytes ask for 32768 bytes from the buffer.
  DrvImageDmaRequest tooMany{buffer(DRV_DMA_IMAGE1), 0, 0, 8, 4096, 8, 0, 0};
  EXPECT_NE(object->startImageDma(object->handle, &tooMany), 0);
  // A single row of 8 bytes fits, which leaves the value 2 as the reason for the refusal.
  DrvImageDmaRequest badKind{buffer(DRV_DMA_IMAGE1), 0, 0, 8, 1, 8, 2, 0};
  EXPECT_NE(object->startImageDma(object->handle, &badKind), 0);
}

TEST_F(BoardServiceTest, ShutdownReleasesEverythingAndClearsTheSlots) {
  uint32_t services = vtUtils_liveServices(), buffers = vtUtils_liveBuffers();
  DrvBoardBlock *block = &record.block;
  shutdown(&block);
  // Cleared so that TearDown does not end the service twice; the start at the end of the test
  // fills it again.
  shutdown = nullptr;
  EXPECT_EQ(vtUtils_liveServices(), services - 1);
  EXPECT_EQ(vtUtils_liveBuffers(), buffers - 4);
  // The slots live in the test's record, not in the service, so they can still be read after
  // shutdown.
  EXPECT_EQ(slots->serviceObject, nullptr);
  EXPECT_EQ(slots->dmaBuffers[0], nullptr);
  // The board can have a service again.
  DrvUtilsInitArgs args{&record.block, 0};
  ASSERT_EQ(vtUtils_init(&args, &shutdown), 0);
}

TEST(BoardServiceImage, LoadsByItsRegistryNameAndEntry) {
  HMODULE image = LoadLibraryA(BOARDSVC_IMAGE_NAME);
  ASSERT_NE(image, nullptr);
  // The underscore and @8 are the 32-bit stdcall form of the name, for eight bytes of arguments:
  // two pointers.
  EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(image, "_" BOARDSVC_ENTRY_NAME "@8")),
            reinterpret_cast<void *>(&vtUtils_init));
  FreeLibrary(image);
}

} // namespace
