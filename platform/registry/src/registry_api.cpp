// The registry calls over the store: handles, rights, and a save of the
// whole file after every change. A key handle belongs to the simulated
// process that opened it: another process's handle value names nothing,
// a process's end closes every key it held, and a thread of an ended
// process instance is refused every call (win32_callerProcessEnded).
#include "file_io.h"
#include "regedit_text.h"
#include "store.h"
#include "utf.h"
#include "win32/win32_process_end.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#ifndef LARK_DEFAULT_REGISTRY_FILE
#error "the build names the default registry file"
#endif

using namespace reg_detail;

namespace {

// Rights that change something; a plain user holds none of them on machine keys.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020u /* create link */ |
                                0x00010000u /* delete */ | 0x00040000u /* write DAC */ | 0x00080000u /* write owner */;

// What a handle stands for. It holds a path and not a pointer into the store, because load and
// commit replace the store; each call looks the path up again, and a path that no longer leads
// anywhere gives ERROR_KEY_DELETED.
struct OpenKey {
  Root root = Root::Machine;
  std::vector<std::string> path;
  REGSAM access = 0;
  DWORD process = 0; // the simulated process that opened it
};

// The state shared by all calls, guarded by lock. The mutex is not recursive: openKey, queryValue
// and setValue take it themselves and must be called without it, while the helpers that receive a
// Registry expect it held.
struct Registry {
  std::mutex lock;
  bool loaded = false;
  bool fileSet = false;
  std::string explicitFile;
  std::string file; // the file in use
  Store store;
  bool administrator = true;
  uintptr_t nextHandle = 0x1000;
  std::unordered_map<uintptr_t, OpenKey> handles;
};

Registry &registry() {
  // The first call builds the object, once even when threads race for it, and no destructor runs
  // at exit that a late call could trip over.
  static Registry *r = new Registry; // used until process exit
  return *r;
}

// An explicit path wins over the environment, and an environment variable that is set but empty
// counts as unset. The choice is made at each load, so a changed variable has no effect until the
// next one.
std::string chosenFile(const Registry &r) {
  if (r.fileSet)
    return r.explicitFile;
  const char *env = std::getenv("LARK_REGISTRY_FILE");
  return env && *env ? env : LARK_DEFAULT_REGISTRY_FILE;
}

// Lock held. Replaces the store with the file's content.
bool load(Registry &r) {
  r.file = chosenFile(r);
  r.store = Store{};
  // Set before the read, so a file that cannot be read leaves an empty store and is not tried
  // again by later calls, until reg_reload or reg_setFile.
  r.loaded = true;
  std::string text;
  ReadResult result = readWholeFile(r.file, text);
  if (result == ReadResult::Failed)
    return false;
  // A missing file arrives here with empty text and loads as an empty store. Lines that cannot be
  // parsed are sent to the debug output and do not fail the load.
  std::string problems;
  parseRegedit(text, r.store, problems);
  if (!problems.empty())
    OutputDebugStringA((r.file + ":\n" + problems).c_str());
  return true;
}

// Lock held. Saves next as the new store; on failure nothing changes.
LSTATUS commit(Registry &r, Store next) {
  // The file goes first and memory second, so the two agree after a failed save. Callers follow
  // one pattern: copy r.store, change the copy, pass it here.
  if (!replaceFile(r.file, formatRegedit(next)))
    return ERROR_REGISTRY_IO_FAILED;
  r.store = std::move(next);
  return ERROR_SUCCESS;
}

bool hasLineBreak(std::string_view name) { return name.find_first_of("\r\n") != std::string_view::npos; }

// Empty components are dropped, so "\a\\b\" gives a and b. Null or nothing but backslashes gives
// an empty list, which openKey takes as the key itself and RegDeleteKeyA refuses.
std::vector<std::string> splitPath(const char *subKey) {
  std::vector<std::string> parts;
  if (!subKey)
    return parts;
  std::string_view rest = subKey;
  while (!rest.empty()) {
    size_t slash = rest.find('\\');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty())
      parts.emplace_back(part);
    if (slash == std::string_view::npos)
      break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

// Lock held. The caller's own open key of that handle value, or the end. A
// thread of an ended process instance owns none, not even the keys of the
// process served its id since.
std::unordered_map<uintptr_t, OpenKey>::iterator ownHandle(Registry &r, HKEY key) {
  auto it = r.handles.find(reinterpret_cast<uintptr_t>(key));
  return it != r.handles.end() && it->second.process == GetCurrentProcessId() && !win32_callerProcessEnded()
             ? it
             : r.handles.end();
}

// Lock held; loads the store on first use. Fills what key stands for.
bool resolve(Registry &r, HKEY key, OpenKey &out) {
  // A thread of an ended process instance would open keys no end closes.
  if (win32_callerProcessEnded())
    return false;
  if (!r.loaded)
    load(r);
  // The roots have no entry in the handle table, so they are tested before the lookup. process
  // stays 0 here; addHandle fills it in if a key below the root is opened.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    out = {key == HKEY_LOCAL_MACHINE ? Root::Machine : Root::User, {}, KEY_ALL_ACCESS};
    return true;
  }
  auto it = ownHandle(r, key);
  if (it == r.handles.end())
    return false;
  // A copy, so callers can extend the path without changing the handle it came from.
  out = it->second;
  return true;
}

// Walks down from the root; an empty path gives the root itself, and the first missing component
// gives null. The pointer is good only while the lock is held and until the store it points into
// is replaced.
template <typename S> auto *findKey(S &store, Root root, const std::vector<std::string> &path) {
  auto *key = &store.root(root);
  for (const std::string &part : path) {
    key = key->child(part);
    if (!key)
      return key;
  }
  return key;
}

// The machine keys are read-only to a plain user.
bool mayWrite(const Registry &r, const OpenKey &k) { return r.administrator || k.root != Root::Machine; }

HKEY addHandle(Registry &r, OpenKey k) {
  k.process = GetCurrentProcessId();
  uintptr_t value = r.nextHandle;
  // Values count up from 0x1000 (0x1000, 0x1004, 0x1008) and are not reused on close, so a stale
  // handle does not come to name another key. Being multiples of 4, they cannot equal the two root
  // constants, which end in 1 and 2.
  r.nextHandle += 4;
  r.handles.emplace(value, std::move(k));
  return reinterpret_cast<HKEY>(value);
}

// The key a handle names, for a call that needs the right `right`.
struct Target {
  LSTATUS status = ERROR_SUCCESS;
  OpenKey open;
};

// Checks the handle first, then the rights, then that the key still exists. After ERROR_SUCCESS a
// findKey on the same path cannot give null while the lock is held, which is why callers use its
// result unchecked. With writes set, the administrator flag is read now and not as it was at open
// time, so a machine key opened for writing stops accepting changes once the flag is cleared.
Target target(Registry &r, HKEY key, REGSAM right, bool writes) {
  Target t;
  if (!resolve(r, key, t.open))
    t.status = ERROR_INVALID_HANDLE;
  else if ((t.open.access & right) != right || (writes && !mayWrite(r, t.open)))
    t.status = ERROR_ACCESS_DENIED;
  else if (!findKey(r.store, t.open.root, t.open.path))
    t.status = ERROR_KEY_DELETED;
  return t;
}

// Copies bytes out with the usual size protocol: a null buffer asks for the
// size, a short one gets ERROR_MORE_DATA and the size needed.
LSTATUS copyData(const std::vector<BYTE> &bytes, BYTE *data, DWORD *dataSize) {
  // With both pointers null the caller only asks whether the value exists. For 6 bytes and a
  // buffer of 4, nothing is copied, *dataSize becomes 6 and the result is ERROR_MORE_DATA.
  if (data && !dataSize)
    return ERROR_INVALID_PARAMETER;
  if (!dataSize)
    return ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data && *dataSize < needed) {
    *dataSize = needed;
    return ERROR_MORE_DATA;
  }
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (data && needed)
    std::memcpy(data, bytes.data(), needed);
  *dataSize = needed;
  return ERROR_SUCCESS;
}

