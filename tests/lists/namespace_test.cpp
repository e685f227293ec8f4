// List names: generation, testing and deletion through the immediate
// entries, the free-interval ring and the name hash.
#include "doubles/icd/test_heap.h"
#include "doubles/lists/lists_context.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Names are generated, defined and deleted through the vtDlm entries and ctx->endList, and the
// result is compared with the namespace in ctx->dlm.lists. Its parts must agree: the ring of free
// intervals holds the names that are not taken, the hash finds the taken ones, and nameCount
// counts them. freeNames flattens the ring into a vector so that a whole state can be compared at
// once. Most tests check one rule with fixed names, and the last runs random steps against a
// std::set.
class ListsNames : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ctx->initResult, 0); }
  GLenum error() { return std::exchange(ctx->ogl.pendingError, 0u); }
  // The free intervals, lowest first.
  std::vector<std::pair<uint32_t, uint32_t>> freeNames() {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    NameInterval *first = ctx->dlm.lists->freeIntervals, *i = first;
    // The body runs before the test of the end, so the ring must hold at least one interval. The
    // top name, which is not handed out, keeps one there. Each back link is checked on the way
    // round.
    do {
      runs.emplace_back(i->first, i->last);
      EXPECT_EQ(i->next->prev, i);
      i = i->next;
    } while (i != first);
    return runs;
  }
  std::unique_ptr<ListsContext> ctx = std::make_unique<ListsContext>();
};

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

// The calls hand out 1 to 3, then 4 and 5. Deleting 2 leaves a gap of one name, which the next
// single request fills, removing its interval. The last pair then comes from the open end as 6 and
// 7, for seven names in all.
TEST_F(ListsNames, GeneratedNamesComeFirstFitAndFreedNamesAreReused) {
  EXPECT_EQ(vtDlm_glGenLists(3), 1u);
  EXPECT_EQ(vtDlm_glGenLists(2), 4u);
  vtDlm_glDeleteLists(2, 1);
  EXPECT_EQ(freeNames(), (Runs{{2, 2}, {6, 0xFFFFFFFF}}));
  EXPECT_EQ(vtDlm_glGenLists(1), 2u);
  EXPECT_EQ(vtDlm_glGenLists(2), 6u);
  EXPECT_EQ(freeNames(), (Runs{{8, 0xFFFFFFFF}}));
  EXPECT_EQ(ctx->dlm.lists->nameCount.load(), 7u);
  EXPECT_EQ(error(), 0u);
}

TEST_F(ListsNames, RangeArgumentsAndTheInsideBeginRule) {
  EXPECT_EQ(vtDlm_glGenLists(0), 0u);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(vtDlm_glGenLists(-1), 0u);
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));
  vtDlm_glDeleteLists(1, -1);
  EXPECT_EQ(error(), GLenum(GL_INVALID_VALUE));

  // Between glBegin and glEnd all three entries must raise GL_INVALID_OPERATION and change
  // nothing, which the name count of 0 confirms at the end.
  ctx->di.flags |= DI_FLAG_INSIDE_BEGIN;
  EXPECT_EQ(vtDlm_glGenLists(1), 0u);
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
  EXPECT_EQ(vtDlm_glIsList(1), GL_FALSE);
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
  vtDlm_glDeleteLists(1, 1);
  EXPECT_EQ(error(), GLenum(GL_INVALID_OPERATION));
  ctx->di.flags = 0;
  EXPECT_EQ(ctx->dlm.lists->nameCount.load(), 0u);
}

TEST_F(ListsNames, IsListAnswersForEveryStateOfAName) {
  EXPECT_EQ(vtDlm_glGenLists(2), 1u);
  ctx->endList(2); // compiled empty
  ctx->add<InitNamesCommand>();
  ctx->endList(9);
  vtDlm_glDeleteLists(9, 1);
  // Names 0 and 0xFFFFFFFF are reserved, 1 is generated but not compiled, 2 is compiled empty, 3
  // was never used, and 9 was defined and deleted. A generated name counts as a list even before
  // it has contents.
  struct Case {
    GLuint name;
    GLboolean answer;
  } cases[] = {{0, GL_FALSE}, {0xFFFFFFFF, GL_FALSE}, {1, GL_TRUE}, {2, GL_TRUE}, {3, GL_FALSE}, {9, GL_FALSE}};
  for (const Case &c : cases) EXPECT_EQ(vtDlm_glIsList(c.name), c.answer) << c.name;
  EXPECT_EQ(error(), 0u);
}

