// The boot of the kernel side: the display driver's image and entry table,
// its devices (PDEVs) and surface, the miniport behind them, mode changes
// and shutdown.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_internal.h"
#include "fair_lock.h"
#include "miniport/miniport.h"
#include "registry/registry.h"
#include "win32/win32_process_end.h"

namespace {

// An engine device: the HDEV the engine gives the driver and the DHPDEV the
// driver answers.
struct Pdev {
  DHPDEV dhpdev = nullptr;
};

eng::HandleTable<Pdev> &pdevs() {
  static eng::HandleTable<Pdev> table;
  return table;
}

// The default miniport: pf_miniport loaded by name and its board-0 device.
struct DefaultMiniport {
  void *library = nullptr;
  MiniportDevice *device = nullptr;
  decltype(&miniport_ioControl) ioControl = nullptr;
  decltype(&miniport_close) close = nullptr;
};

struct Engine {
  bool booted = false;
  HANDLE image = nullptr;
  void (*functions[INDEX_LAST + 1])(void) = {};
  DefaultMiniport defaultMiniport;
  HANDLE miniport = nullptr;
  uint32_t hdev = 0;
  HSURF hsurf = nullptr;
  SURFOBJ *surface = nullptr;
  SURFOBJ standIn{}; // handed to the driver while the device has no surface
  bool routeInstalled = false;
  bool tracking = false;
  EngDevice pub{};
};

Engine &engine() {
  static Engine e;
  return e;
}

// The engine lock serves the threads waiting for the device in turn; a
// thread that holds it may take it again (the depth below counts how often).
eng::FairLock &engineLock() {
  static eng::FairLock lock;
  return lock;
}
// Initial-exec: read on every escape, so no look-up call for the thread block.
thread_local constinit int lockDepth __attribute__((tls_model("initial-exec"))) = 0;

template <class F> F fn(ULONG index) { return reinterpret_cast<F>(engine().functions[index]); }

std::u16string widen(const char *text) {
  std::u16string out;
  for (; text && *text; ++text)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return out;
}

DWORD defaultIoctl(PVOID context, DWORD code, const void *in, DWORD inSize, PVOID out, DWORD outSize,
                   DWORD *bytesReturned) {
  return engine().defaultMiniport.ioControl(static_cast<MiniportDevice *>(context), code, in, inSize, out, outSize,
                                            bytesReturned);
}

bool openDefaultMiniport(EngMiniport &out) {
  DefaultMiniport &m = engine().defaultMiniport;
  char path[4096];
  if (!win32_mapLibraryName(ENG_DEFAULT_MINIPORT_IMAGE, path, sizeof path))
    return false;
  m.library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!m.library)
    return false;
  eng::addImageMemory(m.library);
  auto open = reinterpret_cast<decltype(&miniport_open)>(dlsym(m.library, "miniport_open"));
  m.ioControl = reinterpret_cast<decltype(&miniport_ioControl)>(dlsym(m.library, "miniport_ioControl"));
  m.close = reinterpret_cast<decltype(&miniport_close)>(dlsym(m.library, "miniport_close"));
  MiniportOptions options{0, nullptr};
  if (open && m.ioControl && m.close)
    m.device = open(&options);
  if (!m.device) {
    eng::removeImageMemory(m.library);
    dlclose(m.library);
    m = DefaultMiniport{};
    return false;
  }
  out = EngMiniport{defaultIoctl, m.device};
  return true;
}

void closeDefaultMiniport() {
  DefaultMiniport &m = engine().defaultMiniport;
  if (m.device)
    m.close(m.device);
  if (m.library) {
    eng::removeImageMemory(m.library);
    dlclose(m.library);
  }
  m = DefaultMiniport{};
}

