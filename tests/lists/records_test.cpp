// Records: every class replays its call through the public entry points
// with its fields in order; the tight-unpack, packed-primitive, error and
// list-texture records; destructors; and the dump text.
#include "alloc_tracker.h"
#include "doubles/icd/test_heap.h"
#include "doubles/lists/lists_context.h"
#include "dsm_public_context.h"
#include "glob_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using recording_api::calls;

// Records are executed directly or through a compiled list, and the calls they make are compared
// with those expected. The broad replay test expands dlm_records.def into one function per
// ordinary record class, fills the fields with distinct values and compares the argument bytes;
// records that raise errors or replay packed primitives have tests of their own. Others cover
// unpack modes, ownership of pixels and textures, and the dump text, which needs no context.
// Recorded calls and texture releases live outside the fixture, so SetUp empties both.
class ListsRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ctx->initResult, 0);
    recording_api::reset();
    listTextureReleases().clear();
  }
  std::unique_ptr<ListsContext> ctx = std::make_unique<ListsContext>();
};

// Gives each scalar its own value by advancing seed, so that swapped or missing arguments show up
// in the comparison. From seed 20 an integer gets 143, a float after it 21.25, and a pointer after
// that 0x10B0. Arrays are filled element by element. The pointers are invented addresses and must
// not be followed.
template <typename T> void fillField(T &field, int &seed) {
  if constexpr (std::is_array_v<T>) {
    for (auto &element : field) fillField(element, seed);
  } else if constexpr (std::is_pointer_v<T>) {
    field = reinterpret_cast<T>(uintptr_t(0x1000 + 8 * seed++));
  } else if constexpr (std::is_floating_point_v<T>) {
    field = T(seed++) + T(0.25);
  } else {
    field = T(seed++ * 7 + 3);
  }
}

// The bytes of the arguments after the first, as a call passes them.
template <typename... A> std::vector<unsigned char> passedBytes(int, A... values) {
  return recording_api::argumentBytes(values...);
}

// The fields come as a run of parenthesised groups. FILL_A handles one group and leaves FILL_B in
// front of the next, and the two alternate because a macro is not expanded again inside its own
// expansion. The name left over at the end becomes FILL_A_END or FILL_B_END, which are empty.
#define FILL_A(kind, name, extent) fillField(record.name, seed); FILL_B
#define FILL_B(kind, name, extent) fillField(record.name, seed); FILL_A
#define FILL_A_END
#define FILL_B_END
// The same alternation, but each group yields a comma and an argument instead of a statement.
#define PASS_A(kind, name, extent) , record.name PASS_B
#define PASS_B(kind, name, extent) , record.name PASS_A
#define PASS_A_END
#define PASS_B_END

struct Replayed {
  const char *className;
  int apiIndex;
  std::vector<unsigned char> expected;
  std::vector<recording_api::RecordedCall> calls;
};

// Makes a lambda without captures, so that it converts to the plain function pointer the cases
// array holds. The fields are filled before execute, and the expected bytes are then read from the
// same record. Seeds start at opNumber * 20, so values also differ between classes.
#define REPLAY_CASE(opNumber, name, fields)                     \
  [] {                                                          \
    name##Command record;                                       \
    [[maybe_unused]] int seed = opNumber * 20;                  \
    DLM_SEQ_END(FILL_A fields)                                  \
    recording_api::reset();                                     \
    record.execute(nullptr);                                    \
    return Replayed{name##Command::kClassName, name##Command::kApiIndex, \
                    passedBytes(0 DLM_SEQ_END(PASS_A fields)), calls()}; \
  },
// The replay column of dlm_records.def selects one of these by token pasting. Tight, owned and
// slot records replay a single call like the plain ones and share the case, while error and packed
// records expand to nothing and add no element to the array.
#define CASE_CALL(opNumber, name, fields) REPLAY_CASE(opNumber, name, fields)
#define CASE_TIGHT CASE_CALL
#define CASE_OWNED CASE_CALL
#define CASE_SLOT CASE_CALL
#define CASE_ERROR(opNumber, name, fields)
#define CASE_PACKED(opNumber, name, fields)
#define CASE_FAST_PACKED(opNumber, name, fields)