// A name into a buffer of *size characters (terminator included); on
// success *size is the length without it.
LSTATUS copyName(const std::string &name, char *out, DWORD *size) {
  if (!out || !size)
    return ERROR_INVALID_PARAMETER;
  // A name of 3 characters needs a *size of at least 4. Unlike copyData, a short buffer leaves
  // *size as it was, so the caller does not learn the length needed.
  if (*size <= name.size())
    return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LSTATUS openKey(HKEY key, const char *subKey, REGSAM access, HKEY *result) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!resolve(r, key, k))
    return ERROR_INVALID_HANDLE;
  // Tested before the subkey is added, to tell a deleted base key from a subkey that was never
  // there.
  if (!findKey(r.store, k.root, k.path))
    return ERROR_KEY_DELETED;
  for (std::string &part : splitPath(subKey))
    k.path.push_back(std::move(part));
  if (!findKey(r.store, k.root, k.path))
    return ERROR_FILE_NOT_FOUND;
  // The new handle gets the rights asked for; those of the handle it was opened from do not limit
  // them.
  k.access = access;
  // One write bit is enough to refuse a plain user on a machine key: KEY_WRITE (0x20006) shares
  // 0x2 and 0x4 with kWriteRights, KEY_READ (0x20019) shares nothing.
  if ((access & kWriteRights) && !mayWrite(r, k))
    return ERROR_ACCESS_DENIED;
  *result = addHandle(r, std::move(k));
  return ERROR_SUCCESS;
}

