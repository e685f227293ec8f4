// Texture images compiled into display lists: the pending chain, pyramid
// detection, hidden objects and their bind on replay.
#include <algorithm>

#include "dlm/dlm_compile_entries.h"
#include "dlm_command.h"
#include "dlm_list.h"
#include "textures/texture_fixture.h"

namespace textures_test {
namespace {

using texture_device::callsOf;

// The ops of the records of list name, in order.
std::vector<uint32_t> opsOf(DlmContext &dlm, GLuint name) {
  // A name with no entry, or an entry with no list, gives an empty vector, so a comparison with
  // the expected ops fails cleanly instead of following a null pointer.
  std::vector<uint32_t> ops;
  ListEntry *entry = dlm.lists->find(name);
  if (!entry || !entry->list) return ops;
  for (int32_t i = 0; i < entry->list->count; ++i) ops.push_back(uint32_t(entry->list->array[i]->op));
  return ops;
}

// With uint32_t underneath, these names can stand in the braces of a std::vector<uint32_t>, the
// type opsOf returns, without a cast at each use.
enum : uint32_t {
  OP_REAL_TEX_IMAGE_2D = DLM_OP_RealTexImage2D,
  OP_BIND_DL_TEXTURE = DLM_OP_BindDLTexture,
  OP_SET_ERROR = DLM_OP_SetError,
};

// Adds to the texture fixture a way to compile a run of mipmap levels and a view of the hidden
// objects kept in ogl->listTextures. The tests compile between beginList and endList, then replay
// with callList.
class ListTextures : public TextureTest {
 protected:
  // Levels first..last of a size x size mipmap, compiled.
  void compileMipmap(int size, int first, int last) {
    // The side starts at size >> first and halves down to a floor of 1: size 64 with levels 0 to 6
    // gives 64, 32, 16, 8, 4, 2, 1. The pixels die at the end of each pass, so the list must hold
    // its own copy for a later replay.
    for (int level = first, s = size >> first; level <= last; ++level, s = s > 1 ? s / 2 : 1) {
      const std::vector<unsigned char> pixels = rgbaImage(s, s);
      vtDlm_compileTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, s, s, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
  }
  size_t hiddenCount() const {
    size_t n = 0;
    for (const OglListTextureNode *node = ogl->listTextures->head; node; node = node->next) ++n;
    return n;
  }
  // The head is not checked, so call this only after a compile that made a hidden object and
  // before the list is deleted.
  OglTextureObject *firstHidden() const { return ogl->listTextures->head->object; }
};

// Seven images, from 64 x 64 down to 1 x 1, end up as a single bind record. Loading waits for the
// first replay, which makes the seven sub-image calls; the second replay finds nothing pending and
// makes none.
TEST_F(ListTextures, AWholeMipmapBecomesOneHiddenObjectLoadedOnce) {
  beginList();
  compileMipmap(64, 0, 6);
  EXPECT_EQ(ogl->pendingError, 0u);
  endList(1);
  EXPECT_EQ(opsOf(dlm, 1), (std::vector<uint32_t>{OP_BIND_DL_TEXTURE}));
  ASSERT_EQ(hiddenCount(), 1u);
  OglTextureObject *hidden = firstHidden();
  EXPECT_EQ(hidden->imagesPending, 1u);
  EXPECT_TRUE(callsOf(SLOT_TEX_SUB_IMAGE_2D).empty()); // nothing loaded while compiling

  newTexture(GL_TEXTURE_2D);
  OglTextureObject *borrower = bound(1);
  callList(1);
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_2D).size(), 7u);
  EXPECT_EQ(hidden->imagesPending, 0u);
  EXPECT_NE(borrower->flags & TEXF_BORROWED_STORAGE, 0u);
  EXPECT_EQ(borrower->levels[3].data, hidden->levels[3].data); // the same storage, not a copy
  EXPECT_EQ(borrower->levelCount, 7u);
  // The replay lends storage and leaves the binding alone: the application's own object stays
  // bound, and the live parameters still carry its name.
  EXPECT_EQ(bound(1), borrower);
  EXPECT_EQ(borrower->params.name, ogl->texture.textureParams[1].name);
  callList(1);
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_2D).size(), 7u);
  EXPECT_EQ(takeError(), 0u);
}