TEST_F(ListsRecords, EveryRecordReplaysItsEntryWithItsFieldsInOrder) {
  Replayed (*const cases[])() = {
#define DLM_RECORD(opNumber, name, entry, replay, fields) CASE_##replay(opNumber, name, fields)
#include "dlm_records.def"
  };
  // Both entries are pointed at the recorder, so that records calling lists are noted like the
  // rest instead of looking up invented names.
  for (int index : {OCM_IDX_glCallList, OCM_IDX_glCallLists})
    listsInstallEntry(*ctx, index, recording_api::kRecordingTable.entry[index]);
  for (auto replay : cases) {
    const Replayed r = replay();
    SCOPED_TRACE(r.className);
    // Exactly one call is required, so a record that replays nothing or replays twice stops the
    // test before calls[0] is read.
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].index, r.apiIndex);
    EXPECT_EQ(r.calls[0].args, r.expected);
  }
  listTextureReleases().clear();
}

TEST_F(ListsRecords, ClassesReplayTheFloatOrTextureEntryTheyAreNamedAfter) {
  EXPECT_EQ(AccumCommand::kApiIndex, OCM_IDX_glAccum);
  EXPECT_EQ(RealTexImage1DCommand::kApiIndex, OCM_IDX_glTexImage1D);
  EXPECT_EQ(RealTexImage2DCommand::kApiIndex, OCM_IDX_glTexImage2D);
  EXPECT_EQ(BindDLTextureCommand::kApiIndex, OCM_IDX_BindDLTexture);
  EXPECT_EQ(CallListsCommand::kApiIndex, OCM_IDX_glCallLists);
  AccumCommand accum;
  accum.op = GL_ADD;
  accum.value = 0.5f;
  // The record has a field called op of its own, which hides the record number in the base class;
  // the qualified name reaches the number.
  EXPECT_EQ(accum.Command::op, 34);
  accum.execute(nullptr);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].args, recording_api::argumentBytes(GLenum(GL_ADD), 0.5f));
}

TEST_F(ListsRecords, ErrorRecordsRaiseTheirCodeUnlessOneIsPending) {
  SetErrorCommand record;
  record.code = GL_INVALID_VALUE;
  record.execute(nullptr);
  EXPECT_EQ(ctx->ogl.pendingError, GLenum(GL_INVALID_VALUE));
  // With another error already pending, the record must leave it in place: the first error wins
  // until it is read.
  ctx->ogl.pendingError = GL_INVALID_ENUM;
  record.execute(nullptr);
  EXPECT_EQ(ctx->ogl.pendingError, GLenum(GL_INVALID_ENUM));
}

TEST_F(ListsRecords, PackedPrimitivesBeginAndEndAsTheirFlagsSay) {
  static const GLuint stream[4] = {};
  // Bit 0x40000000 asks for glBegin and 0x80000000 for glEnd; both are removed before the rest is
  // passed as the format, so 0xC0000012 arrives as 0x12. The slow record skips the vertex call
  // when it has no vertices. The fast one begins, draws and ends even with neither bit set and no
  // vertices.
  struct Case {
    const char *what;
    bool fast;
    GLuint flags, numVerts;
    std::vector<int> entries;
    GLuint formatPassed;
  } cases[] = {
      {"begin only", false, 0x40000000, 0, {OCM_IDX_glBegin}, 0},
      {"end only", false, 0x80000000, 0, {OCM_IDX_glEnd}, 0},
      {"middle", false, 0x12, 3, {OCM_IDX_packedVertices}, 0x12},
      {"whole", false, 0xC0000012, 3, {OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_glEnd}, 0x12},
      {"fast, no vertices", true, 0x12, 0, {OCM_IDX_glBegin, OCM_IDX_packedVertices, OCM_IDX_glEnd}, 0x12},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    recording_api::reset();
    PackedPrimitiveCommand slow;
    FastPackedPrimitiveCommand fast;
    // Both records get the same values, and the case decides which one is executed.
    Command *record = c.fast ? static_cast<Command *>(&fast) : &slow;
    for (auto *r : {&slow.mode, &fast.mode}) *r = GL_TRIANGLES;
    slow.flags = fast.flags = c.flags;
    slow.numVerts = fast.numVerts = c.numVerts;
    slow.vertexSize = fast.vertexSize = 6;
    slow.data = fast.data = stream;
    // An invented address: the record only has to hand its list on as the last argument of
    // packedVertices.
    auto *list = reinterpret_cast<DisplayList *>(0x5000);
    record->execute(list);
    std::vector<int> entries;
    for (const auto &call : calls()) entries.push_back(call.index);
    EXPECT_EQ(entries, c.entries);
    for (const auto &call : calls()) {
      if (call.index == OCM_IDX_glBegin) {
        EXPECT_EQ(call.args, recording_api::argumentBytes(GLenum(GL_TRIANGLES)));
      }
      if (call.index == OCM_IDX_packedVertices) {
        EXPECT_EQ(call.args, recording_api::argumentBytes(c.formatPassed, c.numVerts, GLuint(6), &stream[0],
                                                          static_cast<void *>(list)));
      }
    }
  }
}