// Shared by the narrow and wide queries; wide picks the encoding of text data, and with it the
// size reported. A null name means the unnamed value, written as @ in the file.
LSTATUS queryValue(HKEY key, const char *valueName, DWORD *type, BYTE *data, DWORD *dataSize, bool wide) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Target t = target(r, key, KEY_QUERY_VALUE, false);
  if (t.status != ERROR_SUCCESS)
    return t.status;
  const Value *v = findKey(r.store, t.open.root, t.open.path)->value(valueName ? valueName : "");
  if (!v)
    return ERROR_FILE_NOT_FOUND;
  // Also tested in copyData, but here it comes before *type is written.
  if (data && !dataSize)
    return ERROR_INVALID_PARAMETER;
  // Written before the copy, so the caller has the type even when the result is ERROR_MORE_DATA.
  if (type)
    *type = v->type;
  return copyData(wide ? wideData(*v) : narrowData(*v), data, dataSize);
}

LSTATUS setValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD dataSize, bool wide) {
  // Null data is allowed when the size is 0.
  if (!data && dataSize)
    return ERROR_INVALID_PARAMETER;
  std::string name = valueName ? valueName : "";
  // A line break in the name would split the value's line in the file.
  if (hasLineBreak(name))
    return ERROR_INVALID_PARAMETER;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Target t = target(r, key, KEY_SET_VALUE, true);
  if (t.status != ERROR_SUCCESS)
    return t.status;
  Value v;
  v.name = name;
  v.type = type;
  if (wide)
    setWideData(v, data, dataSize);
  else
    setNarrowData(v, data, dataSize);
  // The key is looked up again in the copy, since a pointer into r.store would change the live
  // store before the save has succeeded.
  Store next = r.store;
  findKey(next, t.open.root, t.open.path)->setValue(std::move(v));
  return commit(r, std::move(next));
}

// Null becomes an empty name, which queryValue and setValue treat the same way as null.
std::string narrowName(const WCHAR *name) { return name ? utf16ToUtf8(name) : std::string(); }

} // namespace

WIN32_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY *result) {
  return openKey(key, subKey, access, result);
}

