// Options of the address sanitizer for every test program of the sanitizer
// build. The device module is loaded at run time and keeps a thread-local
// pixel environment; this compiler's sanitizer runtime mistakes where such a
// dynamically allocated thread block lies under the C library we build on,
// and the leak checker then faults scanning a range that is not memory. Not
// following the thread-block look-ups keeps the leak check working; the
// thread blocks hold no allocation of their own.
//
// The runtime is a shared library and finds this hook only in the program's
// dynamic symbol table: the project hides its symbols by default, so the
// hook asks to be visible (and kept) itself.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
  return "intercept_tls_get_addr=0";
}
