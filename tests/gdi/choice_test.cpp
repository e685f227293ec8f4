// Which primitive the front end picks for a blit, a copy and a paint (or
// whether the engine draws), by where target and source lie, translation,
// formats, rop and brush. The device's slots are recorded instead of drawn.
#include "gdi_fixture.h"

namespace {

// Builds surfaces, brushes and translations of each kind, sends the driver tables of calls over
// them, and reads back which device slots were called and with what parameters. The enums index
// the fixture's arrays, whose entry 0 stays null for an absent operand. SetUp installs the
// recorder once everything is made, and the tests clear it between calls. A test that changes the
// display mode has to take the recorder out and install it again afterwards.
enum SurfaceId { NONE, SCREEN, AREA, BUFFER1, M8, M32, M1, M4, SURFACE_COUNT };
enum BrushId { NO_BRUSH, SOLID, MONO, COLOUR };
enum XlateId { NO_XLATE, TRIVIAL, TABLE };
constexpr int kEngine = 0;
constexpr int kAreaCode = -1; // the code of the off-screen bitmap's area

class ChoiceTest : public GdiBootTest {
protected:
  void SetUp() override {
    GdiBootTest::SetUp();
    makeSurfaces();
  }
  void makeSurfaces() {
    ULONG format = device()->bitmapFormat;
    surfaces_[SCREEN] = screen();
    surfaces_[AREA] = deviceBitmap(96, 64);
    surfaces_[BUFFER1] = deviceBitmap(300, 300); // fits no strip beside or below the screen
    // The ids M8 to M4 follow the order of memory_, so a new memory format has to be added at the
    // same place in both.
    memory_[0] = std::make_unique<EngBitmap>(64, 48, BMF_8BPP);
    memory_[1] = std::make_unique<EngBitmap>(64, 48, BMF_32BPP);
    memory_[2] = std::make_unique<EngBitmap>(64, 48, BMF_1BPP);
    memory_[3] = std::make_unique<EngBitmap>(64, 48, BMF_4BPP);
    for (int i = 0; i < 4; ++i)
      surfaces_[M8 + i] = memory_[i]->so;
    ASSERT_TRUE(surfaces_[AREA] && surfaces_[BUFFER1]);
    // Bit 7 of areaId tells the two off-screen places apart: set for the large bitmap, clear for
    // the small one. The tables rely on having one of each.
    ASSERT_EQ(record(surfaces_[BUFFER1])->block->areaId & 0x80, 0x80);
    ASSERT_EQ(record(surfaces_[AREA])->block->areaId & 0x80, 0);
    monoPattern_ = std::make_unique<EngBitmap>(8, 8, BMF_1BPP);
    colourPattern_ = std::make_unique<EngBitmap>(8, 8, format);
    fillRandom(monoPattern_->pixels(), 1);
    fillRandom(colourPattern_->pixels(), 2);
    const ULONG two[2] = {0x11, 0x22};
    brushes_[SOLID] = keep(eng_createSolidBrush(0x42));
    brushes_[MONO] = keep(eng_createPatternBrush(monoPattern_->so, keep(eng_createXlate(two, 2, PAL_INDEXED, PAL_INDEXED))));
    brushes_[COLOUR] = keep(eng_createPatternBrush(colourPattern_->so, nullptr));
    // The reversed table leaves no index unchanged, so a dropped translation shows: index 0 gives
    // 255 and index 1 gives 254.
    ULONG table[256];
    for (ULONG i = 0; i < 256; ++i)
      table[i] = 255 - i;
    // A translation without entries changes no colour. The driver has to treat it like a null
    // pointer, so the row with TRIVIAL still expects the board copy.
    xlates_[TRIVIAL] = keep(eng_createXlate(nullptr, 0, PAL_INDEXED, PAL_INDEXED));
    xlates_[TABLE] = keep(eng_createXlate(table, 256, PAL_INDEXED, PAL_INDEXED));
    recorder_.install(&device()->hwBlock, false);
  }
  void TearDown() override {
    recorder_.uninstall();
    GdiBootTest::TearDown();
  }
  // The location code expected in srcCode and dstCode: 0 for no surface, 1 for the screen, 2 for
  // system memory. An off-screen bitmap uses the areaId of its block.
  int code(SurfaceId id) {
    switch (id) {
    case NONE: return 0;
    case SCREEN: return 1;
    case AREA:
    case BUFFER1: return record(surfaces_[id])->block->areaId;
    default: return 2;
    }
  }