// The unpack modes the entry saw, and the device module's notices.
OglPixelStoreModes unpackSeen;
std::vector<uint32_t> pixelNotices;
// Replaces glTexSubImage2D and copies the unpack modes in force during the call, since they are
// changed back before the test can look.
void seeUnpack(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid *) {
  unpackSeen = vtGlob_currentRecord()->oglContext->pixelStore.unpack;
}

TEST_F(ListsRecords, TightRecordsReplayUnderTightUnpackingAndRestoreTheApplications) {
  auto dsm = std::make_unique<DsmPublicContext>();
  // The device module is told through a function pointer, so the lambda can capture nothing and
  // writes to a global.
  dsm->pixelStateChanged = [](uint32_t kind) { pixelNotices.push_back(kind); };
  ctx->record.dsmPublicContext = dsm.get();
  pixelNotices.clear();
  listsInstallEntry(*ctx, OCM_IDX_glTexSubImage2D, reinterpret_cast<OcmProc>(&seeUnpack));
  // Values unlike the tight ones, so that both the switch and the return can be seen.
  const OglPixelStoreModes application = {1, 1, 7, 2, 3, 2, 4, 5};
  ctx->ogl.pixelStore.unpack = application;
  ctx->add<TexSubImage2DCommand>()->target = GL_TEXTURE_2D;
  ctx->endList(1);
  vtDlm_glCallList(1);
  const OglPixelStoreModes tight = {0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(std::memcmp(&unpackSeen, &tight, sizeof tight), 0);
  EXPECT_EQ(std::memcmp(&ctx->ogl.pixelStore.unpack, &application, sizeof application), 0);
  // Two notices are expected, one when the tight modes are set and one when the application's come
  // back.
  EXPECT_EQ(pixelNotices, (std::vector<uint32_t>{0, 0}));
  // dsm is destroyed at the end of this test, before ctx, so the record must not keep pointing at
  // it.
  ctx->record.dsmPublicContext = nullptr;
}

TEST_F(ListsRecords, RecordsThatOwnPixelsFreeThemWhenTheirListOrCompilationEnds) {
  TestHeap heap;
  // The two blocks cover both ways a record can end: listed goes when its list is deleted, dropped
  // when the compile vector is reset before a list was built.
  void *listed = vtGlob_alloc(64, ALLOC_CLASS_PROCESS);
  void *dropped = vtGlob_alloc(64, ALLOC_CLASS_PROCESS);
  ctx->add<TexImage3DEXTCommand>()->pixels = listed;
  ctx->endList(1);
  // Ending the compilation moves the record into the list without destroying it, so the pixels
  // must still be there.
  EXPECT_FALSE(heap.wasFreed(listed));
  EXPECT_EQ(ctx->dlm.compileVector->ownsMemoryFlag, 1);
  vtDlm_glDeleteLists(1, 1);
  EXPECT_TRUE(heap.wasFreed(listed));

  ctx->add<RealTexImage2DCommand>()->pixels = dropped;
  ctx->dlm.compileVector->reset(&ctx->dlm, false); // a list that was never built
  EXPECT_TRUE(heap.wasFreed(dropped));
}

TEST_F(ListsRecords, ListTextureRecordsReleaseTheirTextureUnlessTheContextIsDestroyed) {
  auto add = [&](GLuint name, GLuint texel) {
    BindDLTextureCommand *record = ctx->add<BindDLTextureCommand>();
    record->target = GL_TEXTURE_2D;
    record->texelID = texel;
    ctx->endList(name);
  };
  add(1, 77);
  vtDlm_glCallList(1);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].index, OCM_IDX_BindDLTexture);
  // Deleting the list destroys its record, which releases texture 77 with the target it was bound
  // to.
  vtDlm_glDeleteLists(1, 1);
  ASSERT_EQ(listTextureReleases().size(), 1u);
  EXPECT_EQ(listTextureReleases()[0].target, GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(listTextureReleases()[0].name, 77u);

  add(2, 78);
  ctx.reset(); // the namespace's last context
  // Still the single release of 77: texture 78 is not released when its list goes down with the
  // context.
  EXPECT_EQ(listTextureReleases().size(), 1u);
}

