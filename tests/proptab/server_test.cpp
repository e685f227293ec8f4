// The COM server through its exports: interfaces, lifetimes, traces and the
// pages it offers.
#include "server_fixture.h"

#include "ogl_escape.h"

using Tabs = std::vector<std::string>;

TEST_F(ServerTest, ClassObjectAnswersOnlyItsClassAndServedInterfaces) {
  // Out pointers start as a non-null junk value, so a later nullptr proves that the failing call
  // cleared them. Starting from null, the check would pass even if nothing had been written.
  void *out = reinterpret_cast<void *>(1);
  const CLSID other = {0x12345678, 0, 0, {0}};
  EXPECT_EQ(getClassObject_(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void *>(1);
  EXPECT_EQ(getClassObject_(kDisplayExtClsid, IID_IDataObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The factory is asked for as IUnknown and then cast straight to IClassFactory, which relies on
  // both interfaces having the same address.
  ASSERT_EQ(getClassObject_(kDisplayExtClsid, IID_IUnknown, &out), S_OK);
  ASSERT_NE(out, nullptr);
  IClassFactory *f = static_cast<IClassFactory *>(out);
  // One reference came from getClassObject_ and this is the second; the Release below goes back to
  // the one that the end of the test gives up.
  EXPECT_EQ(f->AddRef(), 2u);
  EXPECT_EQ(f->Release(), 1u);
  // No LockServer(FALSE) follows, so the S_OK on the last line shows that the unload answer here
  // depends on the living objects alone.
  EXPECT_EQ(f->LockServer(TRUE), S_OK);

  void *made = reinterpret_cast<void *>(1);
  // Aggregation is refused for a non-null outer object; the factory itself stands in as one.
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown *>(f), IID_IUnknown, &made), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(made, nullptr);
  // An interface the object does not serve: the new object is let go.
  made = reinterpret_cast<void *>(1);
  // If the object made for this call were left alive, canUnloadNow_ would still answer S_FALSE
  // after the factory's last release.
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, &made), E_NOINTERFACE);
  EXPECT_EQ(made, nullptr);
  // The factory held keeps the server loaded; its last release lets it go.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ServerTest, ExtensionInterfacesShareOneObject) {
  IShellExtInit *init = extension();
  ASSERT_NE(init, nullptr);
  void *unknown = nullptr;
  // COM identity: a query for IUnknown must give the same pointer whichever interface it is made
  // through, here first from init and later from sheet.
  ASSERT_EQ(init->QueryInterface(IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, init);
  IShellPropSheetExt *sheet = sheetExt(init);
  // The second interface pointer follows the first in the object.
  EXPECT_EQ(reinterpret_cast<char *>(sheet), reinterpret_cast<char *>(init) + sizeof(void *));
  void *back = nullptr;
  ASSERT_EQ(sheet->QueryInterface(IID_IUnknown, &back), S_OK);
  EXPECT_EQ(back, init);
  void *none = reinterpret_cast<void *>(1);
  // A failed query must not add a reference; one too many would make the first Release below
  // return 4 instead of 3.
  EXPECT_EQ(sheet->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(sheet->ReplacePage(0, &SheetDouble::add, 0), E_FAIL);

  // References: the creator's one, then unknown, sheet and back.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  // The count is shared by all interface pointers, so it runs 3, 2, 1, 0 although the releases go
  // through different ones.
  EXPECT_EQ(sheet->Release(), 3u);
  EXPECT_EQ(static_cast<IUnknown *>(back)->Release(), 2u);
  EXPECT_EQ(static_cast<IUnknown *>(unknown)->Release(), 1u);
  EXPECT_EQ(init->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ServerTest, EveryCallWritesItsTrace) {
  // The listener has to exist before extension(), since the first seven expected lines are written
  // inside that helper.
  TraceListener traces;
  IShellExtInit *init = extension();
  void *none = nullptr;
  // The refused query writes one line and no AddRef after it, unlike the two queries that succeed.
  init->QueryInterface(IID_IClassFactory, &none);
  init->Initialize(nullptr, nullptr, nullptr);
  IShellPropSheetExt *sheet = sheetExt(init);
  route_.result = 0; // no pages: the object is let go below
  sheet->AddPages(&SheetDouble::add, 0);
  sheet->Release();
  init->Release();
  canUnloadNow_();
  // The helper also releases its factory, which writes no line. The two Release lines are those of
  // sheet and init, and the object then goes without a further trace.
  const Tabs expected = {
      "In DllGetClassObject\r\n",
      "CShellExtClassFactory::CShellExtClassFactory()\r\n",
      "CShellExtClassFactory::QueryInterface()\r\n",
      "CShellExtClassFactory::CreateInstance()\r\n",
      "CShellExt::CShellExt()\r\n",
      "CShellExt::QueryInterface()==>IID_IShellExtInit\r\n",
      "CShellExt::AddRef()\r\n",
      "CShellExt::QueryInterface()==>Unknown Interface!\r\n",
      "CShellExt::Initialize()\r\n",
      "CShellExt::QueryInterface()==>IShellPropSheetExt\r\n",
      "CShellExt::AddRef()\r\n",
      "CShellExt::AddPages()\r\n",
      "CShellExt::Release()\r\n",
      "CShellExt::Release()\r\n",
      "In DLLCanUnloadNow\r\n",
  };
  EXPECT_EQ(TraceListener::lines(), expected);
}

TEST_F(ServerTest, InitializeHoldsOneReferenceOnTheLatestDataObject) {
  // Once a double has been deleted its refs can no longer be read, so its end is recorded in these
  // flags, which outlive it.
  bool firstGone = false, secondGone = false;
  auto *first = new DataObjectDouble(true);
  auto *second = new DataObjectDouble(true);
  first->onDelete = [&] { firstGone = true; };
  second->onDelete = [&] { secondGone = true; };
  IShellExtInit *init = extension();
  ASSERT_EQ(init->Initialize(nullptr, first, nullptr), S_OK);
  // One reference is the creator's, the other the extension's.
  EXPECT_EQ(first->refs, 2u);
  // The same object again keeps its one reference (and stays alive).
  first->Release(); // the creator lets go: the extension's is the last
  // The extension now holds the only reference. Releasing the old pointer before adding a
  // reference to the new one would delete the object in the middle of this call.
  ASSERT_EQ(init->Initialize(nullptr, first, nullptr), S_OK);
  ASSERT_FALSE(firstGone);
  EXPECT_EQ(first->refs, 1u);
  // A second object: the first is released.
  ASSERT_EQ(init->Initialize(nullptr, second, nullptr), S_OK);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(second->refs, 2u);
  // With the creator's reference gone, only the extension keeps second alive, so secondGone can
  // turn true only through the extension's own destruction.
  second->Release();
  // Destruction releases the one held.
  init->Release();
  EXPECT_TRUE(secondGone);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ServerTest, NoPagesWithoutTheDropFormatOrTheBoardsKernelModule) {
  auto *refusing = new DataObjectDouble(false);
  IShellExtInit *init = extension();
  init->Initialize(nullptr, refusing, nullptr);
  // The extension still holds its reference, which is why the double's fields can be read below.
  // That ends when Initialize is given the next object.
  refusing->Release();
  IShellPropSheetExt *pages = sheetExt(init);
  SheetDouble sheet;
  // Offering no pages is still a success; the refusal shows only in the empty sheet.
  EXPECT_EQ(pages->AddPages(&SheetDouble::add, sheet.value()), S_OK);
  EXPECT_TRUE(sheet.offered.empty());
  EXPECT_EQ(refusing->getDataCalls, 1);
  EXPECT_EQ(refusing->lastFormat.cfFormat, CF_HDROP);
  EXPECT_EQ(refusing->lastFormat.ptd, nullptr);
  EXPECT_EQ(refusing->lastFormat.dwAspect, DVASPECT_CONTENT);
  EXPECT_EQ(refusing->lastFormat.lindex, -1);
  EXPECT_EQ(refusing->lastFormat.tymed, TYMED_HGLOBAL);
  EXPECT_TRUE(route_.escapes.empty()) << "no escape before the data object agrees";

  // The drop format renders, but the display driver does not take the
  // escape (0) or fails it (-1).
  auto *rendering = new DataObjectDouble(true);
  init->Initialize(nullptr, rendering, nullptr);
  rendering->Release();
  for (int answer : {0, -1}) {
    route_.result = answer;
    EXPECT_EQ(pages->AddPages(&SheetDouble::add, sheet.value()), S_OK);
    EXPECT_TRUE(sheet.offered.empty());
  }
  // Both passes got a medium from the data object and then stopped at the escape, so the medium
  // has to be freed on that early way out too.
  EXPECT_EQ(com_liveGlobalBlocks(), 0) << "the medium was not released";
  // One escape for each AddPages call with the rendering object, and none from the refusing one.
  ASSERT_EQ(route_.escapes.size(), 2u);
  EXPECT_EQ(route_.escapes[0].escape, OPENGL_CMD);
  pages->Release();
  init->Release();
  EXPECT_EQ(com_livePageCount(), 0);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

namespace {
// One row of the table: who asks, the switches written for the user, and the tabs expected in
// sheet order.
struct OfferCase {
  bool administrator;
  const char *allowOptions; // per-user value, null when missing
  const char *allowGamma;
  const char *showDev;
  Tabs expected;
};
} // namespace

TEST_F(ServerTest, PagesOfferedFollowTheAdministratorAndTheSwitches) {
  // An administrator gets Options and Gamma Correction even with both switches at "FALSE", but
  // Development Only still needs its own switch. For a plain user, lower-case "true" does not open
  // Options, while a bare "T" does open Development Only.
  const OfferCase cases[] = {
      {false, nullptr, nullptr, nullptr, {"About"}},
      {false, "TRUE", nullptr, nullptr, {"Options", "About"}},
      {false, nullptr, "TRUE", nullptr, {"Gamma Correction", "About"}},
      {false, "TRUE", "TRUE", "TRUE", {"Options", "Gamma Correction", "Development Only", "About"}},
      {false, "true", "FALSE", "T", {"Development Only", "About"}},
      {true, nullptr, nullptr, nullptr, {"Options", "Gamma Correction", "About", "Administrator"}},
      {true, "FALSE", "FALSE", "TRUE",
       {"Options", "Gamma Correction", "Development Only", "About", "Administrator"}},
  };
  for (const OfferCase &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.expected));
    // The old registry is destroyed first; with the assignment alone, the new one would be built
    // while the old one still existed.
    registry_.reset();
    registry_ = std::make_unique<lark_test::TempRegistry>(PROBE_AND_SETTINGS_REGISTRY);
    const std::pair<const char *, const char *> switches[] = {
        {"AllowOptionsPage", c.allowOptions}, {"AllowGammaPage", c.allowGamma}, {"ShowDevPages", c.showDev}};
    for (const auto &[name, text] : switches) {
      // A null text leaves the value out of the registry altogether, which is a different case
      // from an empty or "FALSE" value.
      if (text) {
        ASSERT_TRUE(registry_->setDriverSetting(name, text));
      }
    }
    reg_setAdministrator(c.administrator ? TRUE : FALSE);
    EXPECT_EQ(offeredTabs(), c.expected);
  }
}

TEST_F(ServerTest, MachineSwitchesCountWhenTheUserHasNone) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VtLumoraQL\\OpenGL\\DriverConfig",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size 5 is the four letters of "TRUE" and the closing null, which a REG_SZ size includes.
  ASSERT_EQ(RegSetValueExA(key, "AllowGammaPage", 0, REG_SZ, reinterpret_cast<const BYTE *>("TRUE"), 5),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "ShowDevPages", 0, REG_SZ, reinterpret_cast<const BYTE *>("TRUE"), 5),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(registry_->setDriverSetting("ShowDevPages", "FALSE")); // the user's own wins
  // An administrator would get Gamma Correction whatever the switch says, so only a plain user
  // shows that the machine value was read.
  reg_setAdministrator(FALSE);
  EXPECT_EQ(offeredTabs(), (Tabs{"Gamma Correction", "About"}));
}

TEST_F(ServerTest, RefusedOrUncreatablePagesAreLeftOutAndTheOthersOffered) {
  IShellExtInit *init = extension();
  IShellPropSheetExt *pages = sheetExt(init);
  {
    // Each sheet has its own scope because the pages it accepted are gone once it ends, as the
    // count of 0 below confirms.
    SheetDouble sheet;
    sheet.refuse = [](const std::string &title) { return title == "Gamma Correction" || title == "About"; };
    ASSERT_EQ(pages->AddPages(&SheetDouble::add, sheet.value()), S_OK);
    EXPECT_EQ(sheet.offered, (Tabs{"Options", "Gamma Correction", "About", "Administrator"}));
    EXPECT_EQ(sheet.titles(), (Tabs{"Options", "Administrator"}));
    // Four pages were offered and two accepted. A refused page still belongs to the extension,
    // which must destroy it.
    EXPECT_EQ(com_livePageCount(), 2) << "refused pages were not destroyed";
  }
  {
    SheetDouble sheet;
    // Only the next creation fails. That is the first page, Options, and the three after it must
    // still be offered.
    com_failPageCreations(1);
    ASSERT_EQ(pages->AddPages(&SheetDouble::add, sheet.value()), S_OK);
    EXPECT_EQ(sheet.titles(), (Tabs{"Gamma Correction", "About", "Administrator"}));
  }
  EXPECT_EQ(com_livePageCount(), 0);
  pages->Release();
  init->Release();
  // Pages were added: the object keeps its own reference and the server
  // stays loaded.
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
}

TEST_F(ServerTest, AnObjectWhosePagesAreAllRefusedIsStillLetGo) {
  IShellExtInit *init = extension();
  IShellPropSheetExt *pages = sheetExt(init);
  SheetDouble sheet;
  sheet.refuse = [](const std::string &) { return true; };
  ASSERT_EQ(pages->AddPages(&SheetDouble::add, sheet.value()), S_OK);
  // A refusal does not stop the loop: all four of the administrator's pages are tried.
  EXPECT_EQ(sheet.offered.size(), 4u);
  EXPECT_EQ(com_livePageCount(), 0);
  // The count falls to 1 and then 0, so the object took no reference of its own, as it does once a
  // page is accepted.
  EXPECT_EQ(pages->Release(), 1u);
  EXPECT_EQ(init->Release(), 0u);
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ServerTest, TheBusyAnswerStillCountsAsTheBoardsModule) {
  route_.result = OGL_ESCAPE_BUSY;
  // SetUp makes the user an administrator, so the four are Options, Gamma Correction, About and
  // Administrator.
  EXPECT_EQ(offeredTabs().size(), 4u);
}
