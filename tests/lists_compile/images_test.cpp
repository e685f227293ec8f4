// Images compiled into lists: glBitmap, glDrawPixels, the texture
// sub-images and 3-D images are checked for their size, format and type and
// copied tightly through the unpack modes of compile time, next to their
// records; texture images wait in the pending chain and become one hidden
// texture or plain records at the next flush point. The context has list
// textures of its own, so hidden textures are made; their release when a
// record dies is recorded by the lists double.
#include "compile_fixture.h"

#include "dlm_pixels.h"
#include "ogl/ogl_state.h"
#include "ogl/ogl_textures.h"

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include <type_traits>

// The exported entry points of the 3-D image calls (no system header has
// them) and the display-list texture code's own release, behind the lists
// double's recorder.
extern "C" std::remove_pointer_t<OcmFn_glTexImage3DEXT> glTexImage3DEXT;
extern "C" std::remove_pointer_t<OcmFn_glTexSubImage3DEXT> glTexSubImage3DEXT;
extern "C" void __real__Z23vtOgl_deleteListTexturejj(GLenum target, GLuint name);

namespace {

using Bytes = std::vector<unsigned char>;
using Ops = std::vector<int32_t>;
using recording_api::argumentBytes;

constexpr GLenum kTexture3D = 0x806F, kProxyTexture3D = 0x8070, kBgr = 0x80E0, kBgra = 0x80E1;
constexpr OglPixelStoreModes kDefaultUnpack = {0, 0, 0, 0, 0, 4, 0, 0};
constexpr OglPixelStoreModes kTightUnpack = {0, 0, 0, 0, 0, 1, 0, 0};

class ListsImages : public ListsCompile {
 protected:
  void SetUp() override {
    ListsCompile::SetUp();
    ctx->ogl.listTextures = vtOgl_newListTextureList();
    ASSERT_NE(ctx->ogl.listTextures, nullptr);
    unpack() = kDefaultUnpack;
    listTextureReleases().clear();
  }
  void TearDown() override {
    OglListTextureList *list = ctx->ogl.listTextures;
    ctx.reset();
    vtOgl_releaseListTextureList(list);
  }
  OglPixelStoreModes &unpack() { return ctx->ogl.pixelStore.unpack; }