  SURFOBJ *surfaces_[SURFACE_COUNT] = {};
  std::unique_ptr<EngBitmap> memory_[4], monoPattern_, colourPattern_;
  BRUSHOBJ *brushes_[4] = {};
  XLATEOBJ *xlates_[3] = {};
  SlotRecorder recorder_;
};

struct Row {
  bool copyBits;
  SurfaceId dst, src;
  // Low byte for foreground mask pixels, high byte for background ones; equal bytes need no mask.
  // Copy rows leave it 0, and the checks put 0xCC in its place.
  ROP4 rop4;
  BrushId brush;
  XlateId xlate;
  int slot; // kEngine: the engine draws
  POINTL from = {0, 0};
  BOOL result = TRUE;
};

TEST_F(ChoiceTest, BlitsAndCopiesPickTheirPrimitiveByLocationTranslationAndFormat) {
  // The source points decide the overlap cases. From (4, 3) the 32 by 16 source spans x 4 to 36
  // and runs into the target at x 2 to 34, while from (40, 3) it starts beyond it.
  const Row rows[] = {
      {false, SCREEN, NONE, 0xF0F0, SOLID, NO_XLATE, 7},
      {false, SCREEN, NONE, 0x0000, NO_BRUSH, NO_XLATE, 7}, // blackness: the solid fill with logic op 0
      {false, BUFFER1, NONE, 0xF0F0, MONO, NO_XLATE, 8},
      {false, AREA, NONE, 0x5A5A, COLOUR, NO_XLATE, 9},
      {false, SCREEN, NONE, 0x5A5A, NO_BRUSH, NO_XLATE, kEngine, {0, 0}, FALSE}, // a pattern rop without a brush
      {false, SCREEN, SCREEN, 0xCCCC, NO_BRUSH, NO_XLATE, 10, {100, 100}},
      {false, SCREEN, AREA, 0x6666, NO_BRUSH, TRIVIAL, 10},
      {false, BUFFER1, SCREEN, 0xCCCC, NO_BRUSH, NO_XLATE, 10},
      {false, SCREEN, SCREEN, 0xCCCC, NO_BRUSH, TABLE, kEngine, {100, 100}}, // the board copy cannot translate
      {false, SCREEN, M8, 0xCCCC, NO_BRUSH, NO_XLATE, 12},
      {false, SCREEN, M8, 0xCCCC, NO_BRUSH, TABLE, 13},
      {false, AREA, M1, 0xCCCC, NO_BRUSH, TABLE, 15},
      {false, SCREEN, M4, 0xCCCC, NO_BRUSH, TABLE, kEngine}, // no 4 bpp primitive
      {false, SCREEN, M32, 0xCCCC, NO_BRUSH, NO_XLATE, kEngine},
      {false, M8, SCREEN, 0xCCCC, NO_BRUSH, NO_XLATE, 11},
      {false, M8, SCREEN, 0xCCCC, NO_BRUSH, TABLE, kEngine},
      {false, M32, SCREEN, 0xCCCC, NO_BRUSH, NO_XLATE, kEngine},
      {false, SCREEN, SCREEN, 0xCCAA, NO_BRUSH, NO_XLATE, kEngine, {100, 100}}, // a real mask ROP4
      {false, SCREEN, M1, 0xB8B8, MONO, NO_XLATE, kEngine},  // mono source and mono brush
      {false, SCREEN, M1, 0xB8B8, SOLID, NO_XLATE, 15},
      {false, SCREEN, M8, 0xB8B8, COLOUR, NO_XLATE, 12},
      {false, SCREEN, SCREEN, 0xB8B8, SOLID, NO_XLATE, kEngine, {4, 3}}, // overlapping rop passes
      {false, SCREEN, SCREEN, 0xB8B8, SOLID, NO_XLATE, 10, {40, 3}},
      {true, SCREEN, M8, 0, NO_BRUSH, NO_XLATE, 12},
      {true, M8, AREA, 0, NO_BRUSH, NO_XLATE, 11},
      {true, BUFFER1, M1, 0, NO_BRUSH, NO_XLATE, 15},
      {true, AREA, SCREEN, 0, NO_BRUSH, NO_XLATE, 10},
      {true, SCREEN, M8, 0, NO_BRUSH, TABLE, 13},
      {true, SCREEN, M32, 0, NO_BRUSH, NO_XLATE, kEngine},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << (r.copyBits ? "copy " : "blit ") << r.dst << " <- " << r.src << " rop "
                                    << std::hex << r.rop4 << " brush " << r.brush << " xlate " << r.xlate);
    RECTL target = {2, 3, 34, 19};
    POINTL from = r.from, brushOrigin = {13, -6};
    recorder_.clear();
    // The 1-bit surface goes along as the mask in each blit, so a mask alone must not send a call
    // to the engine; only a rop4 with two different bytes uses it.
    BOOL done = r.copyBits ? copyBits(surfaces_[r.dst], surfaces_[r.src], nullptr, xlates_[r.xlate], &target, &from)
                           : bitBlt(surfaces_[r.dst], surfaces_[r.src], surfaces_[M1], nullptr, xlates_[r.xlate],
                                    &target, &from, nullptr, brushes_[r.brush], &brushOrigin, r.rop4);
    EXPECT_EQ(done, r.result);
    if (r.slot == kEngine) {
      EXPECT_TRUE(recorder_.engineDrew());
      continue;
    }
    ASSERT_EQ(recorder_.drawingSlots(), std::vector<int>{r.slot});
    const DrvBltParams &p = recorder_.calls[0].blt;
    EXPECT_EQ(p.dstCode, code(r.dst));
    // The board addresses an off-screen bitmap in frame coordinates, so the block's x is added to
    // the target's 2. The screen starts at 0.
    int offsetX = r.dst == AREA || r.dst == BUFFER1 ? int(record(surfaces_[r.dst])->block->x) : 0;
    EXPECT_EQ(p.dstX, 2 + offsetX);
    EXPECT_EQ(p.width, 32);
    EXPECT_EQ(p.height, 16);
    uint8_t rop = r.copyBits ? 0xCC : uint8_t(r.rop4);
    EXPECT_EQ(p.rop, rop);
    EXPECT_EQ(p.flags & 0x70, kDrvOperandTable[rop]);
    if (r.src != NONE && (kDrvOperandTable[rop] & 0x10)) {
      EXPECT_EQ(p.srcCode, code(r.src));
    }
    if (r.brush == SOLID && (kDrvOperandTable[rop] & 0x40)) {
      EXPECT_EQ(p.flags & 7, 4);
      EXPECT_EQ(p.color, 0x42u);
    }
    if (r.brush == MONO && (kDrvOperandTable[rop] & 0x40)) {
      EXPECT_EQ(p.flags & 7, 1);
      EXPECT_EQ(p.background, 0x11u);
      EXPECT_EQ(p.foreground, 0x22u);
      // The pattern origin moves with the target's place in the frame and is kept modulo 8, the
      // pattern's width.
      EXPECT_EQ(p.patternX, (13 + offsetX) & 7);
    }
    if (r.slot == 13) {
      EXPECT_EQ(p.xlate[0], 255u);
    }
    // For a 1-bit source the table shrinks to two colours: entry 0 for clear bits and entry 1 for
    // set bits.
    if (r.slot == 15 && r.xlate == TABLE) {
      EXPECT_EQ(p.background, 255u);
      EXPECT_EQ(p.foreground, 254u);
    }
  }
}

