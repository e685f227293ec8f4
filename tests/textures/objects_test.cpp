// Texture names, binding, deletion, priorities and residency.
#include "ogl/ogl_capabilities.h"
#include "ogl/ogl_state.h"
#include "textures/texture_fixture.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace textures_test {
namespace {

using texture_device::callsOf;

// The names start at 0, so a call that hands out nothing can be recognised by the zeros it leaves.
std::vector<GLuint> gen(GLsizei n) {
  std::vector<GLuint> names(size_t(n), 0);
  vtOcm_glGenTextures(n, names.data());
  return names;
}

void del(std::vector<GLuint> names) { vtOcm_glDeleteTextures(GLsizei(names.size()), names.data()); }

// The name ranges as (first, count) pairs.
std::vector<std::pair<uint32_t, uint32_t>> ranges(const OglTextureNamespace *ns) {
  // The pairs come in the order of the linked list, so comparing them also checks that the ranges
  // are sorted and that touching ones were merged.
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const OglTextureNameRange *r = ns->nameRanges; r; r = r->next) out.push_back({r->first, r->count});
  return out;
}

using TextureObjects = TextureTest;

TEST_F(TextureObjects, NamesComeFromTheFirstGapOrJustBelowTheFirstRange) {
  EXPECT_EQ(gen(3), (std::vector<GLuint>{1, 2, 3}));
  del({2});
  EXPECT_EQ(gen(1), (std::vector<GLuint>{2})); // the gap after the first range
  del({1, 2});
  EXPECT_EQ(ranges(ogl->textureNamespace), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));
  EXPECT_EQ(gen(1), (std::vector<GLuint>{2})); // just below the range at 3
  // This empties the only range, {2, 2}. With no range left, generation begins again at 1.
  del({2, 3});
  EXPECT_EQ(gen(3), (std::vector<GLuint>{1, 2, 3}));
  del({3});
  EXPECT_EQ(gen(1), (std::vector<GLuint>{3})); // the last name of a range was freed with it
  EXPECT_EQ(takeError(), 0u);
}

// Names a bind made objects for without their being generated are never
// handed out while the objects live, wherever they sit among the generated
// ones; deleting such an object frees its name like a generated one.
TEST_F(TextureObjects, GenerationSkipsNamesABindMadeObjectsFor) {
  using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
  // Names 1 and 2 enter the ranges through the bind alone, which is why generation goes on with 3.
  vtOcm_glBindTexture(GL_TEXTURE_2D, 1);
  vtOcm_glBindTexture(GL_TEXTURE_2D, 2);
  EXPECT_EQ(gen(2), (std::vector<GLuint>{3, 4}));
  vtOcm_glBindTexture(GL_TEXTURE_1D, 6);  // apart from every range
  vtOcm_glBindTexture(GL_TEXTURE_1D, 10); // another
  vtOcm_glBindTexture(GL_TEXTURE_1D, 9);  // joins the one above it
  // Generation ends at 0x7FFFFFFF, so this name can never collide with a generated one and gets no
  // range in the check below.
  vtOcm_glBindTexture(GL_TEXTURE_1D, 0x80000000u); // past the last name handed out
  EXPECT_EQ(ranges(ogl->textureNamespace), (Ranges{{1, 4}, {6, 1}, {9, 2}}));
  EXPECT_EQ(gen(1), (std::vector<GLuint>{5})); // the gap, which joins two ranges
  EXPECT_EQ(ranges(ogl->textureNamespace), (Ranges{{1, 6}, {9, 2}}));
  vtOcm_glBindTexture(GL_TEXTURE_1D, 8); // joins the one below it
  vtOcm_glBindTexture(GL_TEXTURE_1D, 7); // and fills the last gap
  vtOcm_glBindTexture(GL_TEXTURE_2D, 3); // generated already: nothing changes
  // Name 8 turned {9, 2} into {8, 3}, and 7 then closed the space between that and {1, 6}, leaving
  // a single run of ten.
  EXPECT_EQ(ranges(ogl->textureNamespace), (Ranges{{1, 10}}));
  EXPECT_EQ(gen(2), (std::vector<GLuint>{11, 12}));
  del({2, 8});
  // A request for several names takes consecutive ones. The gaps at 2 and 8 hold one name each, so
  // two names come from behind 12, and the single requests below then fill the gaps from the
  // lowest up.
  EXPECT_EQ(gen(2), (std::vector<GLuint>{13, 14})); // no gap of two
  EXPECT_EQ(gen(1), (std::vector<GLuint>{2}));
  EXPECT_EQ(gen(1), (std::vector<GLuint>{8}));
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(TextureObjects, ABoundNameBelowEveryGeneratedOneIsSkippedToo) {
  // The range {4, 1} leaves exactly three names beneath it, so a request for three just fits. The
  // next single name follows the merged run of 1 to 4.
  vtOcm_glBindTexture(GL_TEXTURE_2D, 4);
  EXPECT_EQ(gen(3), (std::vector<GLuint>{1, 2, 3})); // just below the bound name
  EXPECT_EQ(gen(1), (std::vector<GLuint>{5}));
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(TextureObjects, DeletingFiveZeroSevenFreesExactlyFiveAndSeven) {
  gen(7);
  // Taking 5 out of the run 1 to 7 splits it into {1, 4} and {6, 2}, and taking out 7 shortens the
  // second to {6, 1}. The 0 between them changes no range.
  del({5, 0, 7});
  EXPECT_EQ(ranges(ogl->textureNamespace), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}, {6, 1}}));
  EXPECT_EQ(gen(1), (std::vector<GLuint>{5}));
  EXPECT_EQ(gen(1), (std::vector<GLuint>{7}));
}