  // Compiles calls into list name; nothing may run at once in GL_COMPILE.
  void compile(const std::function<void()> &calls, GLuint name = 1, GLenum mode = GL_COMPILE) {
    recording_api::reset();
    glNewList(name, mode);
    calls();
    glEndList();
    if (mode == GL_COMPILE) {
      EXPECT_TRUE(recording_api::calls().empty());
    }
  }
  Ops ops(GLuint name = 1) {
    Ops out;
    for (Command *record : records(name)) out.push_back(record->op);
    return out;
  }
  template <typename R> R *only(GLuint name = 1) {
    const auto list = records(name);
    EXPECT_EQ(list.size(), 1u);
    return list.size() == 1 && list[0]->op == R::kOp ? static_cast<R *>(list[0]) : nullptr;
  }
  std::vector<recording_api::RecordedCall> replay(GLuint name = 1) {
    recording_api::reset();
    glCallList(name);
    return recording_api::calls();
  }
  size_t hiddenTextures() const {
    size_t n = 0;
    for (const OglListTextureNode *node = ctx->ogl.listTextures->head; node; node = node->next) ++n;
    return n;
  }
};

// A square RGBA image of side size at level, compiled.
void texImage2D(GLint level, GLsizei size, GLenum target = GL_TEXTURE_2D) {
  const Bytes pixels(size_t(size) * size * 4, 0x5A);
  glTexImage2D(target, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}
void texImage1D(GLint level, GLsizei size) {
  const Bytes pixels(size_t(size) * 4, 0x3C);
  glTexImage1D(GL_TEXTURE_1D, level, GL_RGBA, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

// The worked bitmap: 10 x 2 least significant bit first, 3 pixels skipped,
// source rows 4 bytes apart, becomes 2 rows of 2 bytes most significant bit
// first with the unused low bits 0, right after its record.
TEST_F(ListsImages, BitmapsAreShiftedIntoTightRowsNextToTheirRecord) {
  unpack() = {0, 1, 0, 0, 3, 4, 0, 0};
  const GLubyte source[8] = {0xF8, 0x1F, 0xFF, 0xFF, 0x08, 0x10, 0xFF, 0xFF};
  compile([&] { glBitmap(10, 2, 1.5f, 2.5f, 11.0f, 0.0f, source); });
  auto *bitmap = only<BitmapCommand>();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->bitmap, reinterpret_cast<const GLubyte *>(bitmap) + dlmRecordBytes<BitmapCommand>());
  EXPECT_EQ(Bytes(bitmap->bitmap, bitmap->bitmap + 4), (Bytes{0xFF, 0xC0, 0x80, 0x40}));
  const auto calls = replay();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].index, OCM_IDX_glBitmap);
  EXPECT_EQ(calls[0].args, argumentBytes(GLsizei(10), GLsizei(2), 1.5f, 2.5f, 11.0f, 0.0f, bitmap->bitmap));
}

// 2 x 2 RGB bytes with source rows aligned to 4: 12 bytes copied, 16
// reserved, and the next record follows the reservation.
TEST_F(ListsImages, DrawPixelsCopiesRowsBackToBackInAnEightByteReservation) {
  const GLubyte source[16] = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};
  compile([&] {
    glDrawPixels(2, 2, GL_RGB, GL_UNSIGNED_BYTE, source);
    glShadeModel(GL_FLAT);
  });
  const auto list = records(1);
  ASSERT_EQ(ops(), (Ops{DLM_OP_DrawPixels, DLM_OP_ShadeModel}));
  const auto *draw = static_cast<DrawPixelsCommand *>(list[0]);
  const auto *copy = static_cast<const GLubyte *>(draw->pixels);
  EXPECT_EQ(copy, reinterpret_cast<const GLubyte *>(draw) + dlmRecordBytes<DrawPixelsCommand>());
  EXPECT_EQ(Bytes(copy, copy + 12), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(reinterpret_cast<const GLubyte *>(list[1]), copy + 16);
}

// Swapping reverses each element of more than one byte; bytes stay.
TEST_F(ListsImages, SwapBytesReversesEachElement) {
  struct Case {
    GLenum type;
    Bytes source, expected;
  };
  const Case cases[] = {
      {GL_UNSIGNED_BYTE, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {GL_UNSIGNED_SHORT, {1, 2, 3, 4}, {2, 1, 4, 3}},
      {GL_SHORT, {1, 2, 3, 4}, {2, 1, 4, 3}},
      {GL_UNSIGNED_INT, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
      {GL_FLOAT, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
  };
  GLuint name = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    unpack().swapBytes = 1;
    const GLsizei width = GLsizei(c.source.size() / vtDlm_pixelTypeSize(c.type));
    compile([&] { glDrawPixels(width, 1, GL_LUMINANCE, c.type, c.source.data()); }, name);
    auto *draw = only<DrawPixelsCommand>(name++);
    ASSERT_NE(draw, nullptr);
    const auto *copy = static_cast<const GLubyte *>(draw->pixels);
    EXPECT_EQ(Bytes(copy, copy + c.expected.size()), c.expected);
  }
}

// Image height and skip images place the source images of a 3-D call; the
// 2-D calls ignore both and read from the image's own start.
TEST_F(ListsImages, ImageHeightAndSkipImagesApplyToThreeDimensionalImagesOnly) {
  GLubyte source[5 * 5 * 16];
  for (size_t i = 0; i < sizeof source; ++i) source[i] = GLubyte(i);
  unpack() = {0, 0, 0, 0, 0, 1, 1, 5};
  compile([&] { glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 4, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, source); });
  auto *image = only<TexImage3DEXTCommand>();
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->pixels, nullptr);
  EXPECT_EQ(vtDlm_imageSize(4, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE), 96);
  const auto *copy = static_cast<const GLubyte *>(image->pixels);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Bytes(copy + i * 32, copy + i * 32 + 32), Bytes(source + (i + 1) * 80, source + (i + 1) * 80 + 32));