TEST_F(ListsNames, DeleteRangesStartAtOneAndStopBelowTheTopName) {
  // Each case starts with names 1 to 10 taken, so the free run begins at 11. Starting at 0 with
  // range 5 covers 0 to 4, and 0 is skipped. Deleting from 3 frees 3 to 10, which must merge with
  // the run from 11 into one interval.
  struct Case {
    const char *what;
    GLuint list;
    GLsizei range;
    Runs freeAfter;
  } cases[] = {
      {"from 0: names 1 to 4", 0, 5, {{1, 4}, {11, 0xFFFFFFFF}}},
      {"range 0", 0, 0, {{11, 0xFFFFFFFF}}},
      {"7, range 0", 7, 0, {{11, 0xFFFFFFFF}}},
      {"a sparse range skips free runs", 3, 1000000, {{3, 0xFFFFFFFF}}},
      {"a long range", 9, 0x7FFFFFFF, {{9, 0xFFFFFFFF}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ctx = std::make_unique<ListsContext>();
    ASSERT_EQ(vtDlm_glGenLists(10), 1u);
    vtDlm_glDeleteLists(c.list, c.range);
    EXPECT_EQ(freeNames(), c.freeAfter);
    EXPECT_EQ(error(), 0u);
  }
}

TEST_F(ListsNames, TheTopNameIsNeverHandedOut) {
  // Every name below 0xFFFFFFFE taken.
  ctx->dlm.lists->freeIntervals->first = 0xFFFFFFFE;
  // Two numbers are left, but a pair would include 0xFFFFFFFF, so the request answers 0. A single
  // name still fits, and after it the ring holds the top name alone. Running out of names raises
  // no error.
  EXPECT_EQ(vtDlm_glGenLists(2), 0u);
  EXPECT_EQ(vtDlm_glGenLists(1), 0xFFFFFFFEu);
  EXPECT_EQ(vtDlm_glGenLists(1), 0u);
  EXPECT_EQ(freeNames(), (Runs{{0xFFFFFFFF, 0xFFFFFFFF}}));
  EXPECT_EQ(error(), 0u);
}

TEST_F(ListsNames, ARangeEndingPastTheTopStopsAtTheLastName) {
  for (GLuint name : {0xFFFFFFF0u, 0xFFFFFFFEu}) ctx->endList(name);
  // 0xFFFFFFF0 + 100 does not fit in 32 bits and would wrap to 84. The range must end at the top
  // instead, so both names go and the pieces merge into one interval.
  vtDlm_glDeleteLists(0xFFFFFFF0, 100);
  EXPECT_EQ(freeNames(), (Runs{{1, 0xFFFFFFFF}}));
  EXPECT_EQ(ctx->dlm.lists->nameCount.load(), 0u);
}

TEST_F(ListsNames, NamesSharingABucketAreFoundAndRemovedApart) {
  // These names differ by multiples of 4096 and so share their low twelve bits, which puts all
  // three in bucket 5.
  for (GLuint name : {5u, 4101u, 8197u}) {
    ctx->add<InitNamesCommand>();
    ctx->endList(name);
  }
  ListNamespace *names = ctx->dlm.lists;
  for (GLuint name : {5u, 4101u, 8197u}) {
    ASSERT_NE(names->find(name), nullptr);
    EXPECT_EQ(names->find(name)->name, name);
  }
  vtDlm_glDeleteLists(4101, 1);
  EXPECT_EQ(names->find(4101), nullptr);
  EXPECT_NE(names->find(5), nullptr);
  EXPECT_NE(names->find(8197), nullptr);
  // Two entries remain on the bucket's ring, so two steps lead back to the start.
  EXPECT_EQ(names->buckets[5]->next->next, names->buckets[5]);
}

TEST_F(ListsNames, OutOfMemoryKeepsEachNameInItsState) {
  ASSERT_EQ(vtDlm_glGenLists(1), 1u);
  {
    TestHeap heap;
    // Names 2 to 6 are wanted. The entries for 2 and 3 succeed and the third allocation fails, so
    // the call answers 0 while 2 and 3 stay taken. With name 1 that makes three.
    heap.failAt = 3; // the third entry
    EXPECT_EQ(vtDlm_glGenLists(5), 0u);
  }
  EXPECT_EQ(error(), GLenum(GL_OUT_OF_MEMORY));
  EXPECT_EQ(freeNames(), (Runs{{4, 0xFFFFFFFF}})) << "the two entries made are kept";
  EXPECT_EQ(ctx->dlm.lists->nameCount.load(), 3u);

  // The heap double has gone out of scope, so this definition can allocate. It cuts the free run
  // into 4 to 9 and 11 upwards.
  ctx->endList(10); // splits [4, ...]
  {
    TestHeap heap;
    heap.failAllocs = true;
    ctx->dlm.lists->define(&ctx->record, nullptr, 20); // needs an entry
    vtDlm_glDeleteLists(7, 1);                         // nothing to do
    // Name 2 lies between the taken names 1 and 3, so there is no neighbouring interval to extend.
    // Without memory for a new one the name has to stay taken.
    vtDlm_glDeleteLists(2, 1);                         // needs a one-name interval
  }
  EXPECT_EQ(error(), GLenum(GL_OUT_OF_MEMORY));
  EXPECT_EQ(vtDlm_glIsList(20), GL_FALSE);
  EXPECT_EQ(vtDlm_glIsList(2), GL_TRUE);
  EXPECT_EQ(freeNames(), (Runs{{4, 9}, {11, 0xFFFFFFFF}}));
}

// Random generations, definitions and deletions (single names and ranges)
// against a model of the used names, past the hash's first growth: after
// every step the free runs are the complement of the model, every used name
// is found and the count agrees.
TEST_F(ListsNames, RandomChurnKeepsTheRingTheTreeAndTheHashInStep) {
  // The fixed seed repeats the same steps on every run, so a failing step number can be
  // reproduced.
  std::mt19937 random(26);
  std::set<uint32_t> used;
  // Builds the expected free runs from the gaps between used names: for 1, 2 and 5 these are 3 to
  // 4 and 6 to the top. Adjacent free runs left unmerged would fail the comparison.
  auto check = [&] {
    Runs want;
    uint32_t start = 1;
    for (uint32_t name : used) {
      if (name > start) want.emplace_back(start, name - 1);
      start = name + 1;
    }
    want.emplace_back(start, 0xFFFFFFFF);
    ASSERT_EQ(freeNames(), want);
    ASSERT_EQ(ctx->dlm.lists->nameCount.load(), used.size());
    for (uint32_t name : used) ASSERT_NE(ctx->dlm.lists->find(name), nullptr) << name;
  };
  // Enough names for the hash to grow past its first table.
  ASSERT_EQ(vtDlm_glGenLists(20000), 1u);
  for (uint32_t n = 1; n <= 20000; ++n) used.insert(n);
  check();
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    switch (random() % 4) {
    case 0: { // a range, first fit
      const GLsizei range = GLsizei(1 + random() % 300);
      const GLuint first = vtDlm_glGenLists(range);
      ASSERT_NE(first, 0u);
      // An insert that finds the name already present means a name in use was handed out again.
      for (GLuint n = first; n < first + GLuint(range); ++n) EXPECT_TRUE(used.insert(n).second) << n;
      break;
    }
    case 1: { // a name defined anywhere in the first 40000
      const GLuint name = GLuint(1 + random() % 40000);
      ctx->endList(name);
      // The name may be in use already; then the definition replaces a list, and neither the set
      // nor the count may change.
      used.insert(name);
      break;
    }
    case 2: { // a range deleted
      const GLuint first = GLuint(random() % 40000);
      const GLsizei range = GLsizei(random() % 2000);
      vtDlm_glDeleteLists(first, range);
      // The model starts at 1 because name 0 is no list, and the sum is taken in 64 bits. A range
      // of 0 erases nothing.
      for (auto it = used.lower_bound(first == 0 ? 1 : first); it != used.end() && *it < uint64_t(first) + range;)
        it = used.erase(it);
      break;
    }
    default: { // single names deleted from the top down
      // Each turn picks a used name at random, so the holes fall anywhere; the loop ends early
      // once no name is left.
      for (int k = 0; k < 50 && !used.empty(); ++k) {
        auto it = std::next(used.begin(), long(random() % used.size()));
        vtDlm_glDeleteLists(*it, 1);
        used.erase(it);
      }
    }
    }
    check();
    // A failed ASSERT inside the lambda leaves only the lambda, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(ctx->dlm.lists->buckets.mask, uint32_t(DLM_NAME_BUCKET_MASK)) << "the hash has grown";
  EXPECT_EQ(error(), 0u);
}

} // namespace
