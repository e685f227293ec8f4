// The render thread: the only thread that calls OpenGL for a device. The
// host thread writes a command's parameters, then the command word, then
// signals requestEvent and waits for doneEvent; the two auto-reset events
// are the only synchronisation between the threads.
#include "varn_device.h"

#include "oglrt/oglrt.h"

DWORD VarnDevice::postCommand(VarnRenderCommand next) {
  command = next;
  SetEvent(requestEvent);
  return WaitForSingleObject(doneEvent, INFINITE);
}

void VarnDevice::flushPending() {
  if (batch.numPrimitives != 0)
    postCommand(VarnRenderCommand::Flush);
}

DWORD VarnDevice::renderThreadEntry(void *device) { return static_cast<VarnDevice *>(device)->renderThread(); }

DWORD VarnDevice::renderThread() {
  for (;;) {
    WaitForSingleObject(requestEvent, INFINITE);
    switch (command) {
    case VarnRenderCommand::Init:
      initContext();
      break;
    case VarnRenderCommand::Flush:
      flushBatch();
      break;
    case VarnRenderCommand::FlushAndSwap:
      flushBatch();
      glFlush();
      if (doubleBuffering)
        SwapBuffers(hdc);
      break;
    case VarnRenderCommand::LoadTexture:
      runLoadTexture();
      break;
    case VarnRenderCommand::DrawRectangle:
      flushBatch();
      doDrawRectangle();
      break;
    case VarnRenderCommand::PixelTransfer:
      flushBatch();
      pixelTransfer();
      break;
    case VarnRenderCommand::SetupProjection:
      flushBatch();
      setupProjection();
      break;
    case VarnRenderCommand::UpdateWindow:
      flushBatch();
      updateWindow();
      break;
    case VarnRenderCommand::Exit:
      releaseGl();
      command = VarnRenderCommand::Idle;
      SetEvent(doneEvent);
      return 0;
    default:
      break;
    }
    command = VarnRenderCommand::Idle;
    SetEvent(doneEvent);
  }
}

// On the way out, and before Init makes the window's context: the surfaces
// go while their context is still current, then the context is released
// and deleted.
void VarnDevice::releaseGl() {
  if (glContext) {
    freeSurfaces(true);
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(glContext);
    glContext = nullptr;
  }
  freeSurfaces(false);
}