  // A skip far past the buffer would be read by a copy that honoured it.
  unpack() = {0, 0, 0, 0, 0, 1, 1 << 20, 7};
  const GLubyte small[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  compile([&] {
    glDrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, small);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, small);
  }, 2);
  const auto list = records(2);
  ASSERT_EQ(list.size(), 2u);
  const auto *drawn = static_cast<const GLubyte *>(static_cast<DrawPixelsCommand *>(list[0])->pixels);
  const auto *sub = static_cast<const GLubyte *>(static_cast<TexSubImage2DCommand *>(list[1])->pixels);
  EXPECT_EQ(Bytes(drawn, drawn + 8), Bytes(small, small + 8));
  EXPECT_EQ(Bytes(sub, sub + 8), Bytes(small, small + 8));
}

// Replay hands the copy over under the tight modes and gives the
// application its own modes back, whatever they are by then.
TEST_F(ListsImages, ReplayRunsUnderTheTightModesAndRestoresTheApplications) {
  static OglPixelStoreModes seen;
  static OglContext *state;
  state = &ctx->ogl;
  ctx->setImmediate(OCM_IDX_glDrawPixels,
                    reinterpret_cast<OcmProc>(+[](GLsizei, GLsizei, GLenum, GLenum, const GLvoid *) {
                      seen = state->pixelStore.unpack;
                    }));
  unpack() = {1, 1, 3, 1, 1, 8, 0, 0};
  const GLushort source[3 * 2 + 4] = {};
  compile([&] { glDrawPixels(2, 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, source); });
  const OglPixelStoreModes application = {0, 1, 7, 2, 5, 2, 3, 9};
  unpack() = application;
  glCallList(1);
  EXPECT_EQ(std::memcmp(&seen, &kTightUnpack, sizeof seen), 0);
  EXPECT_EQ(std::memcmp(&unpack(), &application, sizeof application), 0);
}

// A null image is recorded without a copy and never read: glBitmap moving
// the raster position alone, and texture images without contents.
TEST_F(ListsImages, NullImagesAreRecordedWithoutACopy) {
  compile([] {
    glBitmap(0, 0, 0.0f, 0.0f, 5.0f, 0.0f, nullptr);
    glBitmap(16, 16, 0.0f, 0.0f, 1.0f, 2.0f, nullptr);
    glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage3DEXT(kTexture3D, 0, 0, 0, 0, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  });
  const auto list = records(1);
  ASSERT_EQ(ops(), (Ops{DLM_OP_Bitmap, DLM_OP_Bitmap, DLM_OP_DrawPixels, DLM_OP_TexSubImage2D,
                        DLM_OP_TexImage3DEXT, DLM_OP_TexSubImage3DEXT}));
  EXPECT_EQ(static_cast<BitmapCommand *>(list[0])->bitmap, nullptr);
  EXPECT_EQ(static_cast<BitmapCommand *>(list[1])->bitmap, nullptr);
  EXPECT_EQ(static_cast<DrawPixelsCommand *>(list[2])->pixels, nullptr);
  EXPECT_EQ(static_cast<TexSubImage2DCommand *>(list[3])->pixels, nullptr);
  EXPECT_EQ(static_cast<TexImage3DEXTCommand *>(list[4])->pixels, nullptr);
  EXPECT_EQ(static_cast<TexSubImage3DEXTCommand *>(list[5])->pixels, nullptr);
  const auto calls = replay();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].args, argumentBytes(GLsizei(0), GLsizei(0), 0.0f, 0.0f, 5.0f, 0.0f,
                                         static_cast<const GLubyte *>(nullptr)));
}

