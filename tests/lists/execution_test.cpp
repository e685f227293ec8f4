// Executing lists: nesting, glCallLists element types and the list base,
// the compile vector's growth, and the list lock between threads.
#include "doubles/lists/lists_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace {

using recording_api::calls;

// Small lists are compiled in a fresh ListsContext and run through vtDlm_glCallList or
// vtDlm_glCallLists; the outcome is read back from the calls recording_api collected and the error
// left pending. A record added with ctx->add joins a list when ctx->endList names it. Lists made
// by defineCalling replay a glLoadName carrying their own name, so the recording shows which of
// them ran and in what order. SetUp clears that recording because it lives outside the fixture.
// The last test runs two threads on shared lists, held in step by two atomics.
class ListsExecution : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ctx->initResult, 0);
    recording_api::reset();
  }
  // Reads the pending error and clears it, so that each check sees just what was raised since the
  // one before.
  GLenum error() { return std::exchange(ctx->ogl.pendingError, 0u); }
  // A list that records its own name as glLoadName and then calls next.
  void defineCalling(GLuint name, GLuint next) {
    ctx->add<LoadNameCommand>()->name = name;
    if (next) ctx->add<CallListCommand>()->list = next;
    ctx->endList(name);
  }
  int loadNames() {
    int n = 0;
    for (const auto &call : calls()) n += call.index == OCM_IDX_glLoadName;
    return n;
  }
  std::unique_ptr<ListsContext> ctx = std::make_unique<ListsContext>();
};

// One glLoadName is recorded per level, so the count is the number of levels run. The self-calling
// list stops after 64, and of the chain 100 to 199 only 100 to 163 run. Both depth counters must
// be back at zero afterwards, or later calls would start with fewer levels left.
TEST_F(ListsExecution, NestingStopsSilentlyBelowDepth64) {
  defineCalling(1, 1); // calls itself
  vtDlm_glCallList(1);
  EXPECT_EQ(loadNames(), 64);
  recording_api::reset();
  for (GLuint name = 100; name < 200; ++name) defineCalling(name, name + 1 < 200 ? name + 1 : 0);
  vtDlm_glCallList(100);
  EXPECT_EQ(loadNames(), 64);
  EXPECT_EQ(ctx->ogl.callDepth, 0u);
  EXPECT_EQ(ctx->record.listReadDepth, 0u);
  EXPECT_EQ(error(), 0u);
}

TEST_F(ListsExecution, CallListRefusesTheReservedNamesAndIgnoresUnknownOnes) {
  vtDlm_glCallList(0);
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
  vtDlm_glCallList(0xFFFFFFFF);
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
  vtDlm_glCallList(42);
  // Name 1 is generated but has no records, so calling it is as quiet as calling the unknown 42.
  EXPECT_EQ(vtDlm_glGenLists(1), 1u);
  vtDlm_glCallList(1);
  EXPECT_EQ(error(), 0u);
  EXPECT_TRUE(calls().empty());
}

// With base 10 the signed byte -5 calls list 5, and the pair 0x01, 0x02 is read high byte first: 1
// * 256 + 2 = 258, so list 268. The float 1.9 is cut to 1 and calls 11.
TEST_F(ListsExecution, CallListsConvertsEveryElementTypeAndAddsTheBase) {
  for (GLuint name : {5u, 11u, 12u, 13u, 258u + 10u, 0x010203u + 10u, 0x01020304u + 10u, 0xFFFFu + 10u})
    defineCalling(name, 0);
  const int8_t bytes[] = {1, 2, 3};
  const int8_t signedBytes[] = {-5, 1};
  const uint8_t pairs[] = {0x01, 0x02};
  const uint8_t triples[] = {0x01, 0x02, 0x03};
  const uint8_t quads[] = {0x01, 0x02, 0x03, 0x04};
  const int16_t shorts[] = {1, -5};
  const uint16_t ushorts[] = {0xFFFF};
  const int32_t ints[] = {2, -5};
  const uint32_t uints[] = {3};
  const float floats[] = {1.9f, -5.0f};
  struct Case {
    const char *what;
    GLsizei n;
    GLenum type;
    const void *lists;
    std::vector<GLuint> called;
  } cases[] = {
      {"byte", 3, GL_BYTE, bytes, {11, 12, 13}},
      {"negative byte", 2, GL_BYTE, signedBytes, {5, 11}},
      {"unsigned byte", 3, GL_UNSIGNED_BYTE, bytes, {11, 12, 13}},
      {"short", 2, GL_SHORT, shorts, {11, 5}},
      {"unsigned short", 1, GL_UNSIGNED_SHORT, ushorts, {0xFFFF + 10}},
      {"int", 2, GL_INT, ints, {12, 5}},
      {"unsigned int", 1, GL_UNSIGNED_INT, uints, {13}},
      {"float, truncated", 2, GL_FLOAT, floats, {11, 5}},
      {"two bytes", 1, GL_2_BYTES, pairs, {258 + 10}},
      {"three bytes", 1, GL_3_BYTES, triples, {0x010203 + 10}},
      {"four bytes", 1, GL_4_BYTES, quads, {0x01020304 + 10}},
  };
  ctx->ogl.listBase = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    recording_api::reset();
    vtDlm_glCallLists(c.n, c.type, c.lists);
    std::vector<GLuint> called;
    for (const auto &call : calls()) {
      GLuint name;
      // The first argument of each recorded glLoadName is the name of the list that ran.
      std::memcpy(&name, call.args.data(), sizeof(name));
      called.push_back(name);
    }
    EXPECT_EQ(called, c.called);
    EXPECT_EQ(error(), 0u);
  }
}

