// The registry in memory: two roots, each a tree of keys holding typed
// values. Names keep the case they were written in and compare without it.
#pragma once

#include "registry/registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace reg_detail {

struct Value {
  std::string name; // "" is the default value
  DWORD type = REG_NONE;
  std::vector<std::string> strings; // text types: one string (REG_SZ, REG_EXPAND_SZ) or the list
  std::vector<BYTE> bytes;          // every other type
};

struct Key {
  std::string name;
  std::vector<Key> children; // in the order they were made
  std::vector<Value> values;

  Key *child(std::string_view childName);
  const Key *child(std::string_view childName) const;
  Value *value(std::string_view valueName);
  const Value *value(std::string_view valueName) const;
  // The child, made when it is missing.
  Key &makeChild(std::string_view childName);
  // Replaces the value of that name (keeping the name's first spelling) or adds it.
  void setValue(Value v);
};

enum class Root { Machine, User };
inline constexpr Root kRoots[] = {Root::Machine, Root::User};
const char *rootName(Root root);
bool rootFromName(std::string_view name, Root *root);

struct Store {
  Key machine{"HKEY_LOCAL_MACHINE", {}, {}};
  Key user{"HKEY_CURRENT_USER", {}, {}};
  Key &root(Root r) { return r == Root::Machine ? machine : user; }
  const Key &root(Root r) const { return r == Root::Machine ? machine : user; }
};

bool equalNoCase(std::string_view a, std::string_view b);
bool isTextType(DWORD type);

// A value's data as the narrow (UTF-8) or the wide (UTF-16LE) calls see it.
std::vector<BYTE> narrowData(const Value &v);
std::vector<BYTE> wideData(const Value &v);
// Fills v's data from what a narrow or a wide call was given.
void setNarrowData(Value &v, const BYTE *data, size_t size);
void setWideData(Value &v, const BYTE *data, size_t size);

} // namespace reg_detail
