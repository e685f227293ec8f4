// The constant API template, expanded from the API table: each entry is its
// immediate implementation where one is built, else the shared placeholder.
#include "ocm/ocm_entries.h"
#include "ocm/ocm_select.h"
#include "dlm_compile.h"
#include "dlm_list.h"
#include "ocm_context.h"
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_feedback.h"
#include "ogl/ogl_lighting.h"
#include "ogl/ogl_matrix_commands.h"
#include "ogl/ogl_transform.h"
#include "ogl/ogl_buffer_select.h"
#include "ogl/ogl_fragment.h"
#include "ogl/ogl_raster_state.h"
#include "ogl/ogl_pixel_state.h"
#include "ogl/ogl_pixel_ops.h"
#include "ogl/ogl_texture_entries.h"
#include "ogl/ogl_draw_commands.h"
#include "ogl/ogl_queries.h"
#include "ogl/ogl_attrib_stack.h"
#include "ogl/ogl_evaluators.h"
#include "pcm/pcm_arrays.h"
#include "pcm/pcm_raster_pos.h"

intptr_t vtOcm_placeholder(void) { return 0; }

// Built entries: OCM_BUILT_<call> names the implementation.
#include "pcm/pcm_template_entries.h"
#define OCM_BUILT_glColorTableEXT OCM_MARKED_WITH(vtOcm_glColorTableEXT)
#define OCM_BUILT_glColorSubTableEXT OCM_MARKED_WITH(vtOcm_glColorSubTableEXT)
#define OCM_BUILT_glGetColorTableEXT OCM_MARKED_WITH(vtOcm_glGetColorTableEXT)
#define OCM_BUILT_glGetColorTableParameterivEXT OCM_MARKED_WITH(vtOcm_glGetColorTableParameterivEXT)
#define OCM_BUILT_glGetColorTableParameterfvEXT OCM_MARKED_WITH(vtOcm_glGetColorTableParameterfvEXT)
// Display-list names and execution.
#define OCM_BUILT_glGenLists OCM_MARKED_WITH(vtDlm_glGenLists)
#define OCM_BUILT_glIsList OCM_MARKED_WITH(vtDlm_glIsList)
#define OCM_BUILT_glDeleteLists OCM_MARKED_WITH(vtDlm_glDeleteLists)
#define OCM_BUILT_glCallList OCM_MARKED_WITH(vtDlm_glCallList)
#define OCM_BUILT_glCallLists OCM_MARKED_WITH(vtDlm_glCallLists)
#define OCM_BUILT_glNewList OCM_MARKED_WITH(vtDlm_glNewList)
#define OCM_BUILT_glEndList OCM_MARKED_WITH(vtDlm_glEndList)
// Matrix stacks and matrix commands.
#define OCM_BUILT_glLoadIdentity OCM_MARKED_WITH(vtOcm_glLoadIdentity)
#define OCM_BUILT_glLoadMatrixf OCM_MARKED_WITH(vtOcm_glLoadMatrixf)
#define OCM_BUILT_glLoadMatrixd OCM_MARKED_WITH(vtOcm_glLoadMatrixd)
#define OCM_BUILT_glMultMatrixf OCM_MARKED_WITH(vtOcm_glMultMatrixf)
#define OCM_BUILT_glMultMatrixd OCM_MARKED_WITH(vtOcm_glMultMatrixd)
#define OCM_BUILT_glRotatef OCM_MARKED_WITH(vtOcm_glRotatef)
#define OCM_BUILT_glRotated OCM_MARKED_WITH(vtOcm_glRotated)
#define OCM_BUILT_glScalef OCM_MARKED_WITH(vtOcm_glScalef)
#define OCM_BUILT_glScaled OCM_MARKED_WITH(vtOcm_glScaled)
#define OCM_BUILT_glTranslatef OCM_MARKED_WITH(vtOcm_glTranslatef)
#define OCM_BUILT_glTranslated OCM_MARKED_WITH(vtOcm_glTranslated)
#define OCM_BUILT_glFrustum OCM_MARKED_WITH(vtOcm_glFrustum)
#define OCM_BUILT_glOrtho OCM_MARKED_WITH(vtOcm_glOrtho)
#define OCM_BUILT_glPushMatrix OCM_MARKED_WITH(vtOcm_glPushMatrix)
#define OCM_BUILT_glPopMatrix OCM_MARKED_WITH(vtOcm_glPopMatrix)
// Transform, viewport, clip planes and client vertex arrays.
#define OCM_BUILT_glMatrixMode OCM_MARKED_WITH(vtOcm_glMatrixMode)
#define OCM_BUILT_glClipPlane OCM_MARKED_WITH(vtOcm_glClipPlane)
#define OCM_BUILT_glDepthRange OCM_MARKED_WITH(vtOcm_glDepthRange)
#define OCM_BUILT_glViewport OCM_MARKED_WITH(vtOcm_glViewport)
#define OCM_BUILT_glVertexPointer OCM_MARKED_WITH(vtOcm_glVertexPointer)
#define OCM_BUILT_glNormalPointer OCM_MARKED_WITH(vtOcm_glNormalPointer)
#define OCM_BUILT_glColorPointer OCM_MARKED_WITH(vtOcm_glColorPointer)
#define OCM_BUILT_glIndexPointer OCM_MARKED_WITH(vtOcm_glIndexPointer)
#define OCM_BUILT_glTexCoordPointer OCM_MARKED_WITH(vtOcm_glTexCoordPointer)
#define OCM_BUILT_glEdgeFlagPointer OCM_MARKED_WITH(vtOcm_glEdgeFlagPointer)
#define OCM_BUILT_glInterleavedArrays OCM_MARKED_WITH(vtOcm_glInterleavedArrays)
// Capability switches, client state, hints and list base.
#define OCM_BUILT_glEnable OCM_MARKED_WITH(vtOcm_glEnable)
#define OCM_BUILT_glDisable OCM_MARKED_WITH(vtOcm_glDisable)
#define OCM_BUILT_glIsEnabled OCM_MARKED_WITH(vtOcm_glIsEnabled)
#define OCM_BUILT_glEnableClientState OCM_MARKED_WITH(vtOcm_glEnableClientState)
#define OCM_BUILT_glDisableClientState OCM_MARKED_WITH(vtOcm_glDisableClientState)
#define OCM_BUILT_glHint OCM_MARKED_WITH(vtOcm_glHint)
#define OCM_BUILT_glListBase OCM_MARKED_WITH(vtOcm_glListBase)
// Lighting, shading and fog.
#define OCM_BUILT_glColorMaterial OCM_MARKED_WITH(vtOcm_glColorMaterial)
#define OCM_BUILT_glLightf OCM_MARKED_WITH(vtOcm_glLightf)
#define OCM_BUILT_glLighti OCM_MARKED_WITH(vtOcm_glLighti)
#define OCM_BUILT_glLightfv OCM_MARKED_WITH(vtOcm_glLightfv)
#define OCM_BUILT_glLightiv OCM_MARKED_WITH(vtOcm_glLightiv)
#define OCM_BUILT_glLightModelf OCM_MARKED_WITH(vtOcm_glLightModelf)
#define OCM_BUILT_glLightModeli OCM_MARKED_WITH(vtOcm_glLightModeli)
#define OCM_BUILT_glLightModelfv OCM_MARKED_WITH(vtOcm_glLightModelfv)
#define OCM_BUILT_glLightModeliv OCM_MARKED_WITH(vtOcm_glLightModeliv)
#define OCM_BUILT_glShadeModel OCM_MARKED_WITH(vtOcm_glShadeModel)
#define OCM_BUILT_glFogf OCM_MARKED_WITH(vtOcm_glFogf)
#define OCM_BUILT_glFogi OCM_MARKED_WITH(vtOcm_glFogi)
#define OCM_BUILT_glFogfv OCM_MARKED_WITH(vtOcm_glFogfv)
#define OCM_BUILT_glFogiv OCM_MARKED_WITH(vtOcm_glFogiv)
// Render mode, feedback and selection.
#define OCM_BUILT_glRenderMode OCM_MARKED_WITH(vtOcm_glRenderMode)
#define OCM_BUILT_glFeedbackBuffer OCM_MARKED_WITH(vtOcm_glFeedbackBuffer)
#define OCM_BUILT_glPassThrough OCM_MARKED_WITH(vtOcm_glPassThrough)
#define OCM_BUILT_glSelectBuffer OCM_MARKED_WITH(vtOcm_glSelectBuffer)
#define OCM_BUILT_glInitNames OCM_MARKED_WITH(vtOcm_glInitNames)
#define OCM_BUILT_glLoadName OCM_MARKED_WITH(vtOcm_glLoadName)
#define OCM_BUILT_glPushName OCM_MARKED_WITH(vtOcm_glPushName)
#define OCM_BUILT_glPopName OCM_MARKED_WITH(vtOcm_glPopName)
// Fragment and frame-buffer state, the draw and read buffers.
#define OCM_BUILT_glAlphaFunc OCM_MARKED_WITH(vtOcm_glAlphaFunc)
#define OCM_BUILT_glBlendFunc OCM_MARKED_WITH(vtOcm_glBlendFunc)
#define OCM_BUILT_glDepthFunc OCM_MARKED_WITH(vtOcm_glDepthFunc)
#define OCM_BUILT_glLogicOp OCM_MARKED_WITH(vtOcm_glLogicOp)
#define OCM_BUILT_glScissor OCM_MARKED_WITH(vtOcm_glScissor)
#define OCM_BUILT_glStencilFunc OCM_MARKED_WITH(vtOcm_glStencilFunc)
#define OCM_BUILT_glStencilOp OCM_MARKED_WITH(vtOcm_glStencilOp)
#define OCM_BUILT_glDrawBuffer OCM_MARKED_WITH(vtOcm_glDrawBuffer)
#define OCM_BUILT_glClearAccum OCM_MARKED_WITH(vtOcm_glClearAccum)
#define OCM_BUILT_glClearColor OCM_MARKED_WITH(vtOcm_glClearColor)
#define OCM_BUILT_glClearDepth OCM_MARKED_WITH(vtOcm_glClearDepth)
#define OCM_BUILT_glClearIndex OCM_MARKED_WITH(vtOcm_glClearIndex)
#define OCM_BUILT_glClearStencil OCM_MARKED_WITH(vtOcm_glClearStencil)
#define OCM_BUILT_glColorMask OCM_MARKED_WITH(vtOcm_glColorMask)
#define OCM_BUILT_glDepthMask OCM_MARKED_WITH(vtOcm_glDepthMask)
#define OCM_BUILT_glIndexMask OCM_MARKED_WITH(vtOcm_glIndexMask)
#define OCM_BUILT_glStencilMask OCM_MARKED_WITH(vtOcm_glStencilMask)
#define OCM_BUILT_glReadBuffer OCM_MARKED_WITH(vtOcm_glReadBuffer)
// Point, line and polygon state.
#define OCM_BUILT_glPointSize OCM_MARKED_WITH(vtOcm_glPointSize)
#define OCM_BUILT_glLineWidth OCM_MARKED_WITH(vtOcm_glLineWidth)
#define OCM_BUILT_glLineStipple OCM_MARKED_WITH(vtOcm_glLineStipple)
#define OCM_BUILT_glCullFace OCM_MARKED_WITH(vtOcm_glCullFace)
#define OCM_BUILT_glFrontFace OCM_MARKED_WITH(vtOcm_glFrontFace)
#define OCM_BUILT_glPolygonMode OCM_MARKED_WITH(vtOcm_glPolygonMode)
#define OCM_BUILT_glPolygonOffset OCM_MARKED_WITH(vtOcm_glPolygonOffset)
#define OCM_BUILT_glPolygonStipple OCM_MARKED_WITH(vtOcm_glPolygonStipple)
// Pixel state.
#define OCM_BUILT_glPixelMapfv OCM_MARKED_WITH(vtOcm_glPixelMapfv)
#define OCM_BUILT_glPixelMapuiv OCM_MARKED_WITH(vtOcm_glPixelMapuiv)
#define OCM_BUILT_glPixelMapusv OCM_MARKED_WITH(vtOcm_glPixelMapusv)
#define OCM_BUILT_glPixelStoref OCM_MARKED_WITH(vtOcm_glPixelStoref)
#define OCM_BUILT_glPixelStorei OCM_MARKED_WITH(vtOcm_glPixelStorei)
#define OCM_BUILT_glPixelTransferf OCM_MARKED_WITH(vtOcm_glPixelTransferf)
#define OCM_BUILT_glPixelTransferi OCM_MARKED_WITH(vtOcm_glPixelTransferi)
#define OCM_BUILT_glPixelZoom OCM_MARKED_WITH(vtOcm_glPixelZoom)
// Rectangles, bitmaps and pixel operations.
#define OCM_BUILT_glRectd OCM_MARKED_WITH(vtOcm_glRectd)
#define OCM_BUILT_glRectdv OCM_MARKED_WITH(vtOcm_glRectdv)
#define OCM_BUILT_glRectf OCM_MARKED_WITH(vtOcm_glRectf)
#define OCM_BUILT_glRectfv OCM_MARKED_WITH(vtOcm_glRectfv)
#define OCM_BUILT_glRecti OCM_MARKED_WITH(vtOcm_glRecti)
#define OCM_BUILT_glRectiv OCM_MARKED_WITH(vtOcm_glRectiv)
#define OCM_BUILT_glRects OCM_MARKED_WITH(vtOcm_glRects)
#define OCM_BUILT_glRectsv OCM_MARKED_WITH(vtOcm_glRectsv)
#define OCM_BUILT_glBitmap OCM_MARKED_WITH(vtOcm_glBitmap)
#define OCM_BUILT_glCopyPixels OCM_MARKED_WITH(vtOcm_glCopyPixels)
#define OCM_BUILT_glDrawPixels OCM_MARKED_WITH(vtOcm_glDrawPixels)
#define OCM_BUILT_glReadPixels OCM_MARKED_WITH(vtOcm_glReadPixels)
// Finish, flush, array drawing, accumulation and clear.
#define OCM_BUILT_glFinish OCM_MARKED_WITH(vtOcm_glFinish)
#define OCM_BUILT_glFlush OCM_MARKED_WITH(vtOcm_glFlush)
#define OCM_BUILT_glDrawArrays OCM_MARKED_WITH(vtOcm_glDrawArrays)
#define OCM_BUILT_glDrawElements OCM_MARKED_WITH(vtOcm_glDrawElements)
#define OCM_BUILT_glArrayElement OCM_MARKED_WITH(vtOcm_glArrayElement)
#define OCM_BUILT_glAccum OCM_MARKED_WITH(vtOcm_glAccum)
#define OCM_BUILT_glClear OCM_MARKED_WITH(vtOcm_glClear)

