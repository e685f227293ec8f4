// Leak-checker options of the sanitizer build of this program alone. The
// checker's scan of dynamically allocated thread blocks (see
// support/sanitizer_options.cpp) still faults here after every test has
// passed, depending on which modules the test loaded: thread blocks are left
// out of the scan, and the one allocation only they hold, the C library's
// own record of a loaded module's dependencies, is not ours to free. The
// program exports its symbols so that the shared sanitizer runtime finds
// these hooks.
#define LSAN_HOOK extern "C" __attribute__((visibility("default"), used))
LSAN_HOOK const char *__lsan_default_options() { return "use_tls=0"; }
LSAN_HOOK const char *__lsan_default_suppressions() { return "leak:_dl_map_object_deps\n"; }