// Sides 64 and 32 stay two separate image records, while sides 4 and 2 already count as a pyramid
// although the 1 x 1 level was never given.
TEST_F(ListTextures, TwoLevelsOfALargeImageAreNoPyramidButOfAFourByFourAre) {
  beginList();
  compileMipmap(64, 0, 1);
  endList(1);
  EXPECT_EQ(opsOf(dlm, 1), (std::vector<uint32_t>{OP_REAL_TEX_IMAGE_2D, OP_REAL_TEX_IMAGE_2D}));
  EXPECT_EQ(hiddenCount(), 0u);
  newTexture(GL_TEXTURE_2D);
  callList(1);
  EXPECT_EQ(bound(1)->levels[1].width, 32u);
  EXPECT_EQ(bound(1)->flags & TEXF_BORROWED_STORAGE, 0u);

  beginList();
  compileMipmap(4, 0, 1);
  endList(2);
  EXPECT_EQ(opsOf(dlm, 2), (std::vector<uint32_t>{OP_BIND_DL_TEXTURE}));
}

TEST_F(ListTextures, AFaultyImageRecordsItsErrorInTheListAndLeavesThePendingOne) {
  ogl->pendingError = GL_STACK_OVERFLOW;
  beginList();
  // Width 6 is not a power of two, which is what makes this image faulty; height 4 would be
  // accepted.
  const std::vector<unsigned char> pixels = rgbaImage(6, 4);
  vtDlm_compileTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 6, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(ogl->pendingError, uint32_t(GL_STACK_OVERFLOW));
  // The first compile showed that an older error is not overwritten. With the slot cleared, the
  // second one shows that a compile does not fill an empty slot either.
  ogl->pendingError = 0;
  vtDlm_compileTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 6, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(ogl->pendingError, 0u);
  endList(1);
  EXPECT_EQ(opsOf(dlm, 1), (std::vector<uint32_t>{OP_SET_ERROR, OP_SET_ERROR}));
  callList(1);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  // A device that cannot hold the texture refuses a real target only.
  texture_device::answers().fitsProxy = 0;
  EXPECT_FALSE(vtOgl_checkListTexImage(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE));
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  EXPECT_FALSE(vtOgl_checkListTexImage(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE));
  EXPECT_EQ(takeError(), 0u);
}

// Hidden names are looked up in ogl->listTextures, apart from the names the GL commands work on.
// The same number can therefore stand for an application texture and a hidden one at once.
TEST_F(ListTextures, HiddenObjectsAreOutOfTheApplicationsReach) {
  beginList();
  compileMipmap(4, 0, 2);
  endList(1);
  OglTextureObject *hidden = firstHidden();
  const GLuint hiddenName = hidden->params.name;
  EXPECT_EQ(vtOcm_glIsTexture(hiddenName), GLboolean(GL_FALSE));
  vtOcm_glDeleteTextures(1, &hiddenName);
  // The one reference is the list's own; a borrower adds a second.
  EXPECT_EQ(hidden->refCount, 1u);
  vtOcm_glBindTexture(GL_TEXTURE_1D, hiddenName); // a name of the application's own
  EXPECT_NE(bound(0), hidden);
  EXPECT_EQ(vtOgl_lookupHiddenTexture(ogl->listTextures, hiddenName), hidden);
  // A replay whose hidden object is gone binds nothing.
  vtOgl_BindDLTexture(GL_TEXTURE_2D, 4711);
  EXPECT_EQ(bound(1)->flags, 0u);
}

