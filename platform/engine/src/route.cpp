// The road from the user side: escapes, pixel formats and swaps reach the
// display driver under the engine lock, with the client's records copied
// into kernel memory first (as a method-buffered call does), so the driver
// never reads a record the client can change under it.
#include <cstring>

#include "engine_internal.h"
#include "win32/win32_process_end.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Escape records larger than this are refused.
constexpr int kMaxEscapeBytes = 16 << 20;

// Records up to this size are copied into buffers each calling thread keeps
// (kernel memory registered once per thread) instead of a fresh kernel
// allocation each call: the allocation, its registration and their release
// were a few per cent of an escape that carries a whole command buffer by
// reference. They are the thread's own because the copies are made outside
// the engine lock: a client record on memory whose access blocks holds up
// only the thread that named it.
constexpr size_t kKeptRecordBytes = 4096;

// The kept buffers belong to the thread's outermost escape; an escape made
// from inside a driver's escape allocates its own.
struct KeptBuffers {
  alignas(64) unsigned char in[kKeptRecordBytes];
  alignas(64) unsigned char out[kKeptRecordBytes];
  bool busy;
};

class ThreadKeptBuffers {
public:
  ThreadKeptBuffers() : buffers_(new KeptBuffers{}) {
    EngRegisterKernelMemory(buffers_, sizeof *buffers_);
    // The sanitizer build still finds a driver reading past a record.
    ASAN_POISON_MEMORY_REGION(buffers_->in, sizeof buffers_->in);
    ASAN_POISON_MEMORY_REGION(buffers_->out, sizeof buffers_->out);
  }
  ~ThreadKeptBuffers() {
    EngUnregisterKernelMemory(buffers_);
    ASAN_UNPOISON_MEMORY_REGION(buffers_, sizeof *buffers_);
    delete buffers_;
  }
  ThreadKeptBuffers(const ThreadKeptBuffers &) = delete;
  ThreadKeptBuffers &operator=(const ThreadKeptBuffers &) = delete;
  KeptBuffers &get() { return *buffers_; }

private:
  KeptBuffers *buffers_;
};

KeptBuffers &keptBuffers() {
  thread_local ThreadKeptBuffers kept;
  return kept.get();
}

// A kernel copy of a client buffer, in the kept buffer given (when it fits)
// or in a kernel allocation of its own.
class KernelCopy {
public:
  explicit KernelCopy(unsigned char *kept = nullptr) : kept_(kept) {}
  KernelCopy(const KernelCopy &) = delete;
  KernelCopy &operator=(const KernelCopy &) = delete;
  ~KernelCopy() {
    if (data_ && data_ == kept_)
      ASAN_POISON_MEMORY_REGION(kept_, kKeptRecordBytes);
    else
      eng::kernelFree(data_);
  }

  // Copies size bytes of the client buffer; false when the buffer is not
  // client memory readable (and, with ENG_SECURE_WRITE, writable) all
  // through. The copy itself finds an unreadable page; a writable record is
  // tried for a store first so a read-only one is refused before the driver
  // runs, not when its answer is written back.
  bool take(const void *client, size_t size, ULONG access) {
    if (size == 0)
      return true;
    if (!client || EngIsKernelMemory(client, size))
      return false;
    if ((access & ENG_SECURE_WRITE) && !eng::probeClient(client, size, ENG_SECURE_WRITE))
      return false;
    if (kept_ && size <= kKeptRecordBytes) {
      data_ = kept_;
      ASAN_UNPOISON_MEMORY_REGION(kept_, size);
    } else {
      data_ = eng::kernelAlloc(size);
    }
    size_ = size;
    return data_ && eng::copyFromClient(data_, client, size);
  }
  // False when the client's buffer went away since it was taken.
  bool giveBack(void *client) const { return !data_ || eng::copyToClient(client, data_, size_); }
  unsigned char *data() const { return static_cast<unsigned char *>(data_); }

private:
  void *kept_;
  void *data_ = nullptr;
  size_t size_ = 0;
};

// Lends the thread's kept buffers to its escape, if no outer escape of the
// thread has them.
class KeptBufferLoan {
public:
  KeptBufferLoan() : kept_(keptBuffers()), mine_(!kept_.busy) { kept_.busy = true; }
  ~KeptBufferLoan() {
    if (mine_)
      kept_.busy = false;
  }
  unsigned char *in() const { return mine_ ? kept_.in : nullptr; }
  unsigned char *out() const { return mine_ ? kept_.out : nullptr; }

private:
  KeptBuffers &kept_;
  bool mine_;
};

struct EngineLock {
  EngineLock() { eng_lock(); }
  ~EngineLock() { eng_unlock(); }
};

// A thread of a process instance that ended is served nothing, also once
// its id is served to a new process: what it would make would never be
// taken back, and it would act as the new process.
bool callerEnded() { return win32_callerProcessEnded() != FALSE; }