// The dump of a record into a string, with indent as given.
template <typename T> std::string dumpOf(T &record, char *indent) {
  char *text = nullptr;
  size_t size = 0;
  FILE *file = open_memstream(&text, &size);
  record.dump(file, indent);
  // open_memstream sets text and size on a flush or close, so the file is closed before they are
  // read. The buffer belongs to the caller and is freed after the copy.
  std::fclose(file);
  std::string out(text, size);
  std::free(text);
  return out;
}

// Upper-case digits without a prefix, as the dump prints an address after its own "*0x".
std::string hex(const void *address) {
  char text[32];
  std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
  return text;
}

TEST(ListsDump, RecordsPrintTheirBaseBlockAndOneLinePerField) {
  // The buffer is passed in and used by dump while it prints nested blocks, so it must come back
  // as it was given; the checks after the dumps confirm that, once for an empty indent and once
  // for four spaces.
  char indent[16] = "";
  SetErrorCommand error;
  error.code = GL_INVALID_ENUM;
  EXPECT_EQ(dumpOf(error, indent),
            "SetErrorCommand\n{\n    Command\n    {\n        op = 106\n    }\n    code = 0x500;\n}\n");
  EXPECT_STREQ(indent, "");

  PopMatrixCommand pop;
  EXPECT_EQ(dumpOf(pop, indent), "PopMatrixCommand\n{\n    Command\n    {\n        op = 88\n    }\n}\n");

  std::strcpy(indent, "    ");
  ColorMaskCommand mask;
  mask.red = 1;
  mask.blue = 1;
  EXPECT_EQ(dumpOf(mask, indent),
            "    ColorMaskCommand\n    {\n        Command\n        {\n            op = 45\n        }\n"
            "        red = 1;\n        green = 0;\n        blue = 1;\n        alpha = 0;\n    }\n");
  EXPECT_STREQ(indent, "    ");
}

TEST(ListsDump, EachFieldTypeHasItsFormat) {
  char indent[16] = "";
  // Cuts out the field lines: it skips past the six characters that close the base block and drops
  // the final brace and newline.
  auto fieldLines = [&](auto &record) {
    std::string text = dumpOf(record, indent);
    const size_t start = text.find("    }\n") + 6;
    return text.substr(start, text.size() - start - 2);
  };
  LineStippleCommand stipple;
  stipple.factor = -3;
  stipple.pattern = 0xF0F0;
  // Signed fields keep their sign, and the unsigned pattern 0xF0F0 prints in decimal as 61680.
  // Enums print in hexadecimal, as func does below.
  EXPECT_EQ(fieldLines(stipple), "    factor = -3;\n    pattern = 61680;\n");
  ClearDepthCommand depth;
  depth.depth = 0.125;
  EXPECT_EQ(fieldLines(depth), "    depth = 0.125;\n");
  StencilFuncCommand stencil;
  stencil.func = GL_LESS;
  stencil.ref = 2;
  stencil.mask = 0xFFFFFFFF;
  EXPECT_EQ(fieldLines(stencil), "    func = 0x201;\n    ref = 2;\n    mask = 4294967295;\n");
  RotatefCommand rotate;
  rotate.angle = 1.5f;
  // Only angle was set; the zeros show that a new record starts with cleared fields.
  EXPECT_EQ(fieldLines(rotate), "    angle = 1.5;\n    x = 0;\n    y = 0;\n    z = 0;\n");
  FogfvCommand fog;
  fog.pname = GL_FOG_COLOR;
  // An array field prints the address of its storage inside the record, not its elements, while a
  // pointer field such as bitmap prints the address it holds.
  EXPECT_EQ(fieldLines(fog), "    pname = 0xB66;\n    params = *0x" + hex(&fog.params[0]) + ";\n");
  static const GLubyte bits[4] = {};
  BitmapCommand bitmap;
  bitmap.bitmap = bits;
  EXPECT_NE(fieldLines(bitmap).find("    bitmap = *0x" + hex(bits) + ";\n"), std::string::npos);
}

} // namespace
