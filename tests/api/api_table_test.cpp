// The API table: its order, the index-to-slot map and the compile column.
#include "api/ocm_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Checks the API table as compiled into kOcmApiInfo, where an entry has two numbers: its index,
// which is its position in the array, and its slot in the dispatch order. Fixed anchors, a
// uniqueness check and an external order file pin the slots; the other tests pin the name order,
// the compile flags and the argument sizes. An inserted or moved row shifts the indices after it,
// so several tests can fail together.
struct Anchor {
  const char *name;
  int index;
  int slot;
};

TEST(ApiTable, AnchorsOfTheIndexToSlotMap) {
  const Anchor anchors[] = {
      {"glBegin", 0, 7},        {"glArrayElement", 1, 306}, {"glColor3b", 2, 9},
      {"glIndexub", 44, 315},   {"glMaterialf", 46, 169},   {"glTexCoord1d", 60, 94},
      {"glVertex2d", 92, 126},  {"glEnd", 116, 43},         {"glAccum", 120, 213},
      {"glNewList", 246, 0},    {"glViewport", 338, 305},   {"arrayVertices", 117, 336},
      {"arrayIndexedVertices", 118, 337}, {"packedVertices", 119, 338},
      {"glColorTableEXT", 339, 339},      {"BindDLTexture", 347, 347},
  };
  for (const Anchor &a : anchors) {
    SCOPED_TRACE(a.name);
    EXPECT_STREQ(kOcmApiInfo[a.index].name, a.name);
    EXPECT_EQ(kOcmApiInfo[a.index].index, a.index);
    EXPECT_EQ(vtOcm_slotOfIndex(a.index), a.slot);
  }
  EXPECT_EQ(OCM_IDX_glViewport, 338);
  EXPECT_EQ(OCM_SLOT_glViewport, 305);
}

TEST(ApiTable, SlotsAreAPermutation) {
  std::set<int> slots;
  for (const OcmApiInfo &e : kOcmApiInfo) slots.insert(e.slot);
  // As many distinct slots as entries means no duplicates; with the lowest 0 and the highest count
  // - 1, no slot is left out either.
  ASSERT_EQ(slots.size(), size_t(OCM_API_COUNT));
  EXPECT_EQ(*slots.begin(), 0);
  EXPECT_EQ(*slots.rbegin(), OCM_API_COUNT - 1);
}

// The runtime's slots 0-335 are exactly the standard dispatch order.
TEST(ApiTable, RuntimeSlotsFollowTheStandardOrder) {
  std::ifstream in(LARK_DISPATCH_ORDER_FILE);
  ASSERT_TRUE(in.good());
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int slot;
    std::string name;
    fields >> slot >> name;
    const OcmApiInfo *e = std::find_if(std::begin(kOcmApiInfo), std::end(kOcmApiInfo),
                                       [&](const OcmApiInfo &i) { return name == i.name; });
    // Without this stop, an unknown name would have the next line read past the end of the array.
    ASSERT_NE(e, std::end(kOcmApiInfo)) << name;
    EXPECT_EQ(e->slot, slot) << name;
    ++rows;
  }
  // The count makes an order file that is cut short fail, although each row it does hold matches.
  EXPECT_EQ(rows, OCM_RUNTIME_SLOTS);
}

// Entries 2-115 and 120-338 run in plain character-code order.
TEST(ApiTable, AlphabeticalRuns) {
  // Each step compares an entry with the one before it, so starting at 3 covers the pair 2 and 3.
  // Strictly less also rules out a repeated name.
  for (int i = 3; i <= 115; ++i) EXPECT_LT(std::strcmp(kOcmApiInfo[i - 1].name, kOcmApiInfo[i].name), 0) << i;
  for (int i = 121; i <= 338; ++i) EXPECT_LT(std::strcmp(kOcmApiInfo[i - 1].name, kOcmApiInfo[i].name), 0) << i;
  EXPECT_STREQ(kOcmApiInfo[OCM_IDX_glLightModelf].name, "glLightModelf");
  // Capitals sort before small letters in character code: at the first difference M is 77 and f is
  // 102, so glLightModelf precedes glLightf.
  EXPECT_LT(OCM_IDX_glLightModelf, OCM_IDX_glLightf);
}

TEST(ApiTable, SeventySixEntriesRunAtOnceWhileCompiling) {
  int immediateOnly = 0;
  for (const OcmApiInfo &e : kOcmApiInfo) immediateOnly += e.compiles ? 0 : 1;
  EXPECT_EQ(immediateOnly, 76);
  // Entries 0 to 116 all compile, so the 76 that do not lie from index 117 on.
  for (int i = 0; i <= 116; ++i) EXPECT_TRUE(kOcmApiInfo[i].compiles) << kOcmApiInfo[i].name;
  const char *immediate[] = {"glNewList", "glEndList", "glGetIntegerv", "glRectf", "glReadPixels",
                             "glRenderMode", "packedVertices", "BindDLTexture", "glCopyTexSubImage3DEXT"};
  for (const char *n : immediate) {
    auto e = std::find_if(std::begin(kOcmApiInfo), std::end(kOcmApiInfo),
                          [&](const OcmApiInfo &i) { return std::strcmp(n, i.name) == 0; });
    ASSERT_NE(e, std::end(kOcmApiInfo));
    EXPECT_FALSE(e->compiles) << n;
  }
  EXPECT_TRUE(kOcmApiInfo[OCM_IDX_glTexImage3DEXT].compiles);
  EXPECT_TRUE(kOcmApiInfo[OCM_IDX_glCallList].compiles);
}

TEST(ApiTable, DecoratedArgumentBytes) {
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glBegin].argBytes, 4);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glEnd].argBytes, 0);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glColor3d].argBytes, 24);
  // Doubles count 8 bytes, and enums, ints and pointers 4, whatever the host's pointer size: 4 for
  // the target, 16 + 8 for u, 16 + 8 for v and 4 for the points make 56.
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glMap2d].argBytes, 56);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glReadPixels].argBytes, 28);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glCopyTexSubImage3DEXT].argBytes, 36);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glTexImage3DEXT].argBytes, 40);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glTexSubImage3DEXT].argBytes, 44);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glColorTableEXT].argBytes, 24);
  EXPECT_EQ(kOcmApiInfo[OCM_IDX_glGetColorTableEXT].argBytes, 16);
}

} // namespace