TEST_F(TextureObjects, GenerationChecksItsCountAndStopsBeforePassingTheLastName) {
  GLuint name = 99;
  vtOcm_glGenTextures(-1, &name);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  gen(1);
  // Stretching the range by hand stands in for generating two billion names; only 0x7FFFFFFF is
  // left free.
  ogl->textureNamespace->nameRanges->count = 0x7FFFFFFE; // names 1 .. 2^31 - 2 are taken
  // Two names no longer fit, so the array keeps its zeros, and no error is raised. The caller can
  // see the failure only in the names, while a request for one name still succeeds.
  std::vector<GLuint> two = gen(2);
  EXPECT_EQ(two, (std::vector<GLuint>{0, 0}));
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gen(1), (std::vector<GLuint>{0x7FFFFFFF}));
}

TEST_F(TextureObjects, BindingWithTheWrongTargetChangesNoBinding) {
  // The first bind fixes an object's target, here one-dimensional, so a later bind of the same
  // name to the 2D target is an invalid operation.
  const GLuint name = newTexture(GL_TEXTURE_1D);
  OglTextureObject *const before[3] = {bound(0), bound(1), bound(2)};
  vtOcm_glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(bound(t), before[t]);
  // The target is judged before the name: this one yields GL_INVALID_ENUM, although the object's
  // own target does not match either.
  vtOcm_glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_ENUM));
}

TEST_F(TextureObjects, ANewObjectStartsFromTheInitialParametersAndKeepsItsOwnWhenUnbound) {
  vtOcm_glBindTexture(GL_TEXTURE_2D, 40); // never generated: made all the same
  ASSERT_NE(vtOgl_lookupTexture(40), nullptr);
  // The live record of the 2D target follows the bound object. After the switch to 41 it shows the
  // initial filter, while 40 has kept GL_LINEAR in its own params, and binding 40 again brings
  // that back.
  vtOcm_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  vtOcm_glBindTexture(GL_TEXTURE_2D, 41);
  EXPECT_EQ(ogl->texture.textureParams[1].textureMinFilter, uint32_t(GL_NEAREST_MIPMAP_LINEAR));
  EXPECT_EQ(ogl->texture.textureParams[1].name, 41u);
  EXPECT_EQ(vtOgl_lookupTexture(40)->params.textureMinFilter, uint32_t(GL_LINEAR));
  vtOcm_glBindTexture(GL_TEXTURE_2D, 40);
  EXPECT_EQ(ogl->texture.textureParams[1].textureMinFilter, uint32_t(GL_LINEAR));
}

