// Deleting, copying and sharing contexts: deletion of a bound context,
// refusals, the process-exit rule, the attribute groups a copy moves, and
// the checks of list sharing.
#include "alloc_tracker.h"
#include "contexts/contexts_fixture.h"
#include "contexts/worker.h"
#include "dlm_services.h"
#include "doubles/icd/test_heap.h"
#include "glob/glob_process_state.h"
#include "glob_entry_points.h"
#include "glob_process.h"
#include "ogl_context.h"
#include "pcm_services.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <cstring>
#include <span>

namespace contexts_test {
namespace {

using IcdContextLifecycle = ContextsTest;

// The deletion has to release the calling thread's binding itself, and the device module must
// still see the context as current while its device context is destroyed. Both halves are checked,
// what the module saw during the call and what is left afterwards.
TEST_F(IcdContextLifecycle, DeletingTheCallingThreadsContextReleasesItFirst) {
  GlobContextRecord *record = create(dc);
  ASSERT_NE(bind(record, dc), nullptr);
  // Read while the record still exists. After the deletion, record and di serve only as addresses
  // to compare and must not be dereferenced.
  const DiPublicContext *di = record->diPublicContext;
  // The mark is taken after the bind, so the bind's own device calls stay out of the comparison
  // below.
  const uint32_t mark = recdsm()->callCount;
  EXPECT_TRUE(DrvDeleteContext(record));
  forget(record);
  std::vector<int> slots;
  for (const RecDsmCall &call : loggedCalls(mark)) slots.push_back(call.slot);
  // Comparing whole vectors checks order and count together: a missing call, an extra one or 102
  // before 149 all fail.
  EXPECT_EQ(slots, (std::vector<int>{149, 102})) << "finish at the release, then the device context goes";
  // The device module ran with the context current and its device exported.
  const RecDsmView &seen = recdsm()->atDestroyDeviceContext;
  EXPECT_EQ(seen.current, record);
  EXPECT_EQ(seen.singleThreaded, 1);
  EXPECT_EQ(seen.exportedDi, di);
  // Nothing names the freed record any more.
  EXPECT_EQ(shortcutState(), (ShortcutState{nullptr, 0, 1, {}}));
}

// The dying context must take the place of the bound one for the device call and the bound one
// must come back afterwards. The snapshot at the end proves the return, the recorded view proves
// the exchange.
TEST_F(IcdContextLifecycle, DeletingAnotherContextKeepsTheThreadsBinding) {
  GlobContextRecord *bound = create(dc);
  GlobContextRecord *other = create(dc);
  ASSERT_NE(bind(bound, dc), nullptr);
  const ShortcutState before = shortcutState();
  EXPECT_TRUE(DrvDeleteContext(other));
  forget(other);
  EXPECT_EQ(shortcutState(), before);
  // The module saw the dying context as current although this thread is bound to another one, so
  // the current context is switched for the length of the call.
  EXPECT_EQ(recdsm()->atDestroyDeviceContext.current, other);
  EXPECT_EQ(recdsm()->atDestroyDeviceContext.singleThreaded, 0) << "a context is exported meanwhile";
}

// Refusals that depend on the binding are tried first with the context held by a worker thread,
// then the same copy is repeated after its release. The success at the end shows that nothing but
// the binding caused the refusal.
TEST_F(IcdContextLifecycle, AContextBoundOnAnotherThreadIsNotDeletedOrCopiedInto) {
  GlobContextRecord *record = create(dc);
  GlobContextRecord *source = create(dc);
  Worker other;
  // An ASSERT inside the lambda leaves only the lambda. If the bind failed the test would go on,
  // and the bound-thread count below would show it.
  other.run([&] { ASSERT_NE(bind(record, dc), nullptr); });
  const uint32_t mark = recdsm()->callCount;
  // 0.25 and 0.75 are exact in binary, so plain float equality is enough to tell an untouched
  // destination from a copied one.
  record->oglContext->fog.fogDensity = 0.25f;
  source->oglContext->fog.fogDensity = 0.75f;
  EXPECT_FALSE(DrvDeleteContext(record));
  EXPECT_FALSE(DrvCopyContext(source, record, GL_FOG_BIT));
  EXPECT_EQ(record->oglContext->fog.fogDensity, 0.25f);
  // A refusal must come before any device work, not be undone after it.
  EXPECT_EQ(recdsm()->callCount, mark);
  EXPECT_EQ(vtGlob_boundThreadCount, 1u);
  // The release runs on the worker because the binding belongs to the thread that made it.
  other.run([&] { EXPECT_TRUE(DrvReleaseContext(record)); });
  EXPECT_TRUE(DrvCopyContext(source, record, GL_FOG_BIT));
  EXPECT_EQ(record->oglContext->fog.fogDensity, 0.75f);
}

// Each call has just one thing wrong with it. The copies use the full mask, so an empty mask
// cannot be the reason for the refusal.
TEST_F(IcdContextLifecycle, NullAndIdenticalHandlesAreRefused) {
  GlobContextRecord *record = create(dc);
  EXPECT_FALSE(DrvDeleteContext(nullptr));
  EXPECT_FALSE(DrvCopyContext(record, record, GL_ALL_ATTRIB_BITS));
  EXPECT_FALSE(DrvCopyContext(nullptr, record, GL_ALL_ATTRIB_BITS));
  EXPECT_FALSE(DrvCopyContext(record, nullptr, GL_ALL_ATTRIB_BITS));
  EXPECT_FALSE(DrvShareLists(record, record));
  EXPECT_FALSE(DrvShareLists(nullptr, record));
  EXPECT_FALSE(DrvShareLists(record, nullptr));
}

TEST_F(IcdContextLifecycle, NothingIsTornDownWhileTheProcessExits) {
  GlobContextRecord *record = create(dc);
  const uint32_t mark = recdsm()->callCount;
  // Constructed after the context, so that whatever it records as freed comes from the deletion.
  TestHeap heap;
  vtGlob_processDetach();
  // The deletion reports success yet frees nothing and calls no device function. The record
  // therefore still exists, which is why forget is not called here as it is after the other
  // deletions.
  EXPECT_TRUE(DrvDeleteContext(record));
  // The flag is global to the process. Left set, it would make later deletions skip their teardown
  // as well.
  vtGlob_processDetaching = false;
  EXPECT_TRUE(heap.freed.empty());
  EXPECT_EQ(recdsm()->callCount, mark);
}

// The fields of each attribute group, as bytes.
struct Group {
  uint32_t bit;
  // Takes the context as an argument so that one row can give the matching bytes of both the
  // source and the destination.
  std::span<unsigned char> (*of)(OglContext &);
  // One mask for each of the five enable words. Words left out of an initializer are zero, so {}
  // means that the group owns no enable bit.
  uint32_t enables[5]; // enable bits the group owns
};
// The span refers to the field itself, padding included, and makes no copy. Writing through it
// changes the context, and it is valid only as long as the context is.
template <typename T> std::span<unsigned char> bytes(T &value) {
  return {reinterpret_cast<unsigned char *>(&value), sizeof value};
}
// The enable group has no bytes of its own and owns every bit of the enable words instead. The
// other groups own separate bits, even within one word: in word 2 scissor has bit 0 and the
// evaluators have bits 1 to 19.
const Group kGroups[] = {
    {GL_ENABLE_BIT, [](OglContext &) { return std::span<unsigned char>(); }, {~0u, ~0u, ~0u, ~0u, ~0u}},
    {GL_HINT_BIT, [](OglContext &o) { return bytes(o.hint); }, {}},
    {GL_LIST_BIT, [](OglContext &o) { return bytes(o.listBase); }, {}},
    {GL_CURRENT_BIT, [](OglContext &o) { return bytes(o.current); }, {}},
    {GL_EVAL_BIT, [](OglContext &o) { return bytes(o.eval); }, {0, 0, 0xFFFFE, 0, 0}},
    {GL_TRANSFORM_BIT, [](OglContext &o) { return bytes(o.transform); }, {0, 0, 0, 0xFF, 0}},
    {GL_VIEWPORT_BIT, [](OglContext &o) { return bytes(o.viewport); }, {}},
    {GL_PIXEL_MODE_BIT, [](OglContext &o) { return bytes(o.pixelMode); }, {}},
    {GL_POINT_BIT, [](OglContext &o) { return bytes(o.point); }, {0, 0, 0, 0, 0x1}},
    {GL_LINE_BIT, [](OglContext &o) { return bytes(o.line); }, {0, 0, 0, 0, 0x6}},
    {GL_POLYGON_BIT, [](OglContext &o) { return bytes(o.polygon); }, {0, 0, 0, 0x800, 0xF8}},
    {GL_POLYGON_STIPPLE_BIT, [](OglContext &o) { return bytes(o.polygonStipple); }, {}},
    {GL_TEXTURE_BIT, [](OglContext &o) { return bytes(o.texture); }, {0, 0, 0, 0x7F000, 0}},
    {GL_LIGHTING_BIT, [](OglContext &o) { return bytes(o.lighting); }, {0, ~0u, 0, 0x600, 0}},
    {GL_FOG_BIT, [](OglContext &o) { return bytes(o.fog); }, {0, 0, 0, 0x100, 0}},
    {GL_SCISSOR_BIT, [](OglContext &o) { return bytes(o.scissor); }, {0, 0, 0x1, 0, 0}},
    {GL_COLOR_BUFFER_BIT, [](OglContext &o) { return bytes(o.colorBuffer); }, {0, 0, 0, 0, 0x1F00}},
    {GL_ACCUM_BUFFER_BIT, [](OglContext &o) { return bytes(o.accum); }, {}},
    {GL_DEPTH_BUFFER_BIT, [](OglContext &o) { return bytes(o.depth); }, {0, 0, 0, 0, 0xA000}},
    {GL_STENCIL_BUFFER_BIT, [](OglContext &o) { return bytes(o.stencil); }, {0, 0, 0, 0, 0x4000}},
};

// The source is filled with nonzero patterns and the destination with zeros before each copy.
// Every group in the mask must then match the source and every other group must still be zero, so
// both a missed group and an extra one are caught.
TEST_F(IcdContextLifecycle, CopyMovesTheGroupsOfTheMaskWithTheirEnableFlags) {
  GlobContextRecord *source = create(dc);
  GlobContextRecord *destination = create(dc);
  OglContext &from = *source->oglContext;
  OglContext &to = *destination->oglContext;
  // Remembered before the first copy, because copying texture parameters must not change which
  // objects the destination has bound.
  OglTextureObject *const bound[3] = {to.boundTextures[0], to.boundTextures[1], to.boundTextures[2]};
  for (uint32_t mask : {uint32_t(GL_FOG_BIT), uint32_t(GL_LIGHTING_BIT | GL_STENCIL_BUFFER_BIT),
                        uint32_t(GL_ENABLE_BIT), uint32_t(GL_POLYGON_BIT | GL_TEXTURE_BIT | GL_EVAL_BIT),
                        uint32_t(GL_ALL_ATTRIB_BITS)}) {
    SCOPED_TRACE(testing::Message() << std::hex << mask);
    // Each row gets its own byte value, from 1 upwards, so data copied into the wrong group does
    // not pass as correct, and none of it looks like the zeroed target.
    uint8_t pattern = 1;
    for (const Group &group : kGroups) {
      // Inside this loop source is a span that hides the context record of the same name.
      std::span<unsigned char> source = group.of(from), target = group.of(to);
      std::fill(source.begin(), source.end(), pattern++);
      std::fill(target.begin(), target.end(), 0);
    }
    // With all ones on one side and all zeros on the other, the destination's words show exactly
    // which bits the copy moved.
    std::fill(std::begin(from.enableWords), std::end(from.enableWords), ~0u);
    std::fill(std::begin(to.enableWords), std::end(to.enableWords), 0u);
    EXPECT_TRUE(DrvCopyContext(source, destination, mask));
    if (mask & GL_TEXTURE_BIT)
      for (int target = 0; target < 3; ++target) {
        // The destination's bound objects keep their names and take the
        // copied parameters, which are theirs.
        OglTextureParams &live = to.texture.textureParams[target];
        // The fill has overwritten the source's texture names with the pattern, so a copy that
        // carried names across would show here.
        EXPECT_EQ(live.name, bound[target]->params.name);
        EXPECT_EQ(std::memcmp(&live, &bound[target]->params, sizeof live), 0);
        // The name is the one part that rightly differs. It is made equal only after the checks
        // above, so that the bytewise comparison of the whole texture group can succeed.
        live.name = from.texture.textureParams[target].name; // the rest compares as copied
      }
    uint32_t enables[5] = {};
    for (const Group &group : kGroups) {
      std::span<unsigned char> target = group.of(to);
      const bool copied = (mask & group.bit) != 0;
      // The length comes from the target alone, which is enough because both spans are produced by
      // the same row. For the enable row both are empty and the check passes trivially; its effect
      // is tested through the enable words.
      const bool equal = std::equal(target.begin(), target.end(), group.of(from).begin());
      const bool zero = std::all_of(target.begin(), target.end(), [](unsigned char b) { return b == 0; });
      EXPECT_TRUE(copied ? equal : zero) << "group " << std::hex << group.bit;
      // For lighting with stencil this gives word 1 all ones, word 3 0x600 and word 4 0x4000. For
      // polygon, texture and evaluators it gives word 2 0xFFFFE, word 3 0x800 | 0x7F000 = 0x7F800
      // and word 4 0xF8.
      if (copied)
        for (int word = 0; word < 5; ++word) enables[word] |= group.enables[word];
    }
    for (int word = 0; word < 5; ++word) EXPECT_EQ(to.enableWords[word], enables[word]) << "word " << word;
    for (int target = 0; target < 3; ++target) EXPECT_EQ(to.boundTextures[target], bound[target]);
  }
}

TEST_F(IcdContextLifecycle, CopyingFromTheCurrentContextFetchesTheCurrentValuesOnce) {
  GlobContextRecord *source = create(dc);
  GlobContextRecord *destination = create(dc);
  ASSERT_NE(bind(source, dc), nullptr);
  // Set by hand, without any drawing, so that the copies below find the current context in direct
  // mode. The calls in slot 100 are the fetches being counted.
  source->pcmContext->pcmMode = PCM_DEVICE_DIRECT;
  for (uint32_t mask : {uint32_t(GL_FOG_BIT), uint32_t(GL_CURRENT_BIT | GL_LIGHTING_BIT), uint32_t(GL_LIGHTING_BIT)}) {
    const uint32_t mark = recdsm()->callCount;
    EXPECT_TRUE(DrvCopyContext(source, destination, mask));
    // Fog needs no fetch. The current values and lighting each need one, and asking for both still
    // costs one, not two.
    EXPECT_EQ(loggedCallsOf(100, mark).size(), mask == GL_FOG_BIT ? 0u : 1u) << std::hex << mask;
  }
  // Between two contexts that are not current nothing is fetched.
  GlobContextRecord *third = create(dc);
  uint32_t mark = recdsm()->callCount;
  EXPECT_TRUE(DrvCopyContext(destination, third, GL_CURRENT_BIT));
  EXPECT_TRUE(loggedCallsOf(100, mark).empty());
  // Into the current context its own values are fetched once first, as its
  // release would, so that what the copy leaves keeps them.
  mark = recdsm()->callCount;
  // The same fog mask fetched nothing when this context was the source, so here the fetch depends
  // on the destination being current and not on the mask.
  EXPECT_TRUE(DrvCopyContext(destination, source, GL_FOG_BIT));
  EXPECT_EQ(loggedCallsOf(100, mark).size(), 1u);
  source->pcmContext->pcmMode = PCM_PIPELINE;
}

// The calling thread's current context takes a copy at once: the device
// takes it afresh and every device state group is sent again, as at a bind
// to the same window; a context not current gets it at its next bind.
TEST_F(IcdContextLifecycle, ACopyIntoTheCallingThreadsCurrentContextResendsEveryStateGroup) {
  GlobContextRecord *source = create(dc);
  GlobContextRecord *destination = create(dc);
  ASSERT_NE(bind(destination, dc), nullptr);
  uint32_t mark = recdsm()->callCount;
  EXPECT_TRUE(DrvCopyContext(source, destination, GL_SCISSOR_BIT));
  // The expected log is the call in slot 147 followed by the full resend list, although only the
  // scissor group was copied.
  std::vector<std::pair<int, uint64_t>> rebind = {{147, 0}};
  rebind.insert(rebind.end(), kResend.begin(), kResend.end());
  EXPECT_EQ(slotsAndKinds(loggedCalls(mark)), rebind);
  mark = recdsm()->callCount;
  // The other way round the current context is only read, so the device has nothing to be told.
  EXPECT_TRUE(DrvCopyContext(destination, source, GL_SCISSOR_BIT));
  EXPECT_TRUE(loggedCalls(mark).empty());
}

TEST_F(IcdContextLifecycle, SharingGivesTheSecondContextTheListsAndTexturesOfTheFirst) {
  GlobContextRecord *first = create(dc);
  GlobContextRecord *second = create(dc);
  // Kept because sharing replaces both pointers in the second context, and the old objects can
  // then be recognised only by address.
  OglTextureNamespace *own = second->oglContext->textureNamespace;
  OglListTextureList *ownList = second->oglContext->listTextures;
  TestHeap heap;
  EXPECT_TRUE(DrvShareLists(first, second));
  EXPECT_TRUE(heap.wasFreed(own));
  EXPECT_TRUE(heap.wasFreed(ownList));
  EXPECT_EQ(second->oglContext->textureNamespace, first->oglContext->textureNamespace);
  EXPECT_EQ(second->oglContext->listTextures, first->oglContext->listTextures);
  // Two contexts now hold each shared object, so each count is 2 and the first context's deletion
  // must not free it.
  EXPECT_EQ(first->oglContext->textureNamespace->refCount, 2u);
  EXPECT_EQ(first->oglContext->listTextures->refCount, 2u);
  EXPECT_EQ(second->dlmContext->lists, first->dlmContext->lists);
  EXPECT_EQ(first->dlmContext->lists->refCount, 2u);
}

// A refusal must leave both contexts as they were. The unchanged pointers and the counts of 1 show
// that neither the textures nor the lists were shared halfway.
TEST_F(IcdContextLifecycle, SharingIsRefusedWhenTheSecondContextHasObjectsOrLists) {
  struct Case {
    const char *what;
    void (*prepare)(GlobContextRecord *second);
    void (*undo)(GlobContextRecord *second);
  } cases[] = {
      {"a texture object was created",
       [](GlobContextRecord *s) {
         // The bucket table alone counts as having objects, even with no object in it. It is
         // allocated in the way the namespace expects and stays for the context's teardown, so
         // there is nothing to undo.
         s->oglContext->textureNamespace->buckets = static_cast<OglTextureObject **>(
             vtGlob_calloc(OGL_TEXTURE_BUCKETS, sizeof(OglTextureObject *), ALLOC_CLASS_PROCESS));
       },
       [](GlobContextRecord *) {}},
      // A default object may still borrow a hidden list texture's storage.
      {"a display-list texture was created",
       [](GlobContextRecord *s) {
         s->oglContext->listTextures->hidden.buckets = static_cast<OglTextureObject **>(
             vtGlob_calloc(OGL_TEXTURE_BUCKETS, sizeof(OglTextureObject *), ALLOC_CLASS_PROCESS));
       },
       [](GlobContextRecord *) {}},
      {"lists hold names", [](GlobContextRecord *s) { s->dlmContext->lists->nameCount = 1; },
       [](GlobContextRecord *s) { s->dlmContext->lists->nameCount = 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh pair, so the state prepared for one cannot cause the refusal in the
    // next.
    GlobContextRecord *first = create(dc);
    GlobContextRecord *second = create(dc);
    c.prepare(second);
    OglTextureNamespace *ns = second->oglContext->textureNamespace;
    DlmSharedLists *lists = second->dlmContext->lists;
    EXPECT_FALSE(DrvShareLists(first, second));
    EXPECT_EQ(second->oglContext->textureNamespace, ns);
    EXPECT_EQ(second->dlmContext->lists, lists);
    EXPECT_EQ(first->oglContext->textureNamespace->refCount, 1u);
    EXPECT_EQ(first->dlmContext->lists->refCount, 1u);
    // The name count was raised with no list behind it, so it goes back to 0 before the context is
    // torn down.
    c.undo(second);
  }
}

TEST_F(IcdContextLifecycle, ABuilderThatCannotBeHadLeavesTheListsSharedAndTheTexturesOwn) {
  GlobContextRecord *first = create(dc);
  GlobContextRecord *second = create(dc);
  OglTextureNamespace *own = second->oglContext->textureNamespace;
  TestHeap heap;
  // Makes just the allocation of a builder's size fail, after both contexts have been created
  // normally.
  heap.failSize = sizeof(DlmBuilder);
  EXPECT_FALSE(DrvShareLists(first, second));
  // Unlike the refusals above, this FALSE does not mean that nothing changed: the lists are
  // already shared when the builder fails, and only the texture half is left alone.
  EXPECT_EQ(second->dlmContext->lists, first->dlmContext->lists);
  EXPECT_EQ(second->dlmContext->builder, nullptr);
  EXPECT_EQ(second->oglContext->textureNamespace, own);
}

} // namespace
} // namespace contexts_test