TEST_F(ListTextures, ANewImageGivesTheBorrowerPrivateStorageAndTheListKeepsItsImages) {
  beginList();
  compileMipmap(4, 0, 2);
  endList(1);
  OglTextureObject *hidden = firstHidden();
  newTexture(GL_TEXTURE_2D);
  OglTextureObject *borrower = bound(1);
  callList(1);
  ASSERT_NE(borrower->flags & TEXF_BORROWED_STORAGE, 0u);
  EXPECT_EQ(hidden->refCount, 2u);
  // The offset is byte 28, one row of 6 texels and one texel more at 4 bytes each. The same byte
  // is read from both objects after the write below.
  const unsigned char firstTexel = *(static_cast<unsigned char *>(hidden->levels[0].data) + 6 * 4 + 4);

  // These 64 bytes of 200 cover the whole 4 x 4 level, so the byte at the saved offset has to read
  // 200 in the borrower.
  const std::vector<unsigned char> other(4 * 4 * 4, 200);
  vtOcm_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, other.data());
  // A write to borrowed storage separates the two objects first: the flag goes, the hidden object
  // drops from two references to one, and its texels keep their old value for later replays.
  EXPECT_EQ(borrower->flags & TEXF_BORROWED_STORAGE, 0u);
  EXPECT_NE(borrower->levels[0].data, hidden->levels[0].data);
  EXPECT_EQ(hidden->refCount, 1u);
  EXPECT_EQ(*(static_cast<unsigned char *>(hidden->levels[0].data) + 6 * 4 + 4), firstTexel);
  EXPECT_EQ(*(static_cast<unsigned char *>(borrower->levels[0].data) + 6 * 4 + 4), 200);
  // The private copy kept the lower levels.
  EXPECT_EQ(borrower->levels[2].width, 1u);
  EXPECT_NE(borrower->levels[2].data, nullptr);

  // At 8 x 8 the borrower no longer matches the list, so the width of 4 after the replay can only
  // have come from the list's images.
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  callList(1); // borrows again, from the images of the list
  EXPECT_EQ(borrower->levels[0].data, hidden->levels[0].data);
  EXPECT_EQ(borrower->levels[0].width, 4u);
}

TEST_F(ListTextures, DeletingTheListLeavesTheBorrowerItsStorageUntilItLetsGo) {
  beginList();
  compileMipmap(4, 0, 2);
  endList(1);
  OglTextureObject *hidden = firstHidden();
  const GLuint name = newTexture(GL_TEXTURE_2D);
  callList(1);
  // Both objects get device texture 12 by hand, so the checks below can tell whether deleting the
  // list takes it away from the borrower.
  hidden->deviceTexture = 12;
  bound(1)->deviceTexture = 12;
  texture_device::reset();
  // This drops the list's reference only. The hidden object leaves ogl->listTextures but stays
  // allocated through the borrower's reference, so the pointer may still be read until the
  // borrower is deleted.
  dlm.lists->deleteName(&ctx->record, 1);
  EXPECT_EQ(hiddenCount(), 0u);
  // The borrower draws on from the device texture of the storage it holds.
  EXPECT_EQ(bound(1)->deviceTexture, 12);
  EXPECT_TRUE(callsOf(SLOT_DELETE_HW).empty());
  EXPECT_EQ(hidden->refCount, 1u); // the borrower's reference
  EXPECT_EQ(static_cast<unsigned char *>(bound(1)->levels[0].data)[0], 0x81);
  vtOcm_glDeleteTextures(1, &name); // the borrower goes, and the hidden object with it
  EXPECT_EQ(vtOgl_lookupHiddenTexture(ogl->listTextures, 1), nullptr);
  // The device texture went with the storage.
  const std::vector<texture_device::Call> deletes = callsOf(SLOT_DELETE_HW);
  // The object is gone by now, so hidden serves only as an address to compare and must not be
  // dereferenced. Exactly one delete may name it, although two objects carried the device texture.
  EXPECT_EQ(std::count_if(deletes.begin(), deletes.end(), [&](const auto &c) { return c.object == hidden; }), 1);
}