TEST_F(TextureObjects, DeletingTheTextureInUseMakesTheDefaultCurrentAndReportsTheBinding) {
  const GLuint name = newTexture(GL_TEXTURE_2D);
  // Being bound is not enough to be the current texture. The 2D target has to be enabled and the
  // choice updated before the delete has a texture in use to replace.
  ogl->enableWords[OGL_ENABLE_WORD_TRANSFORM] |= OGL_ENABLE_TEXTURE_2D;
  vtOgl_updateCurrentTexture();
  ASSERT_EQ(ogl->currentTexture, vtOgl_lookupTexture(name));
  // Throws away the notifications gathered during the setup, so the comparison below sees those of
  // the delete alone.
  taken();
  del({name});
  EXPECT_EQ(ogl->currentTexture, ogl->defaultTextures[1]);
  EXPECT_EQ(taken(), (std::vector<Notification>{pipeline(PCM_STATE_TEXTURE_BINDING)}));
  EXPECT_EQ(vtOgl_lookupTexture(name), nullptr);
}

TEST_F(TextureObjects, PrioritiesAreClampedAndNamesWithoutObjectsSkipped) {
  const GLuint a = newTexture(GL_TEXTURE_2D), b = newTexture(GL_TEXTURE_1D);
  // Of these four entries only a and b lead to an object that is changed, hence two priority calls
  // to the device. Their values -0.5 and 7 are clamped to 0 and 1.
  const GLuint names[] = {0, a, 77, b};
  const GLclampf priorities[] = {0.5f, -0.5f, 0.5f, 7.0f};
  vtOcm_glPrioritizeTextures(4, names, priorities);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(vtOgl_lookupTexture(a)->params.texturePriority, 0.0f);
  EXPECT_EQ(vtOgl_lookupTexture(b)->params.texturePriority, 1.0f);
  // Both are bound here: the live records follow.
  EXPECT_EQ(ogl->texture.textureParams[1].texturePriority, 0.0f);
  EXPECT_EQ(ogl->texture.textureParams[0].texturePriority, 1.0f);
  EXPECT_EQ(callsOf(SLOT_SET_PRIORITY).size(), 2u);
  const GLuint one[] = {a};
  // Negative zero is not less than zero, so the clamp lets it through with its sign. Since -0.0f
  // == 0.0f holds, only signbit can tell the two apart.
  const GLclampf negativeZero[] = {-0.0f};
  vtOcm_glPrioritizeTextures(1, one, negativeZero);
  EXPECT_TRUE(std::signbit(vtOgl_lookupTexture(a)->params.texturePriority));
  vtOcm_glPrioritizeTextures(-1, one, negativeZero);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
}

// The entries are written for an answer of GL_FALSE only, each examined
// one then (those before the first texture not resident GL_TRUE).
TEST_F(TextureObjects, ResidencyWritesTheEntriesOnlyWhenNotAllAreResidentAndStopsAtTheFirstBadName) {
  const GLuint a = newTexture(GL_TEXTURE_2D), b = newTexture(GL_TEXTURE_2D), c = newTexture(GL_TEXTURE_2D);
  // The device's answers are keyed by object, so b alone is reported as not resident.
  texture_device::answers().resident[vtOgl_lookupTexture(b)] = 0;
  {
    const GLuint names[] = {a, b, c};
    // The value 7 is neither GL_TRUE nor GL_FALSE, so an entry the call did not write stays
    // recognisable.
    GLboolean out[3] = {7, 7, 7};
    EXPECT_EQ(vtOcm_glAreTexturesResident(3, names, out), GLboolean(GL_FALSE));
    EXPECT_EQ(std::vector<GLboolean>(out, out + 3), (std::vector<GLboolean>{GL_TRUE, GL_FALSE, GL_TRUE}));
    EXPECT_EQ(takeError(), 0u);
  }
  {
    const GLuint names[] = {a, 99, c};
    GLboolean out[3] = {7, 7, 7};
    EXPECT_EQ(vtOcm_glAreTexturesResident(3, names, out), GLboolean(GL_FALSE));
    // Name 99 has no object and ends the walk. Its own entry becomes GL_FALSE, while the entry for
    // a, already passed, and the one for c, never reached, both keep their 7.
    EXPECT_EQ(std::vector<GLboolean>(out, out + 3), (std::vector<GLboolean>{7, GL_FALSE, 7}));
    EXPECT_EQ(takeError(), uint32_t(GL_INVALID_VALUE));
  }
  const GLuint names[] = {a, c};
  GLboolean out[2] = {7, 7};
  EXPECT_EQ(vtOcm_glAreTexturesResident(2, names, out), GLboolean(GL_TRUE));
  EXPECT_EQ(std::vector<GLboolean>(out, out + 2), (std::vector<GLboolean>{7, 7})) << "all resident: untouched";
  // An empty request answers GL_FALSE, although no texture in it is missing from the device.
  EXPECT_EQ(vtOcm_glAreTexturesResident(0, names, out), GLboolean(GL_FALSE));
  setInsideBegin(true);
  EXPECT_EQ(vtOcm_glAreTexturesResident(2, names, out), GLboolean(GL_FALSE));
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
}

