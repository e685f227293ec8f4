// The module's resources: the page dialogs and the configuration dialogs
// with their controls, the tab icon, the maker's logo, the gamma page's
// reference stripes and the pictures of the two board models.
#include "display_ext_app.h"
#include "resource_ids.h"

#include <array>

namespace {

// Builds the module's dialogs, icon and bitmaps as constant tables in code. Small helpers turn
// short argument lists into control records, each dialog gets one control array, and kDialogs ties
// those arrays to ids, captions and sizes. The pictures are computed at compile time as one
// palette index per pixel, row by row, and listed by id beside their dimensions. Everything meets
// in kDisplayExtResources, which display_ext_app.cpp hands to MFC when the module attaches. The
// tables hold pointers to the arrays, so the arrays need static storage.
constexpr const char *kFont = "MS Sans Serif";
constexpr DWORD kNoHelp = 0;

// The style comes before the help id here, but after it in the record, so that the help id and
// image can be left out by controls that have neither. Positions and sizes are in dialog units,
// not pixels.
constexpr AfxDialogControl control(int id, const char *className, const char *text, short x, short y, short cx,
                                   short cy, DWORD style, DWORD helpId = kNoHelp, UINT image = 0) {
  return {id, className, text, x, y, cx, cy, helpId, style, image};
}
// The logo's picture control; Options and Gamma Correction give it the help
// id of a control without an id.
constexpr AfxDialogControl logo(short x, short y, DWORD helpId) {
  return control(IDC_MAKER_LOGO, "Static", "", x, y, 61, 14, WS_VISIBLE | SS_BITMAP, helpId, IDB_MAKER_LOGO);
}

// The absence of WS_VISIBLE: such a control stays unseen until code calls ShowWindow on it.
constexpr DWORD kHidden = 0;
constexpr DWORD kCheckBox = BS_AUTOCHECKBOX;
constexpr DWORD kPicture = WS_VISIBLE | SS_BITMAP;

// Options (129): every control with an id carries its context-help id.
constexpr DWORD optionsHelp(int id) { return ContextHelpId(IDD_OPTIONS_PAGE, unsigned(id)); }
// The boxes share left edge and height; the table below steps y by 18, from 28 to 136.
constexpr AfxDialogControl optionBox(int id, const char *text, short y, short cx) {
  return control(id, "Button", text, 141, y, cx, 10, kHidden | kCheckBox, optionsHelp(id));
}
// The settings frame and the switches start hidden and are shown by
// COptionsPage::ShowOptionControls. Save As and Delete start hidden too, and OnSetActive shows
// them only when AllowUserConfigs reads as set.
constexpr AfxDialogControl kOptionsControls[] = {
    control(IDC_STATIC, "Button", "Application", 13, 13, 113, 178, WS_VISIBLE | BS_GROUPBOX, HELPID_NO_CONTROL_ID),
    control(IDC_CONFIG_LIST, "ListBox", "", 19, 25, 102, 159,
            WS_VISIBLE | LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT,
            optionsHelp(IDC_CONFIG_LIST)),
    control(IDC_SETTINGS_GROUP, "Button", "Settings", 131, 13, 109, 178, kHidden | BS_GROUPBOX,
            optionsHelp(IDC_SETTINGS_GROUP)),
    optionBox(IDC_NO_TEARING, "No Tearing", 28, 52),
    optionBox(IDC_FAST_BUFFER_SWAPS, "Fast Buffer Swaps", 46, 73),
    optionBox(IDC_MULTI_BUFFER_GDI, "Multi Buffer GDI", 64, 66),
    optionBox(IDC_QUAD_TO_TRI_STRIPS, "Quad Strips to Tri Strips", 82, 93),
    optionBox(IDC_COLOR_RECOVERY, "Color Recovery", 100, 66),
    optionBox(IDC_STEREO_SYNC, "Stereo Sync Enabled", 118, 92),
    optionBox(IDC_NOOP_TEXTURE, "NOOP Texture Mapping", 136, 92),
    control(IDC_SAVE_AS, "Button", "Save As", 13, 194, 55, 14, kHidden | BS_PUSHBUTTON, optionsHelp(IDC_SAVE_AS)),
    control(IDC_DELETE, "Button", "Delete", 71, 194, 54, 14, kHidden | BS_PUSHBUTTON, optionsHelp(IDC_DELETE)),
    logo(180, 196, HELPID_NO_CONTROL_ID),
};

// Gamma Correction (130).
constexpr DWORD gammaHelp(int id) { return ContextHelpId(IDD_GAMMA_PAGE, unsigned(id)); }
// TBS_VERT makes the sliders report through WM_VSCROLL, the message CGammaPage handles.
constexpr DWORD kSlider = WS_VISIBLE | TBS_VERT | TBS_NOTICKS | TBS_BOTH | WS_BORDER;
// ES_READONLY stops typing only; UpdateGammaText can still replace the text from code.
constexpr DWORD kGammaText = WS_VISIBLE | ES_READONLY | WS_BORDER | ES_AUTOHSCROLL;
// CGammaPage::OnPaint repeats this geometry in its own numbers: the red stripes end at 18 + 32 =
// 50, where the red swatch begins. Moving or resizing stripes here means changing the rectangles
// there as well.
constexpr AfxDialogControl kGammaControls[] = {
    logo(180, 196, HELPID_NO_CONTROL_ID),
    control(IDC_RED_STRIPES, "Static", "", 18, 12, 32, 30, kPicture, gammaHelp(IDC_RED_STRIPES), IDB_RED_STRIPES),
    control(IDC_GREEN_STRIPES, "Static", "", 94, 12, 32, 30, kPicture, gammaHelp(IDC_GREEN_STRIPES),
            IDB_GREEN_STRIPES),
    control(IDC_BLUE_STRIPES, "Static", "", 171, 12, 32, 30, kPicture, gammaHelp(IDC_BLUE_STRIPES),
            IDB_BLUE_STRIPES),
    control(IDC_RED_SLIDER, "msctls_trackbar32", "", 41, 52, 17, 103, kSlider, gammaHelp(IDC_RED_SLIDER)),
    control(IDC_GREEN_SLIDER, "msctls_trackbar32", "", 118, 51, 17, 103, kSlider, gammaHelp(IDC_GREEN_SLIDER)),
    control(IDC_BLUE_SLIDER, "msctls_trackbar32", "", 195, 52, 17, 103, kSlider, gammaHelp(IDC_BLUE_SLIDER)),
    control(IDC_RED_TEXT, "Edit", "", 38, 162, 23, 14, kGammaText, gammaHelp(IDC_RED_TEXT)),
    control(IDC_GREEN_TEXT, "Edit", "", 115, 162, 23, 14, kGammaText, gammaHelp(IDC_GREEN_TEXT)),
    control(IDC_BLUE_TEXT, "Edit", "", 193, 162, 23, 14, kGammaText, gammaHelp(IDC_BLUE_TEXT)),
    control(IDC_LOCK_SLIDERS, "Button", "Lock Sliders", 15, 201, 55, 10, WS_VISIBLE | kCheckBox,
            gammaHelp(IDC_LOCK_SLIDERS)),
};

// About (143).
constexpr DWORD kText = WS_VISIBLE | SS_LEFT;
// The model picture starts as the six-chip banner.
constexpr AfxDialogControl kReleaseNotesControls[] = {
    logo(180, 196, kNoHelp),
    control(IDC_MODEL_PICTURE, "Static", "", 25, 17, 203, 32, kPicture | SS_SUNKEN, kNoHelp, IDB_SIX_CHIP_MODEL),
    control(IDC_DRIVER_VERSION, "Static", "Driver Version:  QL.00.00.00", 82, 58, 92, 8, kText),
    control(IDC_STATIC, "Static", "OpenGL Compliance : 1.1", 84, 70, 84, 8, kText),
    control(IDC_VIDEO_MEMORY, "Static", "Video Memory : 18 Megabytes", 78, 82, 96, 8, kText),
    control(IDC_TEXTURE_HARDWARE, "Static", "Hardware Texture Mapping : Not Installed", 60, 94, 133, 8, kText),
    control(IDC_TEXTURE_MEMORY, "Static", "Texture Memory : 16 Megabytes", 76, 106, 102, 8, kText),
    control(IDC_STATIC, "Static", "Other Information", 25, 121, 90, 8, kText),
    control(IDC_RELEASE_NOTES, "Edit", "", 25, 131, 203, 56,
            WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER),
};

// Administrator (147).
constexpr AfxDialogControl kAdminControls[] = {
    logo(180, 196, kNoHelp),
    control(IDC_STATIC, "Button", "", 7, 9, 236, 175, WS_VISIBLE | BS_GROUPBOX),
    control(IDC_ALLOW_GAMMA_PAGE, "Button", "Allow users acces to \"Gamma\" page.", 22, 28, 207, 10,
            WS_VISIBLE | kCheckBox),
    control(IDC_ALLOW_OPTIONS_PAGE, "Button", "Allow users acces to \"Options\" page.", 22, 49, 207, 10,
            WS_VISIBLE | kCheckBox),
    control(IDC_ALLOW_USER_CONFIGS, "Button", "Allow users to create and delete user configurations.", 22, 70, 207,
            10, WS_VISIBLE | kCheckBox),
};

// Development Only (150).
constexpr AfxDialogControl kDevelopmentControls[] = {
    logo(185, 205, kNoHelp),
    control(IDC_RELOAD_KERNEL_DRIVER, "Button", "Reload Kernel Driver", 12, 11, 227, 184,
            WS_VISIBLE | BS_PUSHBUTTON),
};

// The configuration dialogs.
constexpr AfxDialogControl button(int id, const char *text, short x, short y, DWORD extra = 0) {
  // The extra styles are added to the usual ones, which lets the save dialog start with OK
  // disabled.
  return control(id, "Button", text, x, y, 50, 14, WS_VISIBLE | BS_PUSHBUTTON | extra);
}
// The name starts empty, OK starts disabled and the all-users box starts hidden, so the dialog's
// class has to enable the one and show the other. Control ids need to be unique within one dialog
// only: 1007 is this box here and Lock Sliders on the gamma page.
constexpr AfxDialogControl kSaveControls[] = {
    control(IDC_STATIC, "Static", "Enter the name of the new configuration", 15, 15, 155, 12,
            WS_VISIBLE | SS_CENTER),
    control(IDC_CONFIG_NAME, "Edit", "", 15, 31, 155, 14, WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL),
    control(IDC_ALL_USERS, "Button", "Create config for all users", 45, 53, 95, 10, kHidden | kCheckBox),
    button(IDOK, "OK", 39, 74, WS_DISABLED),
    button(IDCANCEL, "Cancel", 95, 74),
};
// COptionsPage::OnSaveAs goes on to save only when this dialog returns IDOK; Cancel leaves the
// existing configuration as it was.
constexpr AfxDialogControl kOverwriteControls[] = {
    control(IDC_STATIC, "Static", "The configuration name already exists. Do you want to overwrite the config?", 14,
            17, 155, 17, WS_VISIBLE | SS_CENTER),
    button(IDOK, "OK", 38, 40),
    button(IDCANCEL, "Cancel", 94, 40),
};
// COptionsPage::OnDelete deletes only after IDOK from this dialog.
constexpr AfxDialogControl kDeleteControls[] = {
    control(IDC_STATIC, "Static", "Are you sure you want to delete the selected configuration?", 14, 17, 155, 17,
            WS_VISIBLE | SS_CENTER),
    button(IDOK, "OK", 38, 40),
    button(IDCANCEL, "Cancel", 94, 40),
};
// There is no choice to make here: OnDelete shows this when ConfigExists does not find the
// selected name, then returns without deleting.
constexpr AfxDialogControl kDeleteDeniedControls[] = {
    control(IDC_STATIC, "Static", "Only an administrator can delete the selected configuration!", 14, 17, 155, 17,
            WS_VISIBLE | SS_CENTER),
    button(IDOK, "OK", 67, 42),
};
// ApplyStereoAndWarn opens this dialog when the stereo escape answers 1.
constexpr AfxDialogControl kStereoTimingControls[] = {
    control(IDC_STATIC, "Static",
            "The Lumora QL^6  cannot support stereo timing when the screen resolution is set to 1600x1200.  Please "
            "select a lower screen resolution if you wish to enable stereo timing.",
            7, 7, 173, 39, WS_VISIBLE | SS_LEFT),
    button(IDOK, "OK", 66, 55),
};

// N is deduced from the array, so adding or removing a control needs no count to be changed. The
// template keeps a pointer to the array, which must therefore outlive it.
template <size_t N>
constexpr AfxDialogTemplate dialog(UINT id, const char *caption, short cx, short cy, const AfxDialogControl (&controls)[N],
                                   WORD points = 8) {
  return {id, caption, cx, cy, kFont, points, controls, N};
}
// The ids must match those the page and dialog constructors pass. MFC takes a property page's tab
// title from the caption given here.
constexpr AfxDialogTemplate kDialogs[] = {
    dialog(IDD_OPTIONS_PAGE, "Options", 254, 228, kOptionsControls),
    dialog(IDD_GAMMA_PAGE, "Gamma Correction", 254, 228, kGammaControls),
    dialog(IDD_RELEASE_NOTES_PAGE, "About", 254, 228, kReleaseNotesControls),
    dialog(IDD_ADMIN_PAGE, "Administrator", 254, 228, kAdminControls),
    dialog(IDD_DEVELOPMENT_PAGE, "Development Only", 254, 228, kDevelopmentControls),
    dialog(IDD_SAVE_CONFIG, "Save Configuration", 186, 95, kSaveControls),
    dialog(IDD_OVERWRITE_CONFIG, "Save Configuration", 186, 69, kOverwriteControls),
    dialog(IDD_DELETE_CONFIG, "Delete Configuration", 186, 69, kDeleteControls),
    dialog(IDD_DELETE_DENIED, "Delete Configuration", 186, 69, kDeleteDeniedControls),
    dialog(IDD_STEREO_TIMING, "Stereo timing error", 187, 82, kStereoTimingControls, 12),
};

// Palette indexes of the 16-colour pictures.
constexpr BYTE kBlack = 0, kDarkGreen = 2, kRed = 9, kGreen = 10, kYellow = 11, kBlue = 12, kGrey = 7,
               kDarkGrey = 8, kWhite = 15;

// Tab icon, 32 x 32 in 16 colours: the suite's mark, one of its boards seen
// from above. A dark-green card (rows 3 to 22) carries the graphics chip, a
// black square with grey pins on each side, and along its lower edge the
// bus connector: gold fingers (rows 23 to 27) two pixels wide with a one
// pixel gap, on a dark grey ground.
constexpr std::array<BYTE, 32 * 32> makeIcon() {
  // The shapes are painted in order and a later test overrides an earlier one, so the chip has to
  // follow the card. The braces zero the array, which constexpr evaluation before C++20 requires.
  std::array<BYTE, 32 * 32> pixels{};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      BYTE colour = kDarkGrey;
      if (x >= 2 && x <= 29 && y >= 3 && y <= 22) colour = kDarkGreen;          // the card
      if (x >= 12 && x <= 19 && y >= 8 && y <= 15) colour = kBlack;             // the chip
      // Taking every other pixel leaves gaps between the pins: rows 7, 9, 11, 13 and 15 at the
      // sides, columns 12, 14, 16, 18 and 20 above and below.
      const bool pinRow = (y >= 7 && y <= 16 && (x == 11 || x == 20)) && y % 2 == 1;
      const bool pinColumn = (x >= 11 && x <= 20 && (y == 7 || y == 16)) && x % 2 == 0;
      if (pinRow || pinColumn) colour = kGrey;                                   // its pins
      // Columns 5 and 6 are gold and 7 is a gap, and so on up to 26 and 27, which makes eight
      // fingers. The x >= 5 test comes first, so the remainder is never taken of a negative
      // number.
      if (x >= 5 && x <= 27 && y >= 23 && y <= 27 && (x - 5) % 3 != 2) colour = kYellow; // the fingers
      pixels[y * 32 + x] = colour;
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

// Reference stripes: 48 x 48, rows alternating black and the channel's full
// colour, the bottom row black.
constexpr std::array<BYTE, 48 * 48> makeStripes(BYTE colour) {
  // Counting from the bottom makes row 47 black and row 0 coloured, 24 rows of each. That even
  // split is the half level GammaSwatchLevel works from, so a change in the proportion would need
  // a change there.
  std::array<BYTE, 48 * 48> pixels{};
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x)
      pixels[y * 48 + x] = (47 - y) % 2 == 0 ? kBlack : colour;
  return pixels;
}
constexpr std::array<BYTE, 48 * 48> kRedStripes = makeStripes(kRed);
constexpr std::array<BYTE, 48 * 48> kGreenStripes = makeStripes(kGreen);
constexpr std::array<BYTE, 48 * 48> kBlueStripes = makeStripes(kBlue);

// Model banners: 303 x 50, a grey band with one white block per chip.
constexpr std::array<BYTE, 303 * 50> makeModel(int chips) {
  // Each slot is 40 pixels wide with its block in columns 7 to 33 and rows 11 to 39, so six chips
  // end at column 5 x 40 + 33 = 233 and four at 153. The width holds seven whole slots; an eighth
  // block would be cut off at the right edge.
  std::array<BYTE, 303 * 50> pixels{};
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 303; ++x) {
      const int slot = x / 40, inSlot = x % 40;
      const bool chip = slot < chips && inSlot > 6 && inSlot < 34 && y > 10 && y < 40;
      pixels[y * 303 + x] = chip ? kWhite : kGrey;
    }
  return pixels;
}
constexpr std::array<BYTE, 303 * 50> kSixChipModel = makeModel(6);
constexpr std::array<BYTE, 303 * 50> kFourChipModel = makeModel(4);