// The checks of compile time, in order; a failure records the error in
// place of the call and raises nothing while compiling (GL_COMPILE); every
// other argument is left to the entry point at replay.
TEST_F(ListsImages, ArgumentChecksRecordTheFirstErrorInPlaceOfTheCall) {
  static const GLubyte pixels[64] = {};
  struct Case {
    const char *what;
    std::function<void()> call;
    int32_t op;         // the record, or DLM_OP_SetError
    GLenum error = 0;   // the recorded error
  };
  const Case cases[] = {
      {"bitmap of negative width", [] { glBitmap(-1, 2, 0, 0, 0, 0, pixels); }, DLM_OP_SetError, GL_INVALID_VALUE},
      {"draw of negative width", [] { glDrawPixels(-1, 4, GL_RGB, GL_UNSIGNED_BYTE, pixels); }, DLM_OP_SetError,
       GL_INVALID_VALUE},
      {"size before format", [] { glDrawPixels(2, -2, 0x1234, GL_UNSIGNED_BYTE, pixels); }, DLM_OP_SetError,
       GL_INVALID_VALUE},
      {"draw of an unknown format", [] { glDrawPixels(2, 2, 0x1234, GL_UNSIGNED_BYTE, pixels); }, DLM_OP_SetError,
       GL_INVALID_ENUM},
      {"draw of an unknown type", [] { glDrawPixels(2, 2, GL_RGBA, 0x1407, pixels); }, DLM_OP_SetError,
       GL_INVALID_ENUM},
      {"RGB bitmap", [] { glDrawPixels(8, 2, GL_RGB, GL_BITMAP, pixels); }, DLM_OP_SetError, GL_INVALID_ENUM},
      {"stencil bitmap", [] { glDrawPixels(8, 2, GL_STENCIL_INDEX, GL_BITMAP, pixels); }, DLM_OP_DrawPixels},
      {"stencil bytes", [] { glDrawPixels(2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels); }, DLM_OP_DrawPixels},
      {"BGR draw", [] { glDrawPixels(2, 2, kBgr, GL_UNSIGNED_BYTE, pixels); }, DLM_OP_DrawPixels},
      {"BGRA sub-image", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, kBgra, GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_TexSubImage2D},
      {"stencil sub-image", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                                                 pixels); },
       DLM_OP_SetError, GL_INVALID_ENUM},
      {"index bitmap sub-image", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 2, GL_COLOR_INDEX, GL_BITMAP,
                                                      pixels); },
       DLM_OP_TexSubImage2D},
      {"RGBA bitmap sub-image", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 2, GL_RGBA, GL_BITMAP, pixels); },
       DLM_OP_SetError, GL_INVALID_ENUM},
      {"sub-image of negative height", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, -1, GL_RGBA,
                                                            GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"1-D sub-image of negative width", [] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, -1, GL_RGBA, GL_UNSIGNED_BYTE,
                                                               pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"1-D sub-image at level 99", [] { glTexSubImage1D(GL_TEXTURE_1D, 99, 0, 2, GL_RGBA, GL_UNSIGNED_BYTE,
                                                         pixels); },
       DLM_OP_TexSubImage1D},
      {"3-D image with border 2", [] { glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 2, 2, 2, 2, GL_RGBA,
                                                       GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"3-D image of a 2-D target", [] { glTexImage3DEXT(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA,
                                                         GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_ENUM},
      {"3-D image of negative depth", [] { glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 2, 2, -1, 0, GL_RGBA,
                                                           GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"3-D sub-image of any target", [] { glTexSubImage3DEXT(GL_TEXTURE_2D, 0, 0, 0, 0, 2, 2, 2, GL_RGBA,
                                                              GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_TexSubImage3DEXT},
      {"3-D sub-image of negative depth", [] { glTexSubImage3DEXT(kTexture3D, 0, 0, 0, 0, 2, 2, -1, GL_RGBA,
                                                                  GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"2-D image with border 2", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 2, GL_RGBA,
                                                    GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"2-D image of width 3", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                                 pixels); },
       DLM_OP_SetError, GL_INVALID_VALUE},
      {"2-D stencil image", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_STENCIL_INDEX,
                                              GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_SetError, GL_INVALID_ENUM},
      {"1-D image of a 2-D target", [] { glTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                                      pixels); },
       DLM_OP_SetError, GL_INVALID_ENUM},
      {"BGRA image", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, kBgra, GL_UNSIGNED_BYTE, pixels); },
       DLM_OP_BindDLTexture},
  };
  GLuint name = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.call, name);
    EXPECT_EQ(error(), 0u);
    ASSERT_EQ(ops(name), Ops{c.op});
    if (c.op == DLM_OP_SetError) {
      EXPECT_EQ(static_cast<SetErrorCommand *>(records(name)[0])->code, c.error);
      replay(name);
      EXPECT_EQ(error(), c.error);
    }
    ++name;
  }
}