TEST_F(TextureObjects, EveryObjectCommandIsRefusedBetweenBeginAndEnd) {
  setInsideBegin(true);
  // The start value of 5 shows that the refused call wrote no name.
  GLuint name = 5;
  vtOcm_glGenTextures(1, &name);
  EXPECT_EQ(name, 5u);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  vtOcm_glBindTexture(GL_TEXTURE_2D, 3);
  EXPECT_EQ(takeError(), uint32_t(GL_INVALID_OPERATION));
  // The refusal has to come before the bind makes an object for an unknown name, or 3 would now be
  // found.
  EXPECT_EQ(vtOgl_lookupTexture(3), nullptr);
}

// A second context sharing the first one's namespace, as list sharing makes
// it.
class SharedTextureObjects : public TextureTest {
 protected:
  // The second context first gets a complete state of its own, then trades its namespace and its
  // hidden texture list for those of the first context.
  void SetUp() override {
    TextureTest::SetUp();
    other = TestContext::make();
    const SumPixelFormat format{};
    ASSERT_EQ(vtOgl_initState(&other->ogl, &other->ocm, &format), 0);
    other->record.diPublicContext = &otherDi;
    other->record.dsmPublicContext = &dsm;
    otherDi.oglContext = &other->ogl;
    // Both structures made by vtOgl_initState are released before their pointers are overwritten,
    // since nothing else would free them afterwards.
    vtOgl_releaseTextureNamespace(other->ogl.textureNamespace, nullptr, 0, nullptr);
    vtOgl_releaseListTextureList(other->ogl.listTextures);
    other->ogl.textureNamespace = ogl->textureNamespace;
    other->ogl.listTextures = ogl->listTextures;
    // Each shared structure now has two owners. Without the extra counts, destroying the second
    // state would release what the first context still uses.
    ++ogl->textureNamespace->refCount;
    ++ogl->listTextures->refCount;
  }
  void TearDown() override {
    // The second state is destroyed with its own context current; the first is made current again
    // before the base fixture tears it down.
    other->makeCurrent();
    vtOgl_destroyState(&other->ogl, nullptr, nullptr);
    ctx->makeCurrent();
    TextureTest::TearDown();
  }
  std::unique_ptr<TestContext> other;
  DiPublicContext otherDi{};
};

