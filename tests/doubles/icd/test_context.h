// The records of one context, zero-filled and wired as the context block
// wires them, for tests that need a current context without creating one
// through the driver.
#pragma once

#include "doubles/icd/context_block.h"
#include "doubles/icd/runtime_double.h"
#include "glob_context.h"
#include "ocm_context.h"
#include "ogl_context.h"

#include <memory>

struct TestContext {
  GlobContextRecord record{};
  GlobContext glob{};
  OcmContext ocm{};
  OglContext ogl{};

  TestContext() {
    wireContextBlock(record, {.ogl = &ogl, .glob = &glob, .ocm = &ocm});
    glob.procTable.count = OCM_RUNTIME_SLOTS;
  }
  void makeCurrent() { runtime_double::setCurrentValue(&record); }
  static std::unique_ptr<TestContext> make() { return std::make_unique<TestContext>(); }
};
