// The sanitizer runtime, a shared library, looks its option hook up by name
// in the global scope, as dlsym does here: a hook the program defines but
// does not export is silently passed over for the runtime's own empty one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

extern "C" const char *__asan_default_options();

namespace {

TEST(SanitizerOptions, TheRuntimeFindsTheProgramsOwnHook) {
  auto found = reinterpret_cast<const char *(*)()>(dlsym(RTLD_DEFAULT, "__asan_default_options"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &__asan_default_options) << "the runtime's default, not the program's";
  EXPECT_NE(std::string(found()).find("intercept_tls_get_addr=0"), std::string::npos) << found();
}

} // namespace