TEST_F(SharedTextureObjects, ADeletedNameLeavesAtOnceAndItsObjectLivesWhileAnotherContextHasItBound) {
  const GLuint name = newTexture(GL_TEXTURE_2D);
  OglTextureObject *object = bound(1);
  other->makeCurrent();
  vtOcm_glBindTexture(GL_TEXTURE_2D, name);
  ASSERT_EQ(other->ogl.boundTextures[1], object);
  // One reference belongs to the name and one to each of the two bindings. The delete below drops
  // the name's and this context's, which leaves 1.
  EXPECT_EQ(object->refCount, 3u);

  ctx->makeCurrent();
  del({name});
  del({name}); // a second delete finds nothing to release
  EXPECT_EQ(vtOcm_glIsTexture(name), GLboolean(GL_FALSE));
  EXPECT_EQ(bound(1), ogl->defaultTextures[1]);
  EXPECT_EQ(object->refCount, 1u); // the other context's binding
  EXPECT_EQ(other->ogl.boundTextures[1], object);
  EXPECT_TRUE(callsOf(SLOT_DELETE_HW).empty());

  // The name can be used again at once; the other context keeps its object.
  const GLuint again = newTexture(GL_TEXTURE_2D);
  EXPECT_EQ(again, name);
  EXPECT_NE(bound(1), object);

  other->makeCurrent();
  // Binding 0 brings back the other context's default texture and drops the last reference to the
  // old object, which goes at this moment. From here on its pointer is only compared.
  vtOcm_glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(other->ogl.boundTextures[1], other->ogl.defaultTextures[1]);
  ASSERT_EQ(callsOf(SLOT_DELETE_HW).size(), 1u);
  EXPECT_EQ(callsOf(SLOT_DELETE_HW)[0].object, object);
  ctx->makeCurrent();
  // Both objects had the same name. Freeing the old one must not remove the name from the
  // namespace, where it now leads to the new object.
  EXPECT_EQ(vtOgl_lookupTexture(name), bound(1));
}

TEST_F(SharedTextureObjects, NamesTheOtherContextBoundAreNotHandedOutHere) {
  other->makeCurrent();
  vtOcm_glBindTexture(GL_TEXTURE_1D, 1);
  vtOcm_glBindTexture(GL_TEXTURE_2D, 2);
  ctx->makeCurrent();
  EXPECT_EQ(gen(2), (std::vector<GLuint>{3, 4}));
  // The name already has an object in the shared namespace, so this bind takes that one and makes
  // no second.
  vtOcm_glBindTexture(GL_TEXTURE_2D, 2);
  EXPECT_EQ(bound(1), other->ogl.boundTextures[1]) << "one object for the name";
}

TEST_F(SharedTextureObjects, AContextCopyNeverRenamesTheObjectItsParametersGoBackTo) {
  const GLuint mine = newTexture(GL_TEXTURE_2D);
  vtOcm_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  other->makeCurrent();
  vtOcm_glBindTexture(GL_TEXTURE_2D, 50);
  OglTextureObject *theirs = other->ogl.boundTextures[1];
  // The copy overwrites the live record of a context that has 50 bound. That record holds a name
  // as well as the filters, and if the name came across with them, the next unbind would store it
  // in object 50.
  vtOgl_copyAttributes(ogl, &other->ogl, GL_TEXTURE_BIT);
  // Unbinding moves the live parameters back into the object: the copied GL_NEAREST has to arrive
  // there, while the name has to remain 50.
  vtOcm_glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(theirs->params.name, 50u);
  EXPECT_EQ(theirs->params.textureMagFilter, uint32_t(GL_NEAREST));
  EXPECT_EQ(vtOgl_lookupTexture(50), theirs);
  EXPECT_EQ(vtOgl_lookupTexture(mine)->params.name, mine);
}

TEST_F(SharedTextureObjects, TeardownDropsTheBindingsReferences) {
  const GLuint name = newTexture(GL_TEXTURE_2D);
  OglTextureObject *object = bound(1);
  other->makeCurrent();
  vtOcm_glBindTexture(GL_TEXTURE_2D, name);
  vtOgl_destroyState(&other->ogl, nullptr, nullptr);
  // Destroying the state took one of three references; the name and the first context's binding
  // keep the other two.
  EXPECT_EQ(object->refCount, 2u);
  // A fresh state for the fixture's teardown, allocated as in SetUp.
  ctx->makeCurrent();
  // TearDown destroys this state once more, so it needs a valid one. Clearing the memory removes
  // the pointers left by the first destruction, and vtOgl_initState then supplies a namespace that
  // is not shared, so no counts are raised here.
  std::memset(static_cast<void *>(&other->ogl), 0, sizeof other->ogl);
  const SumPixelFormat format{};
  ASSERT_EQ(vtOgl_initState(&other->ogl, &other->ocm, &format), 0);
}

} // namespace
} // namespace textures_test
