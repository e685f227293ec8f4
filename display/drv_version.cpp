// The image's version resource, published by the loader under the image's
// file name and its place in the system directory. The display-properties
// extension shows its ProductVersion; the 3-D plug-in's driver report reads
// its strings.
#include "lark_export.h"
#include "win32/win32_system.h"

namespace {

#define DRV_VERSION_TEXT "QL.00.01.08"
#define DRV_VERSION_KEY "040904B0\\" // US English, Unicode

const WORD kVersionTranslation[] = {0x0409, 0x04B0};
const char kVersionStrings[] = DRV_VERSION_KEY "Comments=4.00.1381.1\n"
                               DRV_VERSION_KEY "CompanyName=Vantrel Company\n"
                               DRV_VERSION_KEY "FileDescription=Display driver\n"
                               DRV_VERSION_KEY "FileVersion=" DRV_VERSION_TEXT "\n"
                               DRV_VERSION_KEY "InternalName=tolvadrv\n"
                               DRV_VERSION_KEY "OriginalFilename=tolvadrv.dll\n"
                               DRV_VERSION_KEY "PrivateBuild=" DRV_VERSION_TEXT " " __DATE__ " " __TIME__ "\n"
                               DRV_VERSION_KEY "ProductVersion=" DRV_VERSION_TEXT;

// File and product version 4.0.1381.1, a private pre-release build of a
// display driver for 32-bit NT.
constexpr DWORD kVersionHigh = 4u << 16 | 0u, kVersionLow = 1381u << 16 | 1u;
constexpr DWORD kAllFileFlags = 0x3F;
const VS_FIXEDFILEINFO kFixedVersion = {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, kVersionHigh, kVersionLow,
                                        kVersionHigh, kVersionLow, kAllFileFlags,
                                        VS_FF_PRIVATEBUILD | VS_FF_PRERELEASE, VOS_NT_WINDOWS32, VFT_DRV,
                                        VFT2_DRV_DISPLAY, 0, 0};

} // namespace

LARK_EXPORT_C const Win32ImageVersion win32_imageVersion = {"tolvadrv.dll", kVersionTranslation, 1,
                                                            kVersionStrings, &kFixedVersion};
