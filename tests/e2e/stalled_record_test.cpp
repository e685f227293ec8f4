// A process whose record lies on memory whose access blocks (a page whose
// fault a userfaultfd leaves unserved), on the whole stack: its escape or
// pixel-format call waits, but only its own thread does. Beside it a
// victim draws a frame, the display mode changes and the stalled process
// ends, each within a bound while the page stays stalled; once the page is
// served the stalled call finishes, refused as its process's. Both modes,
// at 32 and 8 bits per pixel. Where the machine refuses userfaultfd the
// test is skipped.
#include <GL/gl.h>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "e2e_stack.h"
#include "ogl_escape.h"
#include "sim_process.h"
#include "stack_config.h"

// Its own namespace: the isolation programs build as one unit.
namespace stalled_record {
namespace {

using namespace std::chrono_literals;

// Far beyond what any of the calls takes unless it waits for the stalled
// thread.
constexpr auto kBound = 3s;
constexpr DWORD kStalledPid = 961, kVictimPid = 962;
constexpr int kSide = 64;

// An anonymous page whose first touch waits until the test serves it.
class StalledPage {
public:
  StalledPage() {
    fd_ = int(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
    if (fd_ < 0) {
      unavailable_ = std::string("userfaultfd: ") + std::strerror(errno) +
                     " (/proc/sys/vm/unprivileged_userfaultfd, or a filter on the system call)";
      return;
    }
    uffdio_api api{};
    api.api = UFFD_API;
    size_ = size_t(sysconf(_SC_PAGESIZE));
    page_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    uffdio_register region{};
    region.range.start = reinterpret_cast<uintptr_t>(page_);
    region.range.len = size_;
    region.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (ioctl(fd_, UFFDIO_API, &api) != 0 || page_ == MAP_FAILED || ioctl(fd_, UFFDIO_REGISTER, &region) != 0)
      unavailable_ = std::string("userfaultfd registration: ") + std::strerror(errno);
  }
  ~StalledPage() {
    serve();
    if (page_ && page_ != MAP_FAILED)
      munmap(page_, size_);
    if (fd_ >= 0)
      close(fd_);
  }
  StalledPage(const StalledPage &) = delete;
  StalledPage &operator=(const StalledPage &) = delete;

  // Empty when the page stalls its first touch.
  const std::string &unavailable() const { return unavailable_; }
  void *data() const { return page_; }
  // True once a thread touched the page and waits on it.
  bool touchedWithin(std::chrono::milliseconds bound) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, int(bound.count())) != 1)
      return false;
    uffd_msg message{};
    return read(fd_, &message, sizeof message) == ssize_t(sizeof message) &&
           message.event == UFFD_EVENT_PAGEFAULT;
  }
  // Maps a page of zeros there: the waiting thread goes on.
  void serve() {
    if (served_ || !unavailable_.empty())
      return;
    served_ = true;
    uffdio_zeropage zeros{};
    zeros.range.start = reinterpret_cast<uintptr_t>(page_);
    zeros.range.len = size_;
    ioctl(fd_, UFFDIO_ZEROPAGE, &zeros);
  }

private:
  int fd_ = -1;
  void *page_ = nullptr;
  size_t size_ = 0;
  bool served_ = false;
  std::string unavailable_;
};

// Where the stalled record lies, and the call that names it.
struct StalledCall {
  const char *name;
  int (*call)(HDC dc, void *stalled);
};

const StalledCall kCalls[] = {
    {"EscapeInput",
     [](HDC dc, void *stalled) {
       return ExtEscape(dc, OPENGL_CMD, sizeof(OglCmdHeader), static_cast<LPCSTR>(stalled), 0, nullptr);
     }},
    {"EscapeOutput",
     [](HDC dc, void *stalled) {
       OglCmdHeader create{OGLCMD_CREATE_CONTEXT, 0, 0, 0, 0};
       return ExtEscape(dc, OPENGL_CMD, sizeof create, reinterpret_cast<LPCSTR>(&create),
                        sizeof(OglContextHandleOut), static_cast<LPSTR>(stalled));
     }},
    {"PixelFormatDescription",
     [](HDC dc, void *stalled) {
       return DescribePixelFormat(dc, 1, sizeof(PIXELFORMATDESCRIPTOR), static_cast<PIXELFORMATDESCRIPTOR *>(stalled));
     }},
};

