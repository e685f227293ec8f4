// The hand-off between the host thread and the render thread under load,
// with a watchdog that ends the program if a post never comes back (a lost
// wake-up would otherwise hang the suite). Run under ThreadSanitizer too.
#include "heidi_fixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class Watchdog {
public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the render thread stopped answering\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST_F(HeidiDeviceTest, ManyPostsEachCarryTheirBatch) {
  Watchdog watchdog(std::chrono::seconds(60));
  VarnDevice *d = bound();
  ASSERT_NE(d, nullptr);
  TestRendition red(0xFF0000), blue(0x0000FF);
  constexpr int kActions = 3000;
  for (int k = 0; k < kActions; ++k) {
    // Alternating colours: every action posts Flush for the one before.
    std::vector<HT_Point3D> p = row(2, 1.0f, float(k % 97));
    heidi_drawDcPolyline(d, HT_DC_POLYLINE, k % 2 ? blue : red, 2, p.data());
  }
  d->flush_and_swap(0);
  const std::vector<GlDrawn> &draws = recordingGl().draws;
  ASSERT_EQ(draws.size(), size_t(kActions));
  for (int k = 0; k < kActions; ++k) {
    ASSERT_EQ(draws[k].xyz[1], float(k % 97)) << k;
    ASSERT_EQ(draws[k].currentColor & 0xFFFFFF, k % 2 ? 0x0000FFu : 0xFF0000u) << k;
  }
}

TEST_F(HeidiDeviceTest, DevicesComeAndGoWithoutLeavingThreads) {
  Watchdog watchdog(std::chrono::seconds(60));
  int threads = threadCount();
  for (int k = 0; k < 20; ++k) {
    VarnDevice *d = make();
    ASSERT_NE(d, nullptr);
    bind(d, 10 + k, 10);
    forget(d);
    delete static_cast<HT_Device_Data *>(d);
  }
  EXPECT_EQ(threadCount(), threads);
}

} // namespace
