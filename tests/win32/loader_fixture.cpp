// A library for the loader tests: a function, a variable and some state.
#include "lark_export.h"

extern "C" {
LARK_EXPORT int fixture_counter = 0;

LARK_EXPORT int fixture_add(int a, int b) { return a + b; }

LARK_EXPORT int fixture_bump(void) { return ++fixture_counter; }
}
