// The module's resources: the five page dialogs, the tab icon and the
// maker's logo. The pages' own controls join their dialogs with the pages.
#include "display_ext_app.h"
#include "resource_ids.h"

#include <array>

namespace {

constexpr const char *kFont = "MS Sans Serif";

// The logo's picture control; Options and Gamma Correction give it the help
// id of a control without an id.
constexpr AfxDialogControl logo(short x, short y, DWORD helpId) {
  return {IDC_MAKER_LOGO, "Static", "", x, y, 61, 14, helpId};
}
constexpr AfxDialogControl kOptionsControls[] = {logo(180, 196, HELPID_NO_CONTROL_ID)};
constexpr AfxDialogControl kGammaControls[] = {logo(180, 196, HELPID_NO_CONTROL_ID)};
constexpr AfxDialogControl kReleaseNotesControls[] = {logo(180, 196, 0)};
constexpr AfxDialogControl kAdminControls[] = {logo(180, 196, 0)};
constexpr AfxDialogControl kDevelopmentControls[] = {logo(185, 205, 0)};

constexpr AfxDialogTemplate page(UINT id, const char *caption, const AfxDialogControl &controls) {
  return {id, caption, 254, 228, kFont, 8, &controls, 1};
}
constexpr AfxDialogTemplate kDialogs[] = {
    page(IDD_OPTIONS_PAGE, "Options", kOptionsControls[0]),
    page(IDD_GAMMA_PAGE, "Gamma Correction", kGammaControls[0]),
    page(IDD_RELEASE_NOTES_PAGE, "About", kReleaseNotesControls[0]),
    page(IDD_ADMIN_PAGE, "Administrator", kAdminControls[0]),
    page(IDD_DEVELOPMENT_PAGE, "Development Only", kDevelopmentControls[0]),
};

// Tab icon: a 32 x 32, 16-colour diamond on a dark ground.
constexpr std::array<BYTE, 32 * 32> makeIcon() {
  std::array<BYTE, 32 * 32> pixels{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int dx = x < 16 ? 15 - x : x - 16, dy = y < 16 ? 15 - y : y - 16;
      pixels[y * 32 + x] = BYTE(dx + dy < 14 ? 9 + (dx + dy) % 6 : 1);
    }
  return pixels;
}
constexpr std::array<BYTE, 32 * 32> kIconPixels = makeIcon();

// Maker's logo: 92 x 23, 16 colours, a band with three bars.
constexpr std::array<BYTE, 92 * 23> makeLogo() {
  std::array<BYTE, 92 * 23> pixels{};
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 92; ++x)
      pixels[y * 92 + x] = BYTE((y > 4 && y < 18 && x % 30 > 4 && x % 30 < 24) ? 12 : 15);
  return pixels;
}
constexpr std::array<BYTE, 92 * 23> kLogoPixels = makeLogo();

constexpr AfxImage kIcons[] = {{IDI_PAGE_TAB, 32, 32, 16, kIconPixels.data()}};
constexpr AfxImage kBitmaps[] = {{IDB_MAKER_LOGO, 92, 23, 16, kLogoPixels.data()}};

} // namespace

const AfxResourceTable kDisplayExtResources = {kDialogs, std::size(kDialogs), kIcons, std::size(kIcons),
                                               kBitmaps, std::size(kBitmaps)};