TEST_F(ListTextures, AnImageAloneAtALowerLevelAddsToTheBoundTexture) {
  // Not a texture of its own: level 2 joins the levels the bound object has.
  beginList();
  // Side 16 is 64 >> 2, the size level 2 needs under the 64 x 64 base defined before the replay.
  const std::vector<unsigned char> pixels = rgbaImage(16, 16);
  vtDlm_compileTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // A proxy is answered at once and never recorded.
  vtDlm_compileTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  endList(1);
  EXPECT_EQ(opsOf(dlm, 1), (std::vector<uint32_t>{OP_REAL_TEX_IMAGE_2D}));
  EXPECT_EQ(hiddenCount(), 0u);
  newTexture(GL_TEXTURE_2D);
  const std::vector<unsigned char> base = rgbaImage(64, 64);
  vtOcm_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
  callList(1);
  EXPECT_EQ(bound(1)->flags & TEXF_BORROWED_STORAGE, 0u);
  EXPECT_EQ(bound(1)->levels[0].width, 64u);
  EXPECT_EQ(bound(1)->levels[2].width, 16u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ListTextures, CompileAndExecuteDefinesAtOnceAndStillRecordsOneDimensionalPyramids) {
  newTexture(GL_TEXTURE_1D);
  beginList(GL_COMPILE_AND_EXECUTE);
  // Levels 0, 1 and 2 get sizes 4, 2 and 1; the loop ends when 1 / 2 gives 0.
  for (GLint level = 0, size = 4; size >= 1; ++level, size /= 2) {
    const std::vector<unsigned char> pixels = rgbaImage(size, 1);
    vtDlm_compileTexImage1D(GL_TEXTURE_1D, level, GL_RGBA8, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  EXPECT_EQ(bound(0)->levels[2].width, 1u); // executed already
  // Each compile call also ran at once on the bound texture, which makes three loads. The hidden
  // object still has its own three images pending, so the replay brings the count to six.
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_1D).size(), 3u);
  endList(1);
  EXPECT_EQ(opsOf(dlm, 1), (std::vector<uint32_t>{OP_BIND_DL_TEXTURE}));
  ASSERT_EQ(hiddenCount(), 1u);
  EXPECT_EQ(firstHidden()->target, OGL_TARGET_1D);
  EXPECT_EQ(firstHidden()->pendingImages->height, 1);
  callList(1);
  EXPECT_NE(bound(0)->flags & TEXF_BORROWED_STORAGE, 0u);
  EXPECT_EQ(callsOf(SLOT_TEX_SUB_IMAGE_1D).size(), 6u);
}

TEST_F(ListTextures, ADestroyedCompilationFreesTheImagesNoListTook) {
  // There is no endList here, so the two images are still on the pending chain when the compile
  // context is destroyed, and the context has to free them.
  beginList();
  compileMipmap(4, 0, 1);
  ASSERT_NE(dlm.textureChain, nullptr);
  ASSERT_NE(dlm.textureChain->pixels, nullptr);
  vtDlm_destroyContext(&dlm); // the leak check of the sanitizer build sees the rest
  EXPECT_EQ(dlm.textureChain, nullptr);
}

// The result is the number of values in one control point of an evaluator map, such as 4 for
// GL_MAP2_VERTEX_4; a target that is no such map gives -1.
TEST_F(ListTextures, ValuesPerControlPoint) {
  EXPECT_EQ(vtOgl_mapComponents(GL_MAP2_VERTEX_4), 4);
  EXPECT_EQ(vtOgl_mapComponents(GL_MAP1_NORMAL), 3);
  EXPECT_EQ(vtOgl_mapComponents(GL_MAP2_TEXTURE_COORD_2), 2);
  EXPECT_EQ(vtOgl_mapComponents(GL_MAP1_INDEX), 1);
  EXPECT_EQ(vtOgl_mapComponents(GL_TEXTURE_2D), -1);
}

} // namespace
} // namespace textures_test