// In GL_COMPILE_AND_EXECUTE mode the call runs first and the recorded error
// is raised at once as well.
TEST_F(ListsImages, CompileAndExecuteRunsTheCallAndRaisesTheRecordedError) {
  static const GLubyte pixels[16] = {};
  compile([] { glDrawPixels(2, 2, GL_RGB, GL_BITMAP, pixels); }, 1, GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(recordedIndexes(), std::vector<int>{OCM_IDX_glDrawPixels});
  EXPECT_EQ(error(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(ops(), Ops{DLM_OP_SetError});
  compile([] { glBitmap(8, 2, 0, 0, 1, 0, pixels); }, 2, GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(recordedIndexes(), std::vector<int>{OCM_IDX_glBitmap});
  EXPECT_EQ(ops(2), Ops{DLM_OP_Bitmap});
}

// A proxy target runs at once, also in GL_COMPILE mode, and leaves nothing.
TEST_F(ListsImages, ProxyTargetsRunAtOnceAndAreNeverRecorded) {
  static const GLubyte pixels[64] = {};
  struct Case {
    int index;
    std::function<void()> call;
  };
  const Case cases[] = {
      {OCM_IDX_glTexImage1D,
       [] { glTexImage1D(GL_PROXY_TEXTURE_1D, 0, GL_RGBA, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
      {OCM_IDX_glTexImage2D,
       [] { glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
      {OCM_IDX_glTexSubImage1D,
       [] { glTexSubImage1D(GL_PROXY_TEXTURE_1D, 0, 0, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
      {OCM_IDX_glTexSubImage2D,
       [] { glTexSubImage2D(GL_PROXY_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
      {OCM_IDX_glTexImage3DEXT,
       [] { glTexImage3DEXT(kProxyTexture3D, 0, GL_RGBA, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
      {OCM_IDX_glTexSubImage3DEXT,
       [] { glTexSubImage3DEXT(kProxyTexture3D, 0, 0, 0, 0, 2, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    recording_api::reset();
    glNewList(1, GL_COMPILE);
    c.call();
    glEndList();
    EXPECT_EQ(recordedIndexes(), std::vector<int>{c.index});
    EXPECT_TRUE(records(1).empty());
  }
}

// Sizes are counted in 64 bits: an image a list cannot hold is
// GL_OUT_OF_MEMORY at once, never a copy cut short, and nothing is read.
TEST_F(ListsImages, ImagesTooLargeToCopyRunOutOfMemory) {
  EXPECT_EQ(vtDlm_imageSize(INT_MAX, INT_MAX, INT_MAX, GL_RGBA, GL_FLOAT), INT64_MAX);
  EXPECT_EQ(vtDlm_imageSize(65536, 65536, 1, GL_RGBA, GL_FLOAT), int64_t(1) << 36);
  static const GLubyte few[4] = {};
  struct Case {
    const char *what;
    std::function<void()> call;
    Ops kept;
  };
  const Case cases[] = {
      {"draw", [] { glDrawPixels(65536, 65536, GL_RGBA, GL_FLOAT, few); }, {}},
      {"1-D sub-image", [] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, INT_MAX, GL_RGBA, GL_FLOAT, few); }, {}},
      {"bitmap", [] { glBitmap(INT_MAX, INT_MAX, 0, 0, 0, 0, few); }, {}},
      {"2-D image", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 65536, 65536, 0, GL_RGBA, GL_FLOAT, few); }, {}},
      {"3-D sub-image", [] { glTexSubImage3DEXT(kTexture3D, 0, 0, 0, 0, 4096, 4096, 4096, GL_RGBA, GL_FLOAT, few); },
       {}},
      // The 3-D image is kept, without contents.
      {"3-D image", [] { glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 4096, 4096, 4096, 0, GL_RGBA, GL_FLOAT, few); },
       {DLM_OP_TexImage3DEXT}},
  };
  GLuint name = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.call, name);
    EXPECT_EQ(error(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(ops(name), c.kept);
    ++name;
  }
  EXPECT_EQ(static_cast<TexImage3DEXTCommand *>(records(name - 1)[0])->pixels, nullptr);
}

// A chain of images of one target from level 0, each half the one before
// down to 1 or 2 texels, is one hidden texture; any other chain is one
// plain record per image, in call order.
TEST_F(ListsImages, PendingChainsBecomeOneHiddenTextureOrPlainRecords) {
  struct Case {
    const char *what;
    std::function<void()> calls;
    Ops ops;
  };
  const Case cases[] = {
      {"8, 4, 2, 1", [] { texImage2D(0, 8), texImage2D(1, 4), texImage2D(2, 2), texImage2D(3, 1); },
       {DLM_OP_BindDLTexture}},
      {"8, 4, 2", [] { texImage2D(0, 8), texImage2D(1, 4), texImage2D(2, 2); }, {DLM_OP_BindDLTexture}},
      {"8, 4", [] { texImage2D(0, 8), texImage2D(1, 4); }, {DLM_OP_RealTexImage2D, DLM_OP_RealTexImage2D}},
      {"2-D then 1-D", [] { texImage2D(0, 8), texImage1D(1, 4); }, {DLM_OP_RealTexImage2D, DLM_OP_RealTexImage1D}},
      {"1-D 4, 2, 1", [] { texImage1D(0, 4), texImage1D(1, 2), texImage1D(2, 1); }, {DLM_OP_BindDLTexture}},
      {"one image at level 0", [] { texImage2D(0, 64); }, {DLM_OP_BindDLTexture}},
      {"one image at level 2", [] { texImage2D(2, 16); }, {DLM_OP_RealTexImage2D}},
      {"levels 1 to 3", [] { texImage2D(1, 4), texImage2D(2, 2), texImage2D(3, 1); },
       {DLM_OP_RealTexImage2D, DLM_OP_RealTexImage2D, DLM_OP_RealTexImage2D}},
      {"a level skipped", [] { texImage2D(0, 8), texImage2D(2, 2); }, {DLM_OP_RealTexImage2D, DLM_OP_RealTexImage2D}},
  };
  GLuint name = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t hiddenBefore = hiddenTextures();
    compile(c.calls, name);
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(ops(name), c.ops);
    EXPECT_EQ(hiddenTextures() - hiddenBefore, c.ops == Ops{DLM_OP_BindDLTexture} ? 1u : 0u);
    EXPECT_EQ(ctx->dlm.textureChain, nullptr);
    ++name;
  }
  // A plain record replays its image; the hidden texture's bind its name.
  const auto calls = replay(3);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].index, OCM_IDX_glTexImage2D);
  EXPECT_EQ(replay(1).at(0).index, OCM_IDX_BindDLTexture);
}

// Images wait until a call that depends on them, a primitive or glEndList;
// calls that do not depend on them go ahead of them.
TEST_F(ListsImages, PendingImagesAreSettledBeforeTheCallsThatUseThem) {
  static const GLubyte pixels[64] = {};
  struct Case {
    const char *what;
    std::function<void()> after;
    Ops ops;
  };
  const Case cases[] = {
      {"a primitive and a second image",
       [] {
         glBegin(GL_TRIANGLES);
         for (int i = 0; i < 3; ++i) glVertex3f(float(i), 0, 0);
         glEnd();
         texImage2D(0, 2);
       },
       {DLM_OP_BindDLTexture, DLM_OP_FastPackedPrimitive, DLM_OP_BindDLTexture}},
      {"glBindTexture", [] { glBindTexture(GL_TEXTURE_2D, 3); }, {DLM_OP_BindDLTexture, DLM_OP_BindTexture}},
      {"glEnable", [] { glEnable(GL_TEXTURE_2D); }, {DLM_OP_Enable, DLM_OP_BindDLTexture}},
      {"glPushAttrib", [] { glPushAttrib(GL_TEXTURE_BIT); }, {DLM_OP_PushAttrib, DLM_OP_BindDLTexture}},
      {"glPopAttrib", [] { glPopAttrib(); }, {DLM_OP_BindDLTexture, DLM_OP_PopAttrib}},
      {"glBitmap", [] { glBitmap(8, 1, 0, 0, 0, 0, pixels); }, {DLM_OP_BindDLTexture, DLM_OP_Bitmap}},
      {"glDrawPixels", [] { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       {DLM_OP_BindDLTexture, DLM_OP_DrawPixels}},
      {"glTexSubImage1D", [] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       {DLM_OP_BindDLTexture, DLM_OP_TexSubImage1D}},
      {"glTexSubImage2D", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       {DLM_OP_BindDLTexture, DLM_OP_TexSubImage2D}},
      {"glTexImage3DEXT",
       [] { glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       {DLM_OP_BindDLTexture, DLM_OP_TexImage3DEXT}},
      {"glTexSubImage3DEXT",
       [] { glTexSubImage3DEXT(kTexture3D, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       {DLM_OP_BindDLTexture, DLM_OP_TexSubImage3DEXT}},
      {"an error of an image call", [] { glDrawPixels(-1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       {DLM_OP_BindDLTexture, DLM_OP_SetError}},
  };
  GLuint name = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    compile([&] {
      texImage2D(0, 4);
      c.after();
    }, name);
    EXPECT_EQ(ops(name), c.ops);
    ++name;
  }
  // An image compiled inside an open primitive ends it first.
  compile([] {
    glBegin(GL_POINTS);
    glVertex2f(0, 0);
    texImage2D(0, 2);
    glVertex2f(1, 1);
    glEnd();
  }, name);
  const Ops split = ops(name);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[1], DLM_OP_BindDLTexture);
}

// Deleting a list releases its hidden textures and frees its own copies
// (the sanitizer build's leak check sees the rest); releasing a hidden
// texture that is gone already does nothing.
TEST_F(ListsImages, DeletingAListReleasesItsTexturesAndCopies) {
  static const GLubyte pixels[4 * 4 * 4 * 4] = {};
  compile([] {
    texImage2D(0, 2), texImage2D(1, 1);
    glTexImage3DEXT(kTexture3D, 0, GL_RGBA, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glTexSubImage3DEXT(kTexture3D, 0, 0, 0, 0, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    texImage2D(0, 8), texImage2D(1, 2);
  });
  ASSERT_EQ(ops(), (Ops{DLM_OP_BindDLTexture, DLM_OP_TexImage3DEXT, DLM_OP_TexSubImage3DEXT, DLM_OP_RealTexImage2D,
                        DLM_OP_RealTexImage2D}));
  const GLuint hidden = static_cast<BindDLTextureCommand *>(records(1)[0])->texelID;
  glDeleteLists(1, 1);
  ASSERT_EQ(listTextureReleases().size(), 1u);
  EXPECT_EQ(listTextureReleases()[0].target, GLenum(GL_TEXTURE_2D));
  EXPECT_EQ(listTextureReleases()[0].name, hidden);

  ASSERT_NE(vtOgl_lookupHiddenTexture(ctx->ogl.listTextures, hidden), nullptr);
  __real__Z23vtOgl_deleteListTexturejj(GL_TEXTURE_2D, hidden);
  EXPECT_EQ(hiddenTextures(), 0u);
  EXPECT_EQ(vtOgl_lookupHiddenTexture(ctx->ogl.listTextures, hidden), nullptr);
  __real__Z23vtOgl_deleteListTexturejj(GL_TEXTURE_2D, hidden);
  __real__Z23vtOgl_deleteListTexturejj(GL_TEXTURE_1D, 4711);
  EXPECT_EQ(error(), 0u);
}

} // namespace