// Client arrays and packed vertices of pipeline mode (the private slots).
#define OCM_BUILT_arrayVertices OCM_MARKED_WITH(vtPcm_arrayVertices)
#define OCM_BUILT_arrayIndexedVertices OCM_MARKED_WITH(vtPcm_arrayIndexedVertices)
#define OCM_BUILT_packedVertices OCM_MARKED_WITH(vtPcm_packedVertices)
// The raster position.
#define OCM_BUILT_glRasterPos2d OCM_MARKED_WITH(vtOcm_glRasterPos2d)
#define OCM_BUILT_glRasterPos2dv OCM_MARKED_WITH(vtOcm_glRasterPos2dv)
#define OCM_BUILT_glRasterPos3d OCM_MARKED_WITH(vtOcm_glRasterPos3d)
#define OCM_BUILT_glRasterPos3dv OCM_MARKED_WITH(vtOcm_glRasterPos3dv)
#define OCM_BUILT_glRasterPos4d OCM_MARKED_WITH(vtOcm_glRasterPos4d)
#define OCM_BUILT_glRasterPos4dv OCM_MARKED_WITH(vtOcm_glRasterPos4dv)
#define OCM_BUILT_glRasterPos2f OCM_MARKED_WITH(vtOcm_glRasterPos2f)
#define OCM_BUILT_glRasterPos2fv OCM_MARKED_WITH(vtOcm_glRasterPos2fv)
#define OCM_BUILT_glRasterPos3f OCM_MARKED_WITH(vtOcm_glRasterPos3f)
#define OCM_BUILT_glRasterPos3fv OCM_MARKED_WITH(vtOcm_glRasterPos3fv)
#define OCM_BUILT_glRasterPos4f OCM_MARKED_WITH(vtOcm_glRasterPos4f)
#define OCM_BUILT_glRasterPos4fv OCM_MARKED_WITH(vtOcm_glRasterPos4fv)
#define OCM_BUILT_glRasterPos2i OCM_MARKED_WITH(vtOcm_glRasterPos2i)
#define OCM_BUILT_glRasterPos2iv OCM_MARKED_WITH(vtOcm_glRasterPos2iv)
#define OCM_BUILT_glRasterPos3i OCM_MARKED_WITH(vtOcm_glRasterPos3i)
#define OCM_BUILT_glRasterPos3iv OCM_MARKED_WITH(vtOcm_glRasterPos3iv)
#define OCM_BUILT_glRasterPos4i OCM_MARKED_WITH(vtOcm_glRasterPos4i)
#define OCM_BUILT_glRasterPos4iv OCM_MARKED_WITH(vtOcm_glRasterPos4iv)
#define OCM_BUILT_glRasterPos2s OCM_MARKED_WITH(vtOcm_glRasterPos2s)
#define OCM_BUILT_glRasterPos2sv OCM_MARKED_WITH(vtOcm_glRasterPos2sv)
#define OCM_BUILT_glRasterPos3s OCM_MARKED_WITH(vtOcm_glRasterPos3s)
#define OCM_BUILT_glRasterPos3sv OCM_MARKED_WITH(vtOcm_glRasterPos3sv)
#define OCM_BUILT_glRasterPos4s OCM_MARKED_WITH(vtOcm_glRasterPos4s)
#define OCM_BUILT_glRasterPos4sv OCM_MARKED_WITH(vtOcm_glRasterPos4sv)