// DrvEnablePDEV and DrvCompletePDEV for a mode; the new HDEV, 0 on failure.
uint32_t enablePdev(const DEVMODEW *devmode, GDIINFO &gdi, DEVINFO &devinfo) {
  Engine &e = engine();
  auto enable = fn<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = fn<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  if (!enable || !complete)
    return 0;
  auto *pdev = new Pdev;
  uint32_t hdev = pdevs().add(pdev);
  DEVMODEW dm{};
  if (devmode)
    dm = *devmode;
  std::u16string logical = u"";
  std::u16string deviceName = u"\\\\.\\DISPLAY1";
  std::memset(&gdi, 0, sizeof gdi);
  std::memset(&devinfo, 0, sizeof devinfo);
  pdev->dhpdev = enable(devmode ? &dm : nullptr, logical.data(), 0, nullptr, sizeof(GDIINFO),
                        reinterpret_cast<ULONG *>(&gdi), sizeof(DEVINFO), &devinfo, eng::makeHandle<HDEV>(hdev),
                        deviceName.data(), e.miniport);
  if (!pdev->dhpdev) {
    delete pdevs().remove(hdev);
    return 0;
  }
  complete(pdev->dhpdev, eng::makeHandle<HDEV>(hdev));
  return hdev;
}

void disablePdev(uint32_t hdev) {
  Pdev *pdev = pdevs().find(hdev);
  if (!pdev)
    return;
  if (auto disable = fn<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV))
    disable(pdev->dhpdev);
  delete pdevs().remove(hdev);
}

// DrvEnableSurface and the engine's own lock on it.
bool enableSurface(uint32_t hdev, HSURF &hsurf, SURFOBJ *&surface) {
  auto enable = fn<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
  Pdev *pdev = pdevs().find(hdev);
  if (!enable || !pdev)
    return false;
  hsurf = enable(pdev->dhpdev);
  surface = hsurf ? eng::lockSurfaceQuiet(hsurf) : nullptr;
  if (!surface) {
    if (hsurf)
      if (auto disable = fn<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface))
        disable(pdev->dhpdev);
    hsurf = nullptr;
    return false;
  }
  return true;
}

void disableSurface(uint32_t hdev, HSURF &hsurf, SURFOBJ *&surface) {
  Pdev *pdev = pdevs().find(hdev);
  if (!pdev || !hsurf)
    return;
  if (surface)
    EngUnlockSurface(surface);
  if (auto disable = fn<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface))
    disable(pdev->dhpdev);
  hsurf = nullptr;
  surface = nullptr;
}

void publish(uint32_t hdev, const GDIINFO &gdi, const DEVINFO &devinfo) {
  Engine &e = engine();
  Pdev *pdev = pdevs().find(hdev);
  e.hdev = hdev;
  e.standIn = SURFOBJ{};
  e.standIn.dhpdev = pdev ? pdev->dhpdev : nullptr;
  e.standIn.hdev = eng::makeHandle<HDEV>(hdev);
  e.standIn.iType = STYPE_DEVICE;
  e.pub.driverImage = e.image;
  e.pub.dhpdev = pdev ? pdev->dhpdev : nullptr;
  e.pub.hdev = eng::makeHandle<HDEV>(hdev);
  e.pub.hsurf = e.hsurf;
  e.pub.surface = e.surface;
  e.pub.miniportHandle = e.miniport;
  e.pub.gdiInfo = gdi;
  e.pub.devInfo = devinfo;
}

// DrvDisableDriver: from the driver's table, or exported by its image.
void disableDriver() {
  auto disable = fn<void (*)(void)>(INDEX_DrvDisableDriver);
  if (!disable)
    disable = reinterpret_cast<void (*)(void)>(EngFindImageProcAddress(engine().image, "DrvDisableDriver"));
  if (disable)
    disable();
}

void unloadDriver() {
  Engine &e = engine();
  EngUnloadImage(e.image);
  e.image = nullptr;
  std::memset(e.functions, 0, sizeof e.functions);
}

void releaseMiniport() {
  Engine &e = engine();
  eng_closeMiniport(e.miniport);
  e.miniport = nullptr;
  closeDefaultMiniport();
}

// The driver lets go of the board before its miniport closes.
void stopDriver() {
  disableDriver();
  releaseMiniport();
  unloadDriver();
}

// The images the display device's InstalledDisplayDrivers value names, in
// order; none when the value is missing or is not a list of names.
std::vector<std::string> installedDisplayDrivers() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ENG_DISPLAY_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return names;
  DWORD type = 0, size = 0;
  std::vector<char> data;
  if (RegQueryValueExA(key, ENG_DISPLAY_DRIVERS_VALUE, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_MULTI_SZ) {
    data.resize(size + 1, 0);
    if (RegQueryValueExA(key, ENG_DISPLAY_DRIVERS_VALUE, nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                         &size) != ERROR_SUCCESS)
      data.clear();
  }
  RegCloseKey(key);
  for (size_t at = 0; at < data.size() && data[at];) {
    names.emplace_back(&data[at]);
    at += names.back().size() + 1;
  }
  return names;
}

