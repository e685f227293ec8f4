// The GL error recorder keeps the first error until it is read.
#include "doubles/icd/test_context.h"
#include "glob_entry_points.h"
#include "ogl_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds sequences of errors to vtOgl_setError and reads pendingError straight from the context
// record, where 0 means that nothing is pending. The recorder finds its context through the
// runtime callbacks, so these are set and a context is made current before any error is recorded.
// Each case uses a fresh context, because a pending error would block the next one.
TEST(IcdErrorRecorder, KeepsTheFirstErrorAndDropsLaterOnes) {
  struct Case {
    std::vector<uint32_t> errors;
    uint32_t pending;
  } cases[] = {
      {{}, 0},
      {{GL_INVALID_ENUM}, GL_INVALID_ENUM},
      {{GL_INVALID_VALUE, GL_INVALID_OPERATION}, GL_INVALID_VALUE},
      {{GL_OUT_OF_MEMORY, GL_INVALID_ENUM, GL_STACK_OVERFLOW}, GL_OUT_OF_MEMORY},
  };
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  for (const Case &c : cases) {
    auto ctx = TestContext::make();
    ctx->makeCurrent();
    for (uint32_t error : c.errors) vtOgl_setError(error);
    EXPECT_EQ(ctx->ogl.pendingError, c.pending);
  }
  runtime_double::setCurrentValue(nullptr);
}

TEST(IcdErrorRecorder, RecordsAgainOnceReadAndOnlyForTheCurrentContext) {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  auto ctx = TestContext::make();
  auto other = TestContext::make();
  ctx->makeCurrent();
  vtOgl_setError(GL_INVALID_ENUM);
  // Without this reset the earlier GL_INVALID_ENUM would stay and the next error would be dropped.
  ctx->ogl.pendingError = 0; // what glGetError does after reading
  vtOgl_setError(GL_STACK_UNDERFLOW);
  EXPECT_EQ(ctx->ogl.pendingError, GLenum(GL_STACK_UNDERFLOW));
  // The second context was never current, so its field must still be clear.
  EXPECT_EQ(other->ogl.pendingError, 0u);

  runtime_double::setCurrentValue(nullptr);
  vtOgl_setError(GL_INVALID_VALUE); // no context: nothing to record into
  EXPECT_EQ(ctx->ogl.pendingError, GLenum(GL_STACK_UNDERFLOW));
}

} // namespace