// ---- Textures: objects, images, environment and parameters, queries, and
// the bind of display-list textures (entry 347). ----
#define OCM_BUILT_glGenTextures OCM_MARKED_WITH(vtOcm_glGenTextures)
#define OCM_BUILT_glBindTexture OCM_MARKED_WITH(vtOcm_glBindTexture)
#define OCM_BUILT_glDeleteTextures OCM_MARKED_WITH(vtOcm_glDeleteTextures)
#define OCM_BUILT_glPrioritizeTextures OCM_MARKED_WITH(vtOcm_glPrioritizeTextures)
#define OCM_BUILT_glAreTexturesResident OCM_MARKED_WITH(vtOcm_glAreTexturesResident)
#define OCM_BUILT_glTexImage1D OCM_MARKED_WITH(vtOcm_glTexImage1D)
#define OCM_BUILT_glTexImage2D OCM_MARKED_WITH(vtOcm_glTexImage2D)
#define OCM_BUILT_glTexImage3DEXT OCM_MARKED_WITH(vtOcm_glTexImage3DEXT)
#define OCM_BUILT_glCopyTexImage1D OCM_MARKED_WITH(vtOcm_glCopyTexImage1D)
#define OCM_BUILT_glCopyTexImage2D OCM_MARKED_WITH(vtOcm_glCopyTexImage2D)
#define OCM_BUILT_glTexSubImage1D OCM_MARKED_WITH(vtOcm_glTexSubImage1D)
#define OCM_BUILT_glTexSubImage2D OCM_MARKED_WITH(vtOcm_glTexSubImage2D)
#define OCM_BUILT_glCopyTexSubImage1D OCM_MARKED_WITH(vtOcm_glCopyTexSubImage1D)
#define OCM_BUILT_glCopyTexSubImage2D OCM_MARKED_WITH(vtOcm_glCopyTexSubImage2D)
#define OCM_BUILT_glTexSubImage3DEXT OCM_MARKED_WITH(vtOcm_glTexSubImage3DEXT)
#define OCM_BUILT_glCopyTexSubImage3DEXT OCM_MARKED_WITH(vtOcm_glCopyTexSubImage3DEXT)
#define OCM_BUILT_glTexEnvf OCM_MARKED_WITH(vtOcm_glTexEnvf)
#define OCM_BUILT_glTexEnvfv OCM_MARKED_WITH(vtOcm_glTexEnvfv)
#define OCM_BUILT_glTexEnvi OCM_MARKED_WITH(vtOcm_glTexEnvi)
#define OCM_BUILT_glTexEnviv OCM_MARKED_WITH(vtOcm_glTexEnviv)
#define OCM_BUILT_glTexGend OCM_MARKED_WITH(vtOcm_glTexGend)
#define OCM_BUILT_glTexGendv OCM_MARKED_WITH(vtOcm_glTexGendv)
#define OCM_BUILT_glTexGenf OCM_MARKED_WITH(vtOcm_glTexGenf)
#define OCM_BUILT_glTexGenfv OCM_MARKED_WITH(vtOcm_glTexGenfv)
#define OCM_BUILT_glTexGeni OCM_MARKED_WITH(vtOcm_glTexGeni)
#define OCM_BUILT_glTexGeniv OCM_MARKED_WITH(vtOcm_glTexGeniv)
#define OCM_BUILT_glTexParameterf OCM_MARKED_WITH(vtOcm_glTexParameterf)
#define OCM_BUILT_glTexParameterfv OCM_MARKED_WITH(vtOcm_glTexParameterfv)
#define OCM_BUILT_glTexParameteri OCM_MARKED_WITH(vtOcm_glTexParameteri)
#define OCM_BUILT_glTexParameteriv OCM_MARKED_WITH(vtOcm_glTexParameteriv)
#define OCM_BUILT_glIsTexture OCM_MARKED_WITH(vtOcm_glIsTexture)
#define OCM_BUILT_glGetTexEnvfv OCM_MARKED_WITH(vtOcm_glGetTexEnvfv)
#define OCM_BUILT_glGetTexEnviv OCM_MARKED_WITH(vtOcm_glGetTexEnviv)
#define OCM_BUILT_glGetTexGendv OCM_MARKED_WITH(vtOcm_glGetTexGendv)
#define OCM_BUILT_glGetTexGenfv OCM_MARKED_WITH(vtOcm_glGetTexGenfv)
#define OCM_BUILT_glGetTexGeniv OCM_MARKED_WITH(vtOcm_glGetTexGeniv)
#define OCM_BUILT_glGetTexParameterfv OCM_MARKED_WITH(vtOcm_glGetTexParameterfv)
#define OCM_BUILT_glGetTexParameteriv OCM_MARKED_WITH(vtOcm_glGetTexParameteriv)
#define OCM_BUILT_glGetTexLevelParameterfv OCM_MARKED_WITH(vtOcm_glGetTexLevelParameterfv)
#define OCM_BUILT_glGetTexLevelParameteriv OCM_MARKED_WITH(vtOcm_glGetTexLevelParameteriv)
#define OCM_BUILT_glGetTexImage OCM_MARKED_WITH(vtOcm_glGetTexImage)
#define OCM_BUILT_BindDLTexture OCM_MARKED_WITH(vtOgl_BindDLTexture)
// ---- End of textures. ----
// ---- State queries, attribute stacks and evaluators (attrib-queries) ----
#define OCM_BUILT_glGetError OCM_MARKED_WITH(vtOcm_glGetError)
#define OCM_BUILT_glGetString OCM_MARKED_WITH(vtOcm_glGetString)
#define OCM_BUILT_glGetBooleanv OCM_MARKED_WITH(vtOcm_glGetBooleanv)
#define OCM_BUILT_glGetIntegerv OCM_MARKED_WITH(vtOcm_glGetIntegerv)
#define OCM_BUILT_glGetFloatv OCM_MARKED_WITH(vtOcm_glGetFloatv)
#define OCM_BUILT_glGetDoublev OCM_MARKED_WITH(vtOcm_glGetDoublev)
#define OCM_BUILT_glGetPointerv OCM_MARKED_WITH(vtOcm_glGetPointerv)
#define OCM_BUILT_glGetClipPlane OCM_MARKED_WITH(vtOcm_glGetClipPlane)
#define OCM_BUILT_glGetPolygonStipple OCM_MARKED_WITH(vtOcm_glGetPolygonStipple)
#define OCM_BUILT_glGetPixelMapfv OCM_MARKED_WITH(vtOcm_glGetPixelMapfv)
#define OCM_BUILT_glGetPixelMapuiv OCM_MARKED_WITH(vtOcm_glGetPixelMapuiv)
#define OCM_BUILT_glGetPixelMapusv OCM_MARKED_WITH(vtOcm_glGetPixelMapusv)
#define OCM_BUILT_glGetLightfv OCM_MARKED_WITH(vtOcm_glGetLightfv)
#define OCM_BUILT_glGetLightiv OCM_MARKED_WITH(vtOcm_glGetLightiv)
#define OCM_BUILT_glGetMaterialfv OCM_MARKED_WITH(vtOcm_glGetMaterialfv)
#define OCM_BUILT_glGetMaterialiv OCM_MARKED_WITH(vtOcm_glGetMaterialiv)
#define OCM_BUILT_glGetMapdv OCM_MARKED_WITH(vtOcm_glGetMapdv)
#define OCM_BUILT_glGetMapfv OCM_MARKED_WITH(vtOcm_glGetMapfv)
#define OCM_BUILT_glGetMapiv OCM_MARKED_WITH(vtOcm_glGetMapiv)
#define OCM_BUILT_glPushAttrib OCM_MARKED_WITH(vtOcm_glPushAttrib)
#define OCM_BUILT_glPopAttrib OCM_MARKED_WITH(vtOcm_glPopAttrib)
#define OCM_BUILT_glPushClientAttrib OCM_MARKED_WITH(vtOcm_glPushClientAttrib)
#define OCM_BUILT_glPopClientAttrib OCM_MARKED_WITH(vtOcm_glPopClientAttrib)
#define OCM_BUILT_glMapGrid1f OCM_MARKED_WITH(vtOcm_glMapGrid1f)
#define OCM_BUILT_glMapGrid1d OCM_MARKED_WITH(vtOcm_glMapGrid1d)
#define OCM_BUILT_glMapGrid2f OCM_MARKED_WITH(vtOcm_glMapGrid2f)
#define OCM_BUILT_glMapGrid2d OCM_MARKED_WITH(vtOcm_glMapGrid2d)
#define OCM_BUILT_glMap1f OCM_MARKED_WITH(vtOcm_glMap1f)
#define OCM_BUILT_glMap1d OCM_MARKED_WITH(vtOcm_glMap1d)
#define OCM_BUILT_glMap2f OCM_MARKED_WITH(vtOcm_glMap2f)
#define OCM_BUILT_glMap2d OCM_MARKED_WITH(vtOcm_glMap2d)
#define OCM_BUILT_glEvalCoord1f OCM_MARKED_WITH(vtOcm_glEvalCoord1f)
#define OCM_BUILT_glEvalCoord1d OCM_MARKED_WITH(vtOcm_glEvalCoord1d)
#define OCM_BUILT_glEvalCoord1fv OCM_MARKED_WITH(vtOcm_glEvalCoord1fv)
#define OCM_BUILT_glEvalCoord1dv OCM_MARKED_WITH(vtOcm_glEvalCoord1dv)
#define OCM_BUILT_glEvalCoord2f OCM_MARKED_WITH(vtOcm_glEvalCoord2f)
#define OCM_BUILT_glEvalCoord2d OCM_MARKED_WITH(vtOcm_glEvalCoord2d)
#define OCM_BUILT_glEvalCoord2fv OCM_MARKED_WITH(vtOcm_glEvalCoord2fv)
#define OCM_BUILT_glEvalCoord2dv OCM_MARKED_WITH(vtOcm_glEvalCoord2dv)
#define OCM_BUILT_glEvalPoint1 OCM_MARKED_WITH(vtOcm_glEvalPoint1)
#define OCM_BUILT_glEvalPoint2 OCM_MARKED_WITH(vtOcm_glEvalPoint2)
#define OCM_BUILT_glEvalMesh1 OCM_MARKED_WITH(vtOcm_glEvalMesh1)
#define OCM_BUILT_glEvalMesh2 OCM_MARKED_WITH(vtOcm_glEvalMesh2)
// ---- End of state queries, attribute stacks and evaluators. ----

// An implementation must have exactly its entry's type.
#define OCM_TEMPLATE_BUILT(name) \
  reinterpret_cast<OcmProc>(static_cast<OcmFn_##name>(&OCM_MARK_VALUE(OCM_BUILT_##name))),
#define OCM_TEMPLATE_PLACEHOLDER reinterpret_cast<OcmProc>(&vtOcm_placeholder),

const OcmApiTable vtOcm_apiTemplate = {{
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes)     \
  OCM_WHEN(OCM_IS_MARKED(OCM_BUILT_##name))(OCM_TEMPLATE_BUILT(name))         \
  OCM_UNLESS(OCM_IS_MARKED(OCM_BUILT_##name))(OCM_TEMPLATE_PLACEHOLDER)
#include "api/ocm_api_table.def"
}};