TEST_F(ChoiceTest, At32BitsAn8BitSourceNeedsItsTranslation) {
  // The recorder and the device bitmaps belong to the 8-bit mode, so both go before the mode
  // changes.
  recorder_.uninstall();
  for (SURFOBJ *so : bitmaps_) {
    DHSURF r = so->dhsurf;
    EngUnlockSurface(so);
    driverFunction<PFN_DrvDeleteDeviceBitmap>(INDEX_DrvDeleteDeviceBitmap)(r);
  }
  // Emptied so that no later cleanup deletes the same bitmaps again. The rows from here on use
  // memory sources and a fresh screen(), not the device entries of surfaces_.
  bitmaps_.clear();
  ASSERT_TRUE(setMode(1024, 768, 32, 60));
  recorder_.install(&device()->hwBlock, false);
  // The depths trade places with the 8-bit table: now the 32-bit source is copied directly by slot
  // 12, and an 8-bit source without a table has no colours to give, so the engine gets it.
  const struct {
    SurfaceId src;
    XlateId xlate;
    int slot;
  } rows[] = {{M8, TABLE, 13}, {M8, NO_XLATE, kEngine}, {M32, NO_XLATE, 12}, {M32, TABLE, kEngine}, {M1, NO_XLATE, 15}};
  for (const auto &r : rows) {
    RECTL target = {0, 0, 8, 8};
    POINTL from = {0, 0};
    recorder_.clear();
    EXPECT_TRUE(copyBits(screen(), surfaces_[r.src], nullptr, xlates_[r.xlate], &target, &from));
    if (r.slot == kEngine) {
      EXPECT_TRUE(recorder_.engineDrew()) << r.src;
    } else {
      EXPECT_EQ(recorder_.drawingSlots(), std::vector<int>{r.slot}) << r.src;
    }
  }
}

