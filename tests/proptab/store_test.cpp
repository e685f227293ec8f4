// The configuration store on a private registry: encodings, read rules,
// fall-backs, configurations and permissions.
#include "store_fixture.h"

#include <algorithm>

namespace {

// Checks the configuration store by planting raw values, calling the store functions and comparing
// the raw bytes, types or status that result. One table of encodings is run through three ways of
// reading a switch; the other tests cover the fall-back from the user's values to the machine's,
// applying, saving, listing and deleting configurations, and what a plain user may do. Where a
// call must change nothing, the text of the whole registry is compared before and after. Many
// tests build on the values left by their earlier steps, so their statements cannot be reordered
// freely.
struct SwitchCase {
  const char *label;
  DWORD type;
  std::vector<BYTE> data;
  bool expected;
};

// The default extra takes in the terminating NUL, so text("T") is the two bytes 'T' and 0, just as
// putText stores it.
std::vector<BYTE> text(const char *s, size_t extra = 1) {
  return std::vector<BYTE>(reinterpret_cast<const BYTE *>(s), reinterpret_cast<const BYTE *>(s) + std::strlen(s) + extra);
}

// Type, first byte and length each decide on their own. The DWORD holding 'T' has the same first
// byte as the text "T" and must still read false because of its type, and the 300 bytes start with
// 'T' in a text value yet read false too.
const std::vector<SwitchCase> kSwitchCases = {
    {"T", REG_SZ, text("T"), true},
    {"TRUE", REG_SZ, text("TRUE"), true},
    {"Tuesday", REG_SZ, text("Tuesday"), true},
    {"lower-case true", REG_SZ, text("true"), false},
    {"FALSE", REG_SZ, text("FALSE"), false},
    {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, false},
    {"DWORD holding 'T'", REG_DWORD, {'T', 0, 0, 0}, false},
    {"binary 'T'", REG_BINARY, {'T'}, false},
    {"empty text", REG_SZ, {}, false},
    {"only the NUL", REG_SZ, {0}, false},
    {"300 bytes starting with T", REG_SZ, std::vector<BYTE>(300, 'T'), false},
};

} // namespace

TEST_F(StoreTest, SwitchesReadTrueOnlyFromTextStartingWithT) {
  for (const SwitchCase &c : kSwitchCases) {
    SCOPED_TRACE(c.label);
    // Every row overwrites the same value name. While the user's value is read, the machine's is
    // still the one of the row before, so a row whose user value cannot be read may be answered
    // from there. The 300-byte row follows the lone NUL, which is false as well; keep a false row
    // in front of it.
    put(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Switch", c.type, c.data.data(), DWORD(c.data.size()));
    EXPECT_EQ(ReadDriverConfigBool("Switch", FALSE), c.expected ? TRUE : FALSE);
    put(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "Switch", c.type, c.data.data(), DWORD(c.data.size()));
    EXPECT_EQ(ReadDriverConfigBool("Switch", TRUE), c.expected ? TRUE : FALSE);
    put(HKEY_CURRENT_USER, userConfig("Set"), "Switch", c.type, c.data.data(), DWORD(c.data.size()));
    EXPECT_EQ(ReadConfigBool("Set", "Switch"), c.expected ? TRUE : FALSE);
  }
  // A missing value and a missing configuration both read as false; these calls have no way to
  // report an error.
  EXPECT_FALSE(ReadDriverConfigBool("Missing", FALSE));
  EXPECT_FALSE(ReadConfigBool("Set", "Missing"));
  EXPECT_FALSE(ReadConfigBool("NoSuchSet", "Switch"));
}

TEST_F(StoreTest, SwitchesAreWrittenAsTextWithTheirNul) {
  // The last argument picks the place: FALSE writes the user's driver key, TRUE the machine's.
  ASSERT_EQ(WriteDriverConfigBool("A", TRUE, FALSE), ERROR_SUCCESS);
  ASSERT_EQ(WriteDriverConfigBool("B", FALSE, TRUE), ERROR_SUCCESS);
  ASSERT_EQ(WriteConfigBool("*Custom", "C", TRUE), ERROR_SUCCESS);
  const Raw a = get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "A");
  EXPECT_EQ(a.type, REG_SZ);
  // Five bytes, the four letters and the NUL. The reading rule would accept a bare "T" as well, so
  // only this comparison fixes the written form.
  EXPECT_EQ(a.data, text("TRUE"));
  const Raw b = get(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "B");
  EXPECT_EQ(b.data, text("FALSE"));
  EXPECT_EQ(get(HKEY_CURRENT_USER, userConfig("*Custom"), "C").data, text("TRUE"));
  // The user's switch must not be written to the machine key as well.
  EXPECT_FALSE(get(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "A").found);
}

