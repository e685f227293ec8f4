// larkgl.so loaded once per test process with dlopen, and its symbols.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

inline void *larkgl() {
  static void *handle = dlopen(LARKGL_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// A symbol of larkgl.so, or null when it does not export it.
template <typename T = void> T *larkglSymbol(const std::string &name) {
  void *library = larkgl();
  return library ? reinterpret_cast<T *>(dlsym(library, name.c_str())) : nullptr;
}

template <typename Fn> Fn larkglFunction(const std::string &name) {
  return reinterpret_cast<Fn>(larkglSymbol(name));
}