WIN32_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void *, HKEY *result,
                                  DWORD *disposition) {
  if (!result || !subKey)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts = splitPath(subKey);
  for (const std::string &part : parts)
    if (hasLineBreak(part))
      return ERROR_INVALID_PARAMETER;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!resolve(r, key, k))
    return ERROR_INVALID_HANDLE;
  if (!findKey(r.store, k.root, k.path))
    return ERROR_KEY_DELETED;
  // Kept aside because k is about to turn from the parent into the key to open, with its own
  // rights.
  REGSAM parentAccess = k.access;
  size_t parentDepth = k.path.size();
  for (std::string &part : parts)
    k.path.push_back(std::move(part));
  k.access = access;
  // Applies to existing keys too, and runs before anything is created, so a refused call leaves no
  // new key behind.
  if ((access & kWriteRights) && !mayWrite(r, k))
    return ERROR_ACCESS_DENIED;
  DWORD made = REG_OPENED_EXISTING_KEY;
  if (!findKey(r.store, k.root, k.path)) {
    // Creating needs the parent's KEY_CREATE_SUB_KEY; opening an existing key does not. mayWrite
    // is asked again because a request for read rights alone passes the check above.
    if (!mayWrite(r, k) || !(parentAccess & KEY_CREATE_SUB_KEY))
      return ERROR_ACCESS_DENIED;
    Store next = r.store;
    Key *at = findKey(next, k.root, std::vector<std::string>(k.path.begin(), k.path.begin() + parentDepth));
    // Makes the missing levels in between as well. From a handle on "a" with subkey "b\c",
    // parentDepth is 1, and b and c are both made and saved in a single commit.
    for (size_t i = parentDepth; i < k.path.size(); ++i)
      at = &at->makeChild(k.path[i]);
    // If the save fails, *result stays null and no handle is added.
    if (LSTATUS status = commit(r, std::move(next)); status != ERROR_SUCCESS)
      return status;
    made = REG_CREATED_NEW_KEY;
  }
  if (disposition)
    *disposition = made;
  *result = addHandle(r, std::move(k));
  return ERROR_SUCCESS;
}

WIN32_API LSTATUS RegCloseKey(HKEY key) {
  // The roots are not in the handle table, so there is nothing to erase.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER)
    return ERROR_SUCCESS;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = ownHandle(r, key);
  if (it == r.handles.end())
    return ERROR_INVALID_HANDLE;
  r.handles.erase(it);
  return ERROR_SUCCESS;
}

WIN32_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD *, DWORD *type, BYTE *data, DWORD *dataSize) {
  return queryValue(key, valueName, type, data, dataSize, false);
}

WIN32_API LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD dataSize) {
  return setValue(key, valueName, type, data, dataSize, false);
}

WIN32_API LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Target t = target(r, key, KEY_SET_VALUE, true);
  if (t.status != ERROR_SUCCESS)
    return t.status;
  Store next = r.store;
  // Refers into next, so it must not be used once next has been moved into commit.
  std::vector<Value> &values = findKey(next, t.open.root, t.open.path)->values;
  std::string_view name = valueName ? valueName : "";
  size_t before = values.size();
  std::erase_if(values, [&](const Value &v) { return equalNoCase(v.name, name); });
  // Nothing matched, so the copy is dropped and the file is not rewritten.
  if (values.size() == before)
    return ERROR_FILE_NOT_FOUND;
  return commit(r, std::move(next));
}

WIN32_API LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  std::vector<std::string> parts = splitPath(subKey);
  // Without a subkey the handle's own key would be the target; refusing that also keeps the roots
  // from being deleted.
  if (parts.empty())
    return ERROR_INVALID_PARAMETER;
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!resolve(r, key, k))
    return ERROR_INVALID_HANDLE;
  // The rights the handle was opened with are not looked at here, only whether the caller may
  // write under this root.
  if (!mayWrite(r, k))
    return ERROR_ACCESS_DENIED;
  if (!findKey(r.store, k.root, k.path))
    return ERROR_KEY_DELETED;
  for (std::string &part : parts)
    k.path.push_back(std::move(part));
  const Key *victim = findKey(r.store, k.root, k.path);
  if (!victim)
    return ERROR_FILE_NOT_FOUND;
  // Erasing the entry would take the whole subtree with it.
  if (!victim->children.empty())
    return ERROR_ACCESS_DENIED;
  Store next = r.store;
  // Once the last name is taken off, the path leads to the parent, which must exist because the
  // victim was found below it. Handles still open on the deleted key stay in the table and get
  // ERROR_KEY_DELETED from then on.
  std::string last = k.path.back();
  k.path.pop_back();
  std::erase_if(findKey(next, k.root, k.path)->children, [&](const Key &c) { return equalNoCase(c.name, last); });
  return commit(r, std::move(next));
}

