/*
 * Finds and edits keys and values in the tree, and converts a value's data between its stored form
 * and the bytes callers exchange. Text is held as UTF-8 strings without their NULs: setText
 * removes them on the way in and textData puts them back on the way out, while other types pass
 * through as raw bytes. A value's type must be set before its data, because the type decides
 * whether strings or bytes is filled.
 */
#include "store.h"

#include "utf.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace reg_detail {

bool equalNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts matter for UTF-8 bytes from 0x80 up, which may be negative as char and are then not
  // valid arguments to tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool isTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A linear search, so the first match wins. The result points into the vector and goes stale when
// an item is added to it.
template <typename T, typename Items> static T *findNamed(Items &items, std::string_view name) {
  for (auto &item : items)
    if (equalNoCase(item.name, name))
      return &item;
  return nullptr;
}

Key *Key::child(std::string_view n) { return findNamed<Key>(children, n); }
const Key *Key::child(std::string_view n) const { return findNamed<const Key>(children, n); }
Value *Key::value(std::string_view n) { return findNamed<Value>(values, n); }
const Value *Key::value(std::string_view n) const { return findNamed<const Value>(values, n); }

Key &Key::makeChild(std::string_view n) {
  if (Key *existing = child(n))
    return *existing;
  // Growing the vector may move the siblings, so pointers and references to children taken earlier
  // must not be used after this.
  children.push_back(Key{std::string(n), {}, {}});
  return children.back();
}

void Key::setValue(Value v) {
  if (Value *existing = value(v.name)) {
    // The move below replaces the whole value, name included, so the old spelling is copied first:
    // setting "PATH" over "Path" keeps "Path".
    v.name = existing->name;
    *existing = std::move(v);
  } else {
    values.push_back(std::move(v));
  }
}

const char *rootName(Root root) { return root == Root::Machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

bool rootFromName(std::string_view name, Root *root) {
  for (Root r : kRoots)
    if (equalNoCase(name, rootName(r))) {
      *root = r;
      return true;
    }
  return false;
}

namespace {

// Strings of unit type C: each followed by a NUL; a list ends in one more NUL.
template <typename C, typename Convert> std::vector<BYTE> textData(const Value &v, Convert convert) {
  std::basic_string<C> units;
  for (const std::string &s : v.strings) {
    units += convert(s);
    units += C(0);
  }
  // The list "a", "b" becomes a, NUL, b, NUL, NUL. A text value without strings still gets one
  // NUL, so the result is never empty.
  if (v.type == REG_MULTI_SZ || v.strings.empty())
    units += C(0);
  std::vector<BYTE> out(units.size() * sizeof(C));
  std::memcpy(out.data(), units.data(), out.size());
  return out;
}

// Splits units at NULs: the first string for the single-string types, the
// strings up to the first empty one for a list.
template <typename C, typename Convert> void setText(Value &v, std::basic_string_view<C> units, Convert convert) {
  // Both fields are cleared so that a value whose type has changed keeps nothing of its old data.
  v.strings.clear();
  v.bytes.clear();
  size_t pos = 0;
  do {
    // Without a NUL, find returns npos and the minimum makes the piece run to the end, so
    // unterminated text is accepted.
    size_t end = std::min(units.find(C(0), pos), units.size());
    std::basic_string_view<C> piece = units.substr(pos, end - pos);
    // Empty input still stores one empty string here, whereas a list stores none.
    if (v.type != REG_MULTI_SZ) {
      v.strings.push_back(convert(piece));
      return;
    }
    if (piece.empty())
      return;
    v.strings.push_back(convert(piece));
    // For a, NUL, b, NUL, NUL the pieces start at 0, 2 and 4; the one at 4 is empty and ends the
    // list.
    pos = end + 1;
  } while (pos < units.size());
}

} // namespace

std::vector<BYTE> narrowData(const Value &v) {
  if (!isTextType(v.type))
    return v.bytes;
  return textData<char>(v, [](const std::string &s) { return s; });
}

std::vector<BYTE> wideData(const Value &v) {
  if (!isTextType(v.type))
    return v.bytes;
  return textData<char16_t>(v, [](const std::string &s) { return utf8ToUtf16(s); });
}

void setNarrowData(Value &v, const BYTE *data, size_t size) {
  if (!isTextType(v.type)) {
    v.strings.clear();
    v.bytes.assign(data, data + size);
    return;
  }
  std::string_view units(reinterpret_cast<const char *>(data), size);
  setText<char>(v, units, [](std::string_view s) { return std::string(s); });
}

void setWideData(Value &v, const BYTE *data, size_t size) {
  if (!isTextType(v.type)) {
    v.strings.clear();
    v.bytes.assign(data, data + size);
    return;
  }
  std::u16string units(size / 2, u'\0'); // a trailing odd byte is dropped
  // With fewer than two bytes there is no whole unit, and data is not read.
  if (!units.empty())
    std::memcpy(units.data(), data, units.size() * 2);
  setText<char16_t>(v, std::u16string_view(units), [](std::u16string_view s) { return utf16ToUtf8(s); });
}

} // namespace reg_detail