// Loads a display driver's image and takes its function table from
// DrvEnableDriver; false (nothing kept) when either fails.
bool startDriver(const char *image) {
  Engine &e = engine();
  std::u16string name = widen(image);
  e.image = EngLoadImage(name.data());
  if (!e.image)
    return false;
  auto enableDriver = reinterpret_cast<PFN_DrvEnableDriver>(EngFindImageProcAddress(e.image, "DrvEnableDriver"));
  DRVENABLEDATA ded{};
  if (!enableDriver || !enableDriver(ENG_ENGINE_VERSION, sizeof ded, &ded) || (ded.c && !ded.pdrvfn)) {
    unloadDriver();
    return false;
  }
  for (ULONG i = 0; i < ded.c; ++i)
    if (ded.pdrvfn[i].iFunc <= INDEX_LAST)
      e.functions[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  return true;
}

bool readModeValue(HKEY key, const char *name, DWORD &value) {
  DWORD type = 0, size = sizeof value;
  return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof value;
}

} // namespace

namespace eng {

DHPDEV dhpdevOf(HDEV hdev) {
  Pdev *pdev = pdevs().find(handleValue(hdev));
  return pdev ? pdev->dhpdev : nullptr;
}

bool validDevice(HDEV hdev) { return pdevs().find(handleValue(hdev)) != nullptr; }

void (*driverFunction(ULONG index))(void) { return index <= INDEX_LAST ? engine().functions[index] : nullptr; }

SURFOBJ *routeSurface() {
  Engine &e = engine();
  return e.surface ? e.surface : &e.standIn;
}

} // namespace eng

ENG_API void eng_lock(void) {
  if (lockDepth++ == 0)
    engineLock().lock();
}

ENG_API void eng_unlock(void) {
  if (--lockDepth == 0)
    engineLock().unlock();
}

ENG_API BOOL eng_lockHeld(void) { return lockDepth > 0; }

namespace {
struct EngineLock {
  EngineLock() { eng_lock(); }
  ~EngineLock() { eng_unlock(); }
};
} // namespace

ENG_API void eng_makeDevmode(DEVMODEW *dm, ULONG width, ULONG height, ULONG bitsPerPel, ULONG refresh) {
  if (!dm)
    return;
  std::memset(dm, 0, sizeof *dm);
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  dm->dmBitsPerPel = bitsPerPel;
  dm->dmPelsWidth = width;
  dm->dmPelsHeight = height;
  dm->dmDisplayFrequency = refresh;
  dm->dmLogPixels = static_cast<WORD>(ENG_LOG_PIXELS);
}

ENG_API void eng_registryDevmode(DEVMODEW *dm) {
  if (!dm)
    return;
  eng_makeDevmode(dm, 0, 0, 0, 0);
  dm->dmFields = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ENG_DISPLAY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  DWORD value;
  if (readModeValue(key, ENG_MODE_VALUE_WIDTH, value)) {
    dm->dmPelsWidth = value;
    dm->dmFields |= DM_PELSWIDTH;
  }
  if (readModeValue(key, ENG_MODE_VALUE_HEIGHT, value)) {
    dm->dmPelsHeight = value;
    dm->dmFields |= DM_PELSHEIGHT;
  }
  if (readModeValue(key, ENG_MODE_VALUE_BITS, value)) {
    dm->dmBitsPerPel = value;
    dm->dmFields |= DM_BITSPERPEL;
  }
  if (readModeValue(key, ENG_MODE_VALUE_REFRESH, value)) {
    dm->dmDisplayFrequency = value;
    dm->dmFields |= DM_DISPLAYFREQUENCY;
  }
  RegCloseKey(key);
}