class StalledRecord : public E2eStack, public ::testing::WithParamInterface<ConfigAndRow<StalledCall>> {
protected:
  void prepareRegistry() override {
    ASSERT_TRUE(setBoardConfiguration(GetParam().config.textureChip, GetParam().config.bitsPerPixel));
  }
  void SetUp() override {
    E2eStack::SetUp();
    forcePipeline(GetParam().config.pipeline);
    stalled_ = std::make_unique<SimProcess>(kStalledPid);
    victim_ = std::make_unique<SimProcess>(kVictimPid);
    for (auto [process, x] : {std::pair{stalled_.get(), 100}, std::pair{victim_.get(), 300}})
      process->call([this, x](GlWindow &gl) {
        std::string error;
        ASSERT_TRUE(openGlWindow(&gl, x, 100, kSide, kSide, &error)) << error;
      });
  }
  void TearDown() override {
    page_.serve();
    if (stalledCall_.valid())
      stalledCall_.wait();
    endSimProcesses({&stalled_, &victim_}, [](GlWindow &gl) { closeGlWindow(&gl, true); });
    E2eStack::TearDown();
  }

  // Runs work on a thread of its own: true when it ended within the bound.
  // One that did not is let go by serving the page, so the test ends.
  bool endsInTime(const std::function<void()> &work) {
    std::future<void> done = std::async(std::launch::async, work);
    const bool inTime = done.wait_for(kBound) == std::future_status::ready;
    if (!inTime)
      page_.serve();
    done.wait();
    return inTime;
  }

  StalledPage page_;
  std::unique_ptr<SimProcess> stalled_, victim_;
  std::future<void> stalledCall_;
};

TEST_P(StalledRecord, ACallOnAStalledPageHoldsUpNoOther) {
  if (!page_.unavailable().empty())
    GTEST_SKIP() << "no stalled page on this machine: " << page_.unavailable();
  int result = 12345;
  stalledCall_ = std::async(std::launch::async, [&] {
    stalled_->call([&](GlWindow &gl) { result = GetParam().row.call(gl.dc, page_.data()); });
  });
  ASSERT_TRUE(page_.touchedWithin(std::chrono::duration_cast<std::chrono::milliseconds>(kBound)))
      << "the call never touched its record";

  EXPECT_TRUE(endsInTime([&] {
    victim_->call([](GlWindow &gl) {
      glViewport(0, 0, kSide, kSide);
      glClearColor(0.75f, 0.25f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      SwapBuffers(gl.dc);
      glFinish();
    });
  })) << "the victim's frame waited for the stalled call";
  EXPECT_TRUE(endsInTime([] {
    const GDIINFO &info = eng_device()->gdiInfo;
    DEVMODEW mode;
    eng_makeDevmode(&mode, info.ulHorzRes, info.ulVertRes, info.cBitsPixel, 60);
    EXPECT_TRUE(eng_setMode(&mode));
  })) << "the mode change waited for the stalled call";
  EXPECT_TRUE(endsInTime([] { eng_endProcess(kStalledPid); })) << "the stalled process's end waited for its call";
  EXPECT_EQ(stalledCall_.wait_for(0s), std::future_status::timeout) << "the call went on with its page unserved";

  page_.serve();
  ASSERT_EQ(stalledCall_.wait_for(kBound), std::future_status::ready) << "the call never finished";
  EXPECT_EQ(result, 0) << "the call of a process that ended meanwhile";
  stalled_->call([](GlWindow &gl) { forgetEndedGlWindow(&gl); });
}

INSTANTIATE_TEST_SUITE_P(Modes, StalledRecord, ::testing::ValuesIn(everyConfigAndRow(bothModesAt32And8Bits(), kCalls)),
                         configAndRowName<StalledCall>);

} // namespace
} // namespace stalled_record