WNDOBJ *windowObjectOfDC(HDC dc) { return eng::windowObjectOf(WindowFromDC(dc)); }

// The window object of an OPENGL_CMD record: the engine's own value, never
// the client's.
void stampWindowObject(HDC dc, unsigned char *record, int size) {
  if (size < static_cast<int>(ENG_OGLCMD_WINDOW_OFFSET + sizeof(WNDOBJ *)))
    return;
  ULONG flags;
  std::memcpy(&flags, record + ENG_OGLCMD_FLAGS_OFFSET, sizeof flags);
  WNDOBJ *window = (flags & ENG_OGLCMD_FLAG_WINDOW) ? windowObjectOfDC(dc) : nullptr;
  std::memcpy(record + ENG_OGLCMD_WINDOW_OFFSET, &window, sizeof window);
}

} // namespace

// The client's records are copied in before the engine lock is taken and
// the answer copied back after it is let go, as the system captures a
// caller's records before the driver runs: a record on memory whose access
// blocks (a page whose fault is never served) keeps only its own thread
// waiting, never the lock every other process's calls need.
ENG_API int eng_escape(HDC dc, int escape, int inputSize, const void *input, int outputSize, void *output) {
  if (inputSize < 0 || outputSize < 0 || inputSize > kMaxEscapeBytes || outputSize > kMaxEscapeBytes)
    return -1;
  // Checked again under the lock, where a process's end happens.
  if (callerEnded())
    return 0;
  KeptBufferLoan loan;
  KernelCopy in(loan.in()), out(loan.out());
  if (!in.take(input, static_cast<size_t>(inputSize), ENG_SECURE_READ) ||
      !out.take(output, static_cast<size_t>(outputSize), ENG_SECURE_READ | ENG_SECURE_WRITE))
    return -1;
  ULONG result;
  {
    EngineLock lock;
    auto drvEscape = reinterpret_cast<PFN_DrvEscape>(eng::driverFunction(INDEX_DrvEscape));
    if (!eng_booted() || !drvEscape || callerEnded())
      return 0;
    if (static_cast<ULONG>(escape) == ENG_OPENGL_CMD)
      stampWindowObject(dc, in.data(), inputSize);
    result = drvEscape(eng::routeSurface(), static_cast<ULONG>(escape), static_cast<ULONG>(inputSize), in.data(),
                       static_cast<ULONG>(outputSize), out.data());
    eng::deliverNewWindowNotices();
  }
  // An answer the client cannot receive is a failed call, as when the
  // record was refused up front.
  if (!out.giveBack(output))
    return -1;
  return static_cast<int>(result);
}

ENG_API int eng_describePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR *pfd) {
  // The driver sees at most one descriptor's bytes, copied as an escape's.
  UINT size = bytes < sizeof(PIXELFORMATDESCRIPTOR) ? bytes : sizeof(PIXELFORMATDESCRIPTOR);
  if (callerEnded())
    return 0;
  KernelCopy copy;
  if (pfd && !copy.take(pfd, size, ENG_SECURE_READ | ENG_SECURE_WRITE))
    return 0;
  LONG result;
  {
    EngineLock lock;
    auto describe = reinterpret_cast<PFN_DrvDescribePixelFormat>(eng::driverFunction(INDEX_DrvDescribePixelFormat));
    const EngDevice *device = eng_device();
    if (!device || !describe || callerEnded())
      return 0;
    result = describe(device->dhpdev, format, pfd ? size : bytes,
                      pfd ? reinterpret_cast<PIXELFORMATDESCRIPTOR *>(copy.data()) : nullptr);
  }
  if (pfd && !copy.giveBack(pfd))
    return 0;
  return result;
}

ENG_API BOOL eng_setPixelFormat(HDC dc, int format) {
  EngineLock lock;
  auto set = reinterpret_cast<PFN_DrvSetPixelFormat>(eng::driverFunction(INDEX_DrvSetPixelFormat));
  if (!eng_booted() || !set || callerEnded())
    return FALSE;
  BOOL result = set(eng::routeSurface(), format, WindowFromDC(dc));
  eng::deliverNewWindowNotices();
  return result;
}

ENG_API BOOL eng_swapBuffers(HDC dc) {
  EngineLock lock;
  auto swap = reinterpret_cast<PFN_DrvSwapBuffers>(eng::driverFunction(INDEX_DrvSwapBuffers));
  // Only a window the driver set up (it has a window object) can swap.
  WNDOBJ *window = windowObjectOfDC(dc);
  if (!eng_booted() || !swap || !window || callerEnded())
    return FALSE;
  return swap(eng::routeSurface(), window);
}

namespace eng {

void installRoute() {
  Win32KernelRoute route{eng_escape, eng_describePixelFormat, eng_setPixelFormat, eng_swapBuffers};
  win32_setKernelRoute(&route);
}

void removeRoute() { win32_setKernelRoute(nullptr); }

} // namespace eng