ENG_API BOOL eng_boot(const EngBootOptions *options) {
  EngineLock lock;
  Engine &e = engine();
  if (e.booted)
    return FALSE;
  EngBootOptions o = options ? *options : EngBootOptions{};
  // The registry's list is tried in order, as the system does: the first
  // driver that starts is the display's.
  bool started = false;
  if (o.displayDriver)
    started = startDriver(o.displayDriver);
  else
    for (const std::string &name : installedDisplayDrivers())
      if ((started = startDriver(name.c_str())))
        break;
  if (!started)
    return FALSE;

  EngMiniport miniport{};
  if (o.miniport)
    miniport = *o.miniport;
  else if (!openDefaultMiniport(miniport)) {
    disableDriver();
    unloadDriver();
    return FALSE;
  }
  e.miniport = eng_openMiniport(&miniport);

  // No mode in the registry: no DEVMODEW, the driver keeps the board's mode.
  DEVMODEW registryMode;
  const DEVMODEW *devmode = o.devmode;
  if (!devmode) {
    eng_registryDevmode(&registryMode);
    if (registryMode.dmFields)
      devmode = &registryMode;
  }
  GDIINFO gdi;
  DEVINFO devinfo;
  uint32_t hdev = e.miniport ? enablePdev(devmode, gdi, devinfo) : 0;
  if (!hdev) {
    stopDriver();
    return FALSE;
  }
  if (!(o.flags & ENG_BOOT_NO_SURFACE) && !enableSurface(hdev, e.hsurf, e.surface)) {
    disablePdev(hdev);
    stopDriver();
    return FALSE;
  }
  publish(hdev, gdi, devinfo);
  e.booted = true;
  if (gdi.ulHorzRes && gdi.ulVertRes)
    win32_setDesktopSize(static_cast<int>(gdi.ulHorzRes), static_cast<int>(gdi.ulVertRes));
  if (!(o.flags & ENG_BOOT_NO_ROUTE)) {
    eng::installRoute();
    e.routeInstalled = true;
  }
  if (!(o.flags & ENG_BOOT_NO_WINDOW_HOOK)) {
    eng::startWindowTracking();
    e.tracking = true;
  }
  return TRUE;
}

ENG_API void eng_shutdown(void) {
  EngineLock lock;
  Engine &e = engine();
  eng::releaseEndedClientPages();
  if (!e.booted)
    return;
  if (e.tracking)
    eng::stopWindowTracking();
  e.tracking = false;
  if (e.routeInstalled)
    eng::removeRoute();
  e.routeInstalled = false;
  // The windows outlive this driver (the desktop always does); the formats
  // it gave them mean nothing to the next one.
  win32_forgetPixelFormats();
  eng::deleteWindowObjects(true, 0);
  eng::deleteDriverObjects(true, 0);
  disableSurface(e.hdev, e.hsurf, e.surface);
  disablePdev(e.hdev);
  e.hdev = 0;
  stopDriver();
  e.booted = false;
  win32_serveEndedProcessIds();
  e.pub = EngDevice{};
  e.standIn = SURFOBJ{};
}

ENG_API BOOL eng_booted(void) {
  EngineLock lock;
  return engine().booted;
}

ENG_API BOOL eng_setMode(const DEVMODEW *devmode) {
  EngineLock lock;
  Engine &e = engine();
  if (!e.booted)
    return FALSE;
  GDIINFO gdi;
  DEVINFO devinfo;
  uint32_t fresh = enablePdev(devmode, gdi, devinfo);
  if (!fresh)
    return FALSE;
  uint32_t old = e.hdev;
  bool hadSurface = e.hsurf != nullptr;
  disableSurface(old, e.hsurf, e.surface);
  if (hadSurface && !enableSurface(fresh, e.hsurf, e.surface)) {
    // Back to the old device.
    disablePdev(fresh);
    enableSurface(old, e.hsurf, e.surface);
    publish(old, e.pub.gdiInfo, e.pub.devInfo);
    return FALSE;
  }
  disablePdev(old);
  publish(fresh, gdi, devinfo);
  // Window objects lie on the new surface from now on.
  eng::moveWindowObjectsTo(eng::routeSurface());
  if (gdi.ulHorzRes && gdi.ulVertRes)
    win32_setDesktopSize(static_cast<int>(gdi.ulHorzRes), static_cast<int>(gdi.ulVertRes));
  // The mode set cleared the planes the driver keeps for its windows.
  eng::retellWindowObjects();
  return TRUE;
}

ENG_API const EngDevice *eng_device(void) {
  EngineLock lock;
  return engine().booted ? &engine().pub : nullptr;
}

ENG_API void (*eng_driverFunction(ULONG index))(void) { return eng::driverFunction(index); }