WIN32_API LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD *nameSize, DWORD *, LPSTR cls, DWORD *clsSize,
                                void *lastWrite) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Target t = target(r, key, KEY_ENUMERATE_SUB_KEYS, false);
  if (t.status != ERROR_SUCCESS)
    return t.status;
  const Key *k = findKey(r.store, t.open.root, t.open.path);
  // index is a position in the current list, so a deletion shifts the entries behind it: after
  // deleting the key at 0, the next one is at 0 again and not at 1.
  if (index >= k->children.size())
    return ERROR_NO_MORE_ITEMS;
  if (LSTATUS status = copyName(k->children[index].name, name, nameSize); status != ERROR_SUCCESS)
    return status;
  // No class names are reported: the text comes back empty and its length 0.
  if (cls && clsSize && *clsSize > 0)
    cls[0] = '\0';
  if (clsSize)
    *clsSize = 0;
  if (lastWrite)
    std::memset(lastWrite, 0, 8); // a FILETIME: no times are kept
  return ERROR_SUCCESS;
}

WIN32_API LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD *nameSize, DWORD *, DWORD *type, BYTE *data,
                                DWORD *dataSize) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  Target t = target(r, key, KEY_QUERY_VALUE, false);
  if (t.status != ERROR_SUCCESS)
    return t.status;
  const Key *k = findKey(r.store, t.open.root, t.open.path);
  if (index >= k->values.size())
    return ERROR_NO_MORE_ITEMS;
  const Value &v = k->values[index];
  // The name is copied first. If it does not fit, type and data are left alone; if only the data
  // does not fit, name and type have been written already when ERROR_MORE_DATA comes back.
  if (LSTATUS status = copyName(v.name, name, nameSize); status != ERROR_SUCCESS)
    return status;
  if (type)
    *type = v.type;
  return copyData(narrowData(v), data, dataSize);
}

WIN32_API LSTATUS RegOpenKeyExW(HKEY key, const WCHAR *subKey, DWORD, REGSAM access, HKEY *result) {
  std::string narrow = narrowName(subKey);
  return openKey(key, subKey ? narrow.c_str() : nullptr, access, result);
}

WIN32_API LSTATUS RegQueryValueExW(HKEY key, const WCHAR *valueName, DWORD *, DWORD *type, BYTE *data,
                                   DWORD *dataSize) {
  return queryValue(key, narrowName(valueName).c_str(), type, data, dataSize, true);
}

WIN32_API LSTATUS RegSetValueExW(HKEY key, const WCHAR *valueName, DWORD, DWORD type, const BYTE *data,
                                 DWORD dataSize) {
  return setValue(key, narrowName(valueName).c_str(), type, data, dataSize, true);
}

WIN32_API BOOL reg_setFile(const char *path) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The new choice stays in force even when the load fails, with an empty store in that case. Open
  // handles are kept, and their paths are then looked up in the new file's content.
  r.fileSet = path != nullptr;
  r.explicitFile = path ? path : "";
  return load(r) ? TRUE : FALSE;
}

// Valid until the store's file changes.
WIN32_API const char *reg_file(void) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The name is settled only by a load, so one is made here if no call has done it yet.
  if (!r.loaded)
    load(r);
  return r.file.c_str();
}

WIN32_API const char *reg_defaultFile(void) { return LARK_DEFAULT_REGISTRY_FILE; }

WIN32_API BOOL reg_reload(void) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return load(r) ? TRUE : FALSE;
}

WIN32_API void reg_setAdministrator(BOOL administrator) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // One flag for all simulated processes; target reads it at each write, so it also governs
  // handles that are already open.
  r.administrator = administrator != FALSE;
}

WIN32_API int reg_openKeyCount(void) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Root handles are not counted, as they never enter the table.
  return static_cast<int>(r.handles.size());
}

WIN32_API int reg_closeProcessKeys(DWORD pid) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Matches on pid directly and not through ownHandle, which would find only the calling process's
  // keys. Just the handles go; the stored keys and values remain, and a process with none open
  // gives 0.
  return static_cast<int>(std::erase_if(r.handles, [pid](const auto &entry) { return entry.second.process == pid; }));
}