TEST_F(ChoiceTest, AnOffscreenSourceThatNeedsTranslationIsMovedToSystemMemoryFirst) {
  SURFOBJ *area = surfaces_[AREA];
  RECTL target = {0, 0, 8, 8};
  POINTL from = {0, 0};
  // With the screen as source the same table goes to the engine; a device bitmap can be moved out
  // of the frame instead, and its record then says so.
  EXPECT_TRUE(copyBits(screen(), area, nullptr, xlates_[TABLE], &target, &from));
  EXPECT_EQ(record(area)->location, DRV_LOC_SYSTEM);
  // The move reads the bitmap back with slot 11; then 8-bit translation.
  ASSERT_EQ(recorder_.drawingSlots(), (std::vector<int>{11, 13}));
  EXPECT_EQ(recorder_.calls.back().blt.srcCode, 2);
  // Moved, it is a system-memory target for a copy from the screen.
  recorder_.clear();
  EXPECT_TRUE(copyBits(area, screen(), nullptr, nullptr, &target, &from));
  EXPECT_EQ(recorder_.drawingSlots(), std::vector<int>{11});
  EXPECT_EQ(recorder_.calls.back().blt.dstCode, 2);
}

TEST_F(ChoiceTest, PaintsFillEachClipRectangleWithTheMixOfTheBrush) {
  RECTL rects[3] = {{0, 0, 10, 10}, {20, 0, 30, 10}, {0, 20, 10, 30}}, bounds = {5, 6, 50, 60};
  CLIPOBJ *complex = keep(eng_createClip(rects, 3, nullptr));
  CLIPOBJ *rect = keep(eng_createClip(nullptr, 0, &bounds));
  CLIPOBJ *trivial = keep(eng_createClip(nullptr, 0, nullptr));
  POINTL origin = {0, 0};
  const struct {
    SurfaceId dst;
    CLIPOBJ *clip;
    BrushId brush;
    // Low byte the foreground mix, high byte the background mix. 0x0D0D copies the brush and
    // becomes rop 0xF0, 0x0707 is xor and becomes 0x5A; two different bytes such as 0x0D06 go to
    // the engine.
    MIX mix;
    std::vector<int> slots; // empty with engine: the engine paints; empty without: nothing at all
    bool engine;
    uint8_t rop;
  } rows[] = {
      {SCREEN, rect, SOLID, 0x0D0D, {7}, false, 0xF0},
      {AREA, rect, MONO, 0x0707, {8}, false, 0x5A},
      {BUFFER1, rect, COLOUR, 0x0D0D, {9}, false, 0xF0},
      {SCREEN, rect, NO_BRUSH, 0x0606, {7}, false, 0x55},
      {SCREEN, complex, SOLID, 0x0D0D, {7, 7, 7}, false, 0xF0},
      {SCREEN, trivial, SOLID, 0x0101, {7}, false, 0x00},
      {SCREEN, rect, SOLID, 0x0D06, {}, true, 0},
      {M8, rect, SOLID, 0x0D0D, {}, false, 0}, // the engine paints system memory, no brackets
      {SCREEN, nullptr, SOLID, 0x0D0D, {}, false, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(testing::Message() << r.dst << " mix " << std::hex << r.mix);
    recorder_.clear();
    EXPECT_TRUE(paint(surfaces_[r.dst], r.clip, brushes_[r.brush], &origin, r.mix));
    EXPECT_EQ(recorder_.drawingSlots(), r.slots);
    EXPECT_EQ(recorder_.engineDrew(), r.engine);
    if (!r.slots.empty()) {
      EXPECT_EQ(recorder_.calls[0].blt.rop, r.rop);
    }
  }
  // The row for M8 records nothing, so its pixel proves that the painting happened: (5, 6) is the
  // first one inside the clip bounds.
  EXPECT_EQ(memory_[0]->pixels().get(5, 6), 0x42u);
  // The trivial clip leaves the whole surface; the rectangular clip its bounds.
  recorder_.clear();
  paint(screen(), trivial, brushes_[SOLID], &origin, 0x0D0D);
  EXPECT_EQ(recorder_.calls[0].blt.width, 1024);
  EXPECT_EQ(recorder_.calls[0].blt.height, 768);
  recorder_.clear();
  paint(screen(), rect, brushes_[SOLID], &origin, 0x0D0D);
  EXPECT_EQ(recorder_.calls[0].blt.dstX, 5);
  EXPECT_EQ(recorder_.calls[0].blt.height, 54);
}

} // namespace