// The data pointer carries no length, so width and height here must agree with the size of the
// pixel array.
constexpr AfxImage kIcons[] = {{IDI_PAGE_TAB, 32, 32, 16, kIconPixels.data()}};
// Bitmaps and dialogs are kept in separate tables, so an id may occur in both: 139 is the blue
// stripes here and the save dialog in kDialogs.
constexpr AfxImage kBitmaps[] = {
    {IDB_MAKER_LOGO, 92, 23, 16, kLogoPixels.data()},       {IDB_RED_STRIPES, 48, 48, 16, kRedStripes.data()},
    {IDB_GREEN_STRIPES, 48, 48, 16, kGreenStripes.data()},  {IDB_BLUE_STRIPES, 48, 48, 16, kBlueStripes.data()},
    {IDB_SIX_CHIP_MODEL, 303, 50, 16, kSixChipModel.data()}, {IDB_FOUR_CHIP_MODEL, 303, 50, 16, kFourChipModel.data()},
};

} // namespace

// The extern declaration in display_ext_app.h gives this const object external linkage; without
// that header it would be local to this source and the module attachment could not link to it. The
// counts follow the arrays through std::size.
const AfxResourceTable kDisplayExtResources = {kDialogs, std::size(kDialogs), kIcons, std::size(kIcons),
                                               kBitmaps, std::size(kBitmaps)};