TEST_F(ListsExecution, CallListsRefusals) {
  defineCalling(2, 0);
  // Base 1 turns these into 0, 2 and 1. Name 0 is refused, 2 runs, and 1 was never defined, so it
  // is passed over without an error.
  const int8_t toZero[] = {-1, 1, 0};
  ctx->ogl.listBase = 1;
  vtDlm_glCallLists(3, GL_BYTE, toZero); // 0, then 2, then 1
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
  EXPECT_EQ(loadNames(), 1) << "the elements after the refused one still run";

  vtDlm_glCallLists(0, GL_DOUBLE, nullptr);
  EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM)) << "the type is checked before n";
  vtDlm_glCallLists(-1, GL_BYTE, nullptr);
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE)) << "a negative count";

  // Float names outside the unsigned range name no list.
  ctx->ogl.listBase = 0;
  // The base is 0 here, so the values stand alone: 1e10 is above the largest 32-bit name, about
  // 4.29e9, and -0.5 is refused even though cutting its fraction would give zero.
  for (float value : {-1.0f, std::nanf(""), 1e10f, -0.5f}) {
    vtDlm_glCallLists(1, GL_FLOAT, &value);
    EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE)) << value;
  }
  // The recording was not reset, so this is still the single call from the first glCallLists.
  EXPECT_EQ(loadNames(), 1);
}

TEST_F(ListsExecution, TheVectorDoublesAndKeepsItsRoomForTheNextList) {
  CommandVector *vector = ctx->dlm.compileVector;
  ctx->add<InitNamesCommand>();
  EXPECT_EQ(vector->capacity, 1024u);
  // 1024 more records make 1025 in all, one beyond the first capacity, which forces the doubling.
  for (int i = 1; i < 1025; ++i) ctx->add<InitNamesCommand>();
  EXPECT_EQ(vector->capacity, 2048u);
  // Kept to prove by address that the same array travels from the vector to the spare slot and
  // back, with no new allocation.
  Command **array = vector->array;
  ctx->endList(1);
  EXPECT_EQ(ctx->dlm.spareArray, array);
  EXPECT_EQ(ctx->dlm.spareCapacity, 2048u);
  ctx->add<InitNamesCommand>();
  EXPECT_EQ(vector->capacity, 2048u);
  EXPECT_EQ(vector->array, array);

  // A fresh vector takes over the spare array.
  ctx->dlm.compileVector->reset(&ctx->dlm, false);
  CommandVector *fresh = CommandVector::create(&ctx->dlm);
  EXPECT_EQ(fresh->array, array);
  EXPECT_EQ(fresh->capacity, 2048u);
  std::free(fresh);

  // The record added after endList was dropped by the reset, so list 1 replays its own 1025
  // records.
  vtDlm_glCallList(1);
  EXPECT_EQ(calls().size(), 1025u);
}

// Thread side: the test holds the executing thread inside a replayed call.
std::atomic<int> insideCalls{0};
std::atomic<bool> mayLeave{false};
// Stands in for glClear in the executing thread: it reports its arrival through insideCalls, then
// spins until mayLeave, keeping the list in mid-execution for as long as the test wants.
void blockingClear(GLbitfield) {
  ++insideCalls;
  while (!mayLeave) std::this_thread::yield();
}

TEST_F(ListsExecution, DeletingWaitsForAnotherThreadsExecutionAndNestedCallsDoNotWait) {
  insideCalls = 0;
  mayLeave = false;
  ctx->add<ClearCommand>();
  ctx->add<CallListCommand>()->list = 2; // nested: read side again, no wait
  ctx->endList(1);
  defineCalling(2, 0);
  // This thread gives up its current context, since the deleting thread makes ctx current for
  // itself.
  runtime_double::setCurrentValue(nullptr);

  ListsContext *shared = ctx.get();
  std::atomic<bool> deleted{false};
  std::thread executing([&] {
    auto other = std::make_unique<ListsContext>(shared);
    // Installed in the second context's table, the one through which list 1 is executed.
    listsInstallEntry(*other, OCM_IDX_glClear, reinterpret_cast<OcmProc>(&blockingClear));
    other->makeCurrent();
    vtDlm_glCallList(1);
    EXPECT_EQ(other->record.listReadDepth, 0u);
    EXPECT_TRUE(deleted.load() == false) << "the list was deleted while it ran";
    other.reset();
  });
  while (insideCalls == 0) std::this_thread::yield();
  std::thread deleting([&] {
    ctx->makeCurrent();
    vtDlm_glDeleteLists(1, 2);
    deleted = true;
  });
  // The deletion began only after glClear was entered, so it has to wait. The pause gives a
  // deletion that did not wait time to set the flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(deleted.load()) << "the deletion did not wait for the execution";
  // Lets glClear return; the execution can then finish and the waiting deletion go on, so both
  // joins end.
  mayLeave = true;
  executing.join();
  deleting.join();
  EXPECT_TRUE(deleted.load());
  ctx->makeCurrent();
  EXPECT_EQ(vtDlm_glIsList(1), GL_FALSE);
}

} // namespace
