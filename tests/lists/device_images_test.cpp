// Device images kept with a display list: found again by data and key, one
// image per data and key, the first of racing threads kept, and gone with
// the list (the sanitizer build reports a leak otherwise).
#include "dlm_device_images.h"
#include "doubles/icd/test_heap.h"
#include "doubles/lists/lists_context.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class ListDeviceImages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ctx->initResult, 0); }
  // A list of one record, defined under name.
  void *makeList(GLuint name) {
    ctx->add<LoadNameCommand>()->name = name;
    ctx->endList(name);
    ListEntry *entry = ctx->dlm.lists->find(name);
    return entry ? entry->list : nullptr;
  }
  std::unique_ptr<ListsContext> ctx = std::make_unique<ListsContext>();
};

TEST_F(ListDeviceImages, AnImageIsFoundByItsDataAndKeyOnly) {
  void *list = makeList(1), *other = makeList(2);
  ASSERT_NE(list, nullptr);
  const uint32_t dataA = 0, dataB = 0;
  std::vector<uint32_t> words = {1, 2, 3, 4, 5};
  uint32_t count = 0;
  EXPECT_EQ(vtDlm_deviceImage(list, &dataA, 7, &count), nullptr) << "nothing kept yet";

  const uint32_t *kept = vtDlm_keepDeviceImage(list, &dataA, 7, words.data(), 5);
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, words.data()) << "the list keeps its own copy";
  words[0] = 99; // the caller's words may change afterwards
  EXPECT_EQ(vtDlm_deviceImage(list, &dataA, 7, &count), kept);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::vector<uint32_t>(kept, kept + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));

  EXPECT_EQ(vtDlm_deviceImage(list, &dataA, 8, &count), nullptr) << "another key";
  EXPECT_EQ(vtDlm_deviceImage(list, &dataB, 7, &count), nullptr) << "other data";
  EXPECT_EQ(vtDlm_deviceImage(other, &dataA, 7, &count), nullptr) << "another list";
  EXPECT_EQ(vtDlm_deviceImage(nullptr, &dataA, 7, &count), nullptr);

  // A second key for the same data is a second image; the first stays.
  const uint32_t *second = vtDlm_keepDeviceImage(list, &dataA, 8, words.data(), 3);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[0], 99u);
  EXPECT_EQ(vtDlm_deviceImage(list, &dataA, 7, &count), kept);
  // Keeping again under a kept key answers the kept image; another length
  // under it answers nothing.
  EXPECT_EQ(vtDlm_keepDeviceImage(list, &dataA, 7, words.data(), 5), kept);
  EXPECT_EQ(vtDlm_keepDeviceImage(list, &dataA, 7, words.data(), 4), nullptr);
  EXPECT_EQ(kept[0], 1u);
  EXPECT_EQ(vtDlm_keepDeviceImage(list, &dataB, 7, words.data(), 0), nullptr);
  EXPECT_EQ(vtDlm_keepDeviceImage(nullptr, &dataB, 7, words.data(), 5), nullptr);
}

TEST_F(ListDeviceImages, RacingThreadsAllGetTheFirstKeptImage) {
  void *list = makeList(3);
  ASSERT_NE(list, nullptr);
  const uint32_t data = 0;
  constexpr int kThreads = 8;
  std::vector<const uint32_t *> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::vector<uint32_t> words(1000, uint32_t(t));
      got[t] = vtDlm_keepDeviceImage(list, &data, 1, words.data(), 1000);
    });
  for (std::thread &t : threads) t.join();
  uint32_t count = 0;
  const uint32_t *kept = vtDlm_deviceImage(list, &data, 1, &count);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(count, 1000u);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], kept) << t;
  for (uint32_t i = 1; i < 1000; ++i) ASSERT_EQ(kept[i], kept[0]) << "one thread's words, whole";
}

TEST_F(ListDeviceImages, ImagesGoWithTheirListAndAShortHeapKeepsNone) {
  TestHeap heap;
  void *list = makeList(4);
  ASSERT_NE(list, nullptr);
  const uint32_t data = 0;
  const std::vector<uint32_t> words(4096, 5u);
  std::vector<const uint32_t *> kept;
  for (uint32_t key = 0; key < 4; ++key) {
    kept.push_back(vtDlm_keepDeviceImage(list, &data, key, words.data(), 4096));
    ASSERT_NE(kept.back(), nullptr);
    EXPECT_TRUE(heap.live.count(const_cast<uint32_t *>(kept.back()))) << "the client driver's heap";
  }
  heap.failSize = 4 * 100;
  EXPECT_EQ(vtDlm_keepDeviceImage(list, &data, 9, words.data(), 100), nullptr);
  uint32_t count = 0;
  EXPECT_EQ(vtDlm_deviceImage(list, &data, 9, &count), nullptr);
  // Redefining the name destroys the list and its images.
  ASSERT_NE(makeList(4), nullptr);
  for (const uint32_t *image : kept) EXPECT_TRUE(heap.wasFreed(image));
  vtDlm_glDeleteLists(4, 1);
}

} // namespace
