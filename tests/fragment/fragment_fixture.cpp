/*
 * Gives each test a current GL context and records what the entry points send out of it. Binding a
 * format initialises the allocator and the GL state, points the device slots at the notification
 * recorder and puts the recorders here into the dispatch table. Those recorders append to a shared
 * log, reading the call depth from the bound context. The taking methods return what has gathered
 * and clear it, so each check sees only what came after the last one. Teardown releases the state
 * while its context is still current.
 */
#include "fragment/fragment_fixture.h"

#include "alloc_tracker.h"
#include "glob_entry_points.h"
#include "ogl/ogl_state.h"

#include <ostream>

namespace fragment_test {
namespace {

std::vector<DispatchCall> dispatchLog;
// Null while no context is bound, so that log never reads a destroyed one.
OglContext *recordingState = nullptr;

// Arguments are kept as double, which holds 32-bit integers exactly, so enums, counts and
// coordinates share one type.
void log(const char *name, std::vector<double> args) {
  dispatchLog.push_back({name, std::move(args), recordingState ? recordingState->callDepth : 0u});
}

void beginRecorder(GLenum mode) { log("glBegin", {double(mode)}); }
void endRecorder(void) { log("glEnd", {}); }
void vertex2dRecorder(GLdouble x, GLdouble y) { log("glVertex2d", {x, y}); }
void vertex2fRecorder(GLfloat x, GLfloat y) { log("glVertex2f", {x, y}); }
void vertex2iRecorder(GLint x, GLint y) { log("glVertex2i", {double(x), double(y)}); }
void vertex2sRecorder(GLshort x, GLshort y) { log("glVertex2s", {double(x), double(y)}); }
void arrayVerticesRecorder(GLenum mode, GLint first, GLsizei count) {
  log("arrayVertices", {double(mode), double(first), double(count)});
}
// The index pointer is left out of the record, so expectations list three arguments.
void arrayIndexedRecorder(GLenum mode, GLsizei count, GLenum type, const void *) {
  log("arrayIndexedVertices", {double(mode), double(count), double(type)});
}

// The cast drops the signature, so fn must match what the slot's callers expect; the compiler
// cannot check it.
template <typename Fn> void put(OcmProcTable &table, int slot, Fn fn) { table.slot[slot] = reinterpret_cast<OcmProc>(fn); }

} // namespace

// Fields not set here stay zero. The setter tests rely on 4 stencil bits and 8 index bits for
// their masks 0xF and 0xFF.
SumPixelFormat defaultFormat() {
  SumPixelFormat format{};
  format.rgba = 1;
  format.doubleBuffer = 1;
  format.colorBits = 8;
  format.redBits = format.greenBits = format.blueBits = format.alphaBits = 8;
  format.depthBits = 24;
  format.stencilBits = 4;
  format.accumRedBits = format.accumGreenBits = format.accumBlueBits = format.accumAlphaBits = 16;
  return format;
}

void PrintTo(const DispatchCall &c, std::ostream *out) {
  *out << c.name << "(";
  for (size_t i = 0; i < c.args.size(); ++i) *out << (i ? ", " : "") << c.args[i];
  *out << ") at depth " << c.callDepth;
}

DispatchCall call(std::string name, std::vector<double> args, uint32_t callDepth) {
  return {std::move(name), std::move(args), callDepth};
}

void FragmentTest::SetUp() {
  DrvSetCallbackProcs(3, runtime_double::callbacks());
  bind(defaultFormat());
}

void FragmentTest::bind(const SumPixelFormat &format) {
  // Replacing ctx destroys the old context, which ogl points into, so the old state has to go
  // first.
  if (bound) TearDown();
  ctx = TestContext::make();
  ogl = &ctx->ogl;
  ocm = &ctx->ocm;
  ctx->makeCurrent();
  ASSERT_EQ(vtGlob_initAllocator(), 0);
  ASSERT_EQ(vtOgl_initState(ogl, ocm, &format), 0);
  dsm = DsmPublicContext{};
  notification_recorder::fillDeviceSlots(&dsm);
  // This also clears the flag from setInsideBegin, so a new bind starts outside glBegin.
  di = DiPublicContext{};
  pcm = PcmContext{};
  wireContextBlock(ctx->record, {.pcm = &pcm, .di = &di, .dsm = &dsm});
  OcmProcTable &table = ctx->glob.procTable;
  put(table, OCM_SLOT_glBegin, &beginRecorder);
  put(table, OCM_SLOT_glEnd, &endRecorder);
  put(table, OCM_SLOT_glVertex2d, &vertex2dRecorder);
  put(table, OCM_SLOT_glVertex2f, &vertex2fRecorder);
  put(table, OCM_SLOT_glVertex2i, &vertex2iRecorder);
  put(table, OCM_SLOT_glVertex2s, &vertex2sRecorder);
  put(table, OCM_SLOT_arrayVertices, &arrayVerticesRecorder);
  put(table, OCM_SLOT_arrayIndexedVertices, &arrayIndexedRecorder);
  recordingState = ogl;
  ctx->makeCurrent();
  // Cleared last, so nothing recorded during set-up reaches the test.
  notification_recorder::clear();
  buffer_alloc_double::reset();
  dispatchLog.clear();
  // An ASSERT above returns early; with this still false, TearDown leaves the half-built state
  // alone.
  bound = true;
}

void FragmentTest::TearDown() {
  if (!bound) return;
  ctx->makeCurrent();
  vtOgl_destroyState(ogl, nullptr, nullptr);
  vtGlob_freeClass(ALLOC_CLASS_ALL);
  runtime_double::setCurrentValue(nullptr);
  recordingState = nullptr;
  bound = false;
}

std::vector<Notification> FragmentTest::taken() {
  std::vector<Notification> log = notification_recorder::log();
  notification_recorder::clear();
  return log;
}

std::vector<DispatchCall> FragmentTest::dispatched() {
  std::vector<DispatchCall> log = dispatchLog;
  dispatchLog.clear();
  return log;
}

uint32_t FragmentTest::takeError() {
  const uint32_t error = ogl->pendingError;
  ogl->pendingError = 0;
  return error;
}

// Compares raw bytes, pointers and padding included, so take both snapshots within one bind.
std::vector<unsigned char> FragmentTest::snapshot() const {
  const auto *bytes = reinterpret_cast<const unsigned char *>(ogl);
  return {bytes, bytes + sizeof *ogl};
}

// Overwrites the whole flags word, not just the one bit.
void FragmentTest::setInsideBegin(bool inside) { di.flags = inside ? DI_FLAG_INSIDE_BEGIN : 0; }

} // namespace fragment_test