TEST_F(StoreTest, DriverConfigFallsBackToTheMachineWithTheCallersSize) {
  // With the key present, the fall-back has to come from the missing value and not from a failed
  // open.
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Other", "x"); // the user key exists
  putDword(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "GammaRed", 250);
  DWORD value = 0, type = REG_NONE, size = sizeof value;
  // The user's read fails first. The machine's read must still be offered all 4 bytes, whatever
  // the first attempt did to size.
  ASSERT_EQ(ReadDriverConfig("GammaRed", &type, &value, &size, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 250u);
  EXPECT_EQ(size, 4u);

  // The user's value wins when it is there.
  putDword(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "GammaRed", 120);
  // size is the room offered on the way in and the bytes used on the way out, so it is set anew
  // before each call.
  size = sizeof value;
  ASSERT_EQ(ReadDriverConfig("GammaRed", &type, &value, &size, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(value, 120u);
  // Machine only skips it.
  size = sizeof value;
  ASSERT_EQ(ReadDriverConfig("GammaRed", &type, &value, &size, TRUE), ERROR_SUCCESS);
  EXPECT_EQ(value, 250u);

  // A read that fails everywhere reports a size of 0.
  size = sizeof value;
  EXPECT_NE(ReadDriverConfig("GammaBlue", &type, &value, &size, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  // A user value too long for the buffer falls back to the machine's too.
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Name", "a long user text");
  putText(HKEY_LOCAL_MACHINE, MACHINE_DRIVER_CONFIG_KEY, "Name", "abc");
  // The user's text needs 17 bytes with its NUL and cannot fit in 8, while "abc" needs 4. The
  // failed read may leave the needed length in size, so the second read has to start from 8 again.
  char small[8];
  size = sizeof small;
  ASSERT_EQ(ReadDriverConfig("Name", &type, small, &size, FALSE), ERROR_SUCCESS);
  EXPECT_STREQ(small, "abc");
}

TEST_F(StoreTest, ConfigValuesPreferTheUsersConfiguration) {
  // The two places hold opposite values, so the answer shows which one was read.
  putText(HKEY_LOCAL_MACHINE, machineConfig("Both"), "NoTearing", "TRUE");
  putText(HKEY_CURRENT_USER, userConfig("Both"), "NoTearing", "FALSE");
  putText(HKEY_LOCAL_MACHINE, machineConfig("Both"), "IgnoreTexture", "TRUE");
  EXPECT_FALSE(ReadConfigBool("Both", "NoTearing"));
  EXPECT_TRUE(ReadConfigBool("Both", "IgnoreTexture")); // missing for the user: the machine's
  // The size 5 counts the NUL of "TRUE", and the final TRUE sends the value to the machine's
  // configuration. No user configuration of that name exists, so the read below has to fall back.
  ASSERT_EQ(WriteConfigValue("Shared", "FastBufferSwaps", REG_SZ, "TRUE", 5, TRUE), ERROR_SUCCESS);
  EXPECT_TRUE(get(HKEY_LOCAL_MACHINE, machineConfig("Shared"), "FastBufferSwaps").found);
  EXPECT_TRUE(ReadConfigBool("Shared", "FastBufferSwaps"));
}

TEST_F(StoreTest, ApplyConfigCopiesValuesWithTheirTypesAndRecordsTheName) {
  putText(HKEY_CURRENT_USER, userConfig("Fast"), "NoTearing", "TRUE");
  putDword(HKEY_CURRENT_USER, userConfig("Fast"), "GammaRed", 180);
  const BYTE blob[3] = {1, 2, 3};
  put(HKEY_CURRENT_USER, userConfig("Fast"), "Blob", REG_BINARY, blob, sizeof blob);
  // Kept is not part of the configuration and must survive the apply; NoTearing is in both and
  // must be replaced.
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Kept", "FALSE");
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "NoTearing", "FALSE");

  ASSERT_EQ(ApplyConfig("Fast"), ERROR_SUCCESS);
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "NoTearing").data, text("TRUE"));
  const Raw gamma = get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "GammaRed");
  EXPECT_EQ(gamma.type, REG_DWORD);
  // The DWORD 180 is stored low byte first, so a copy that kept its type and size gives 180, 0, 0,
  // 0.
  EXPECT_EQ(gamma.data, (std::vector<BYTE>{180, 0, 0, 0}));
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Blob").data, std::vector<BYTE>(blob, blob + 3));
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Kept").data, text("FALSE"));
  // Config is written beside the copied values and holds the name of the configuration applied
  // last.
  const Raw config = get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config");
  EXPECT_EQ(config.type, REG_SZ);
  EXPECT_EQ(config.data, text("Fast"));
}

// A value longer than the data buffer is copied whole; a value that cannot
// be read at all (its name too long for the name buffer) stops the apply
// before anything is written, Config included, and is reported.
TEST_F(StoreTest, ApplyConfigCopiesLongValuesWholeAndWritesNothingWhenAValueCannotBeRead) {
  // Values enumerate in the order they were made.
  putText(HKEY_CURRENT_USER, userConfig("Big"), "First", "TRUE");
  const std::vector<BYTE> big(300, 'x');
  put(HKEY_CURRENT_USER, userConfig("Big"), "Huge", REG_BINARY, big.data(), DWORD(big.size()));
  putText(HKEY_CURRENT_USER, userConfig("Big"), "Last", "TRUE");
  ASSERT_EQ(ApplyConfig("Big"), ERROR_SUCCESS);
  EXPECT_TRUE(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "First").found);
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Huge").data, big);
  EXPECT_TRUE(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Last").found);
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Config").data, text("Big"));

  // The unreadable name stands between two good values. NoTearing is met before it, so an apply
  // that wrote while enumerating would already have changed the driver key.
  putText(HKEY_CURRENT_USER, userConfig("Odd"), "NoTearing", "TRUE");
  putText(HKEY_CURRENT_USER, userConfig("Odd"), std::string(300, 'n').c_str(), "TRUE");
  putText(HKEY_CURRENT_USER, userConfig("Odd"), "Count", "7");
  // Taken after the configuration is planted, so any later difference comes from the two failed
  // calls.
  const std::string before = registry_->text();
  EXPECT_NE(ApplyConfig("Odd"), ERROR_SUCCESS);
  BOOL unreadable = FALSE;
  // Here the base can be read and only the configuration laid over it cannot; the base must not be
  // written either.
  EXPECT_NE(ApplyConfigOver("Big", "Odd", &unreadable), ERROR_SUCCESS);
  EXPECT_TRUE(unreadable);
  EXPECT_EQ(registry_->text(), before);

  // A missing configuration is no unreadable one: the base is applied.
  putText(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Last", "FALSE");
  // The flag is still TRUE from the call before, so FALSE shows that the call resets it. The
  // status names the missing configuration even though the base was applied; Last, set to FALSE
  // just above, is TRUE again because Big holds it.
  EXPECT_EQ(ApplyConfigOver("Big", "Nowhere", &unreadable), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(unreadable);
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Last").data, text("TRUE"));
}

TEST_F(StoreTest, ApplyConfigUsesTheUsersCopyThenTheMachinesAndWritesNothingForAnUnknownName) {
  // Each value names the place it was planted in, so the copied text tells which configuration was
  // used.
  putText(HKEY_LOCAL_MACHINE, machineConfig("Both"), "Source", "machine");
  putText(HKEY_CURRENT_USER, userConfig("Both"), "Source", "user");
  putText(HKEY_LOCAL_MACHINE, machineConfig("MachineOnly"), "Source", "machine only");
  ASSERT_EQ(ApplyConfig("Both"), ERROR_SUCCESS);
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Source").data, text("user"));
  reg_setAdministrator(FALSE); // reading the machine's needs no rights
  ASSERT_EQ(ApplyConfig("MachineOnly"), ERROR_SUCCESS);
  EXPECT_EQ(get(HKEY_CURRENT_USER, USER_DRIVER_CONFIG_KEY, "Source").data, text("machine only"));

  const std::string before = registry_->text();
  EXPECT_EQ(ApplyConfig("Nowhere"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry_->text(), before);
}

TEST_F(StoreTest, SaveCustomConfigAsCopiesTheScratchConfiguration) {
  // Without a scratch configuration the save fails before the target key is created, so no empty
  // configuration is left to be listed.
  EXPECT_EQ(SaveCustomConfigAs("Mine", FALSE), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, userConfig("Mine")));
  putText(HKEY_CURRENT_USER, userConfig("*Custom"), "NoTearing", "TRUE");
  putDword(HKEY_CURRENT_USER, userConfig("*Custom"), "Level", 3);
  ASSERT_EQ(SaveCustomConfigAs("Mine", FALSE), ERROR_SUCCESS);
  EXPECT_EQ(get(HKEY_CURRENT_USER, userConfig("Mine"), "NoTearing").data, text("TRUE"));
  EXPECT_EQ(get(HKEY_CURRENT_USER, userConfig("Mine"), "Level").type, REG_DWORD);
  ASSERT_EQ(SaveCustomConfigAs("Everyone", TRUE), ERROR_SUCCESS);
  EXPECT_EQ(get(HKEY_LOCAL_MACHINE, machineConfig("Everyone"), "NoTearing").data, text("TRUE"));
  // A plain user cannot write for all users: nothing appears.
  reg_setAdministrator(FALSE);
  EXPECT_EQ(SaveCustomConfigAs("Denied", TRUE), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, machineConfig("Denied")));
}

TEST_F(StoreTest, EnumConfigNamesListsTheMachinesFirstAndKeepsDuplicates) {
  ConfigName *names = nullptr;
  // A count that is not 0 at the start shows that the call itself sets it for an empty store.
  DWORD count = 99;
  EnumConfigNames(&names, &count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(names, nullptr);

  makeKey(HKEY_LOCAL_MACHINE, machineConfig("*Compatibility Mode"));
  makeKey(HKEY_LOCAL_MACHINE, machineConfig("Shared"));
  makeKey(HKEY_CURRENT_USER, userConfig("*Custom"));
  makeKey(HKEY_CURRENT_USER, userConfig("Shared"));
  EnumConfigNames(&names, &count);
  // Must stop the test on a mismatch: the split below steps two entries into the list.
  ASSERT_EQ(count, 4u);
  // The strings are copied out first, because the array is released on the next line.
  std::vector<std::string> listed(names, names + count);
  FreeConfigNames(names);
  // Each key's names in the registry's order, the machine's key first.
  std::vector<std::string> machine(listed.begin(), listed.begin() + 2), user(listed.begin() + 2, listed.end());
  // Sorting each half leaves the order within a key open but still checks that the machine's two
  // names come before the user's two.
  std::sort(machine.begin(), machine.end());
  std::sort(user.begin(), user.end());
  EXPECT_EQ(machine, (std::vector<std::string>{"*Compatibility Mode", "Shared"}));
  EXPECT_EQ(user, (std::vector<std::string>{"*Custom", "Shared"}));
}

TEST_F(StoreTest, CountSubKeysCountsAndAnswersZeroForABadKey) {
  makeKey(HKEY_CURRENT_USER, userConfig("A"));
  makeKey(HKEY_CURRENT_USER, userConfig("B"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, USER_CONFIGS_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(CountSubKeys(key), 2u);
  RegCloseKey(key);
  // A null handle gives 0, the same answer as a key without subkeys.
  EXPECT_EQ(CountSubKeys(nullptr), 0u);
}

TEST_F(StoreTest, IsAdministratorFollowsTheMachineKeyRights) {
  EXPECT_TRUE(IsAdministrator());
  reg_setAdministrator(FALSE);
  // The second call sees the new rights at once, so the answer must not be remembered from the
  // first.
  EXPECT_FALSE(IsAdministrator());
}

TEST_F(StoreTest, ExistsAndDeleteFollowTheUsersRights) {
  makeKey(HKEY_LOCAL_MACHINE, machineConfig("Both"));
  makeKey(HKEY_CURRENT_USER, userConfig("Both"));
  makeKey(HKEY_LOCAL_MACHINE, machineConfig("MachineOnly"));

  // A plain user sees only the own configurations.
  reg_setAdministrator(FALSE);
  EXPECT_TRUE(ConfigExists("Both"));
  EXPECT_FALSE(ConfigExists("MachineOnly"));
  EXPECT_FALSE(ConfigExists("Nowhere"));
  // The machine's configuration is reported as not found, not as denied, in line with what
  // ConfigExists answers to a plain user.
  EXPECT_EQ(DeleteConfig("MachineOnly"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, machineConfig("MachineOnly")));
  EXPECT_EQ(DeleteConfig("Both"), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, userConfig("Both")));
  // Deleting as a plain user removes the user's copy only; the machine's configuration of the same
  // name stays.
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, machineConfig("Both")));

  // An administrator reaches the machine's.
  reg_setAdministrator(TRUE);
  EXPECT_TRUE(ConfigExists("MachineOnly"));
  EXPECT_EQ(DeleteConfig("MachineOnly"), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, machineConfig("MachineOnly")));
  EXPECT_FALSE(ConfigExists("MachineOnly"));
  EXPECT_NE(DeleteConfig("Nowhere"), ERROR_SUCCESS);
}

TEST_F(StoreTest, PlainUsersCannotWriteTheMachineKeys) {
  reg_setAdministrator(FALSE);
  EXPECT_EQ(WriteDriverConfigBool("AllowGammaPage", TRUE, TRUE), ERROR_ACCESS_DENIED);
  EXPECT_EQ(WriteDriverConfigBool("AllowGammaPage", TRUE, FALSE), ERROR_SUCCESS);
  // Reading the machine alone shows that the refused write stored nothing. The next line finds the
  // TRUE that went to the user's key.
  EXPECT_FALSE(ReadDriverConfigBool("AllowGammaPage", TRUE));
  EXPECT_TRUE(ReadDriverConfigBool("AllowGammaPage", FALSE));
}
