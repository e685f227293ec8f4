// Kinds a notification has no handler for: those its dirty word can hold
// are only recorded, larger ones change nothing.
#include "dsm_notify.h"
#include "dsm_notify/notify_world.h"

namespace dsm_test {
namespace {

// A row names one notification slot through member pointers, so a single test body can drive all
// four: slot is the call, kinds the dirty word it marks, group the exact value dirtyGroups must
// take. Kinds in markOnly are below 32 and have a bit in that word; those in ignored are 32 or
// more.
struct KindCase {
  const char *name;
  DsmFn_rasterStateChanged DsmPublicContext::*slot;
  uint32_t DsmPrivateContext::*kinds;
  uint32_t group;
  std::vector<uint32_t> markOnly, ignored;
};
// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const KindCase &c, std::ostream *out) { *out << c.name; }

class UnhandledKinds : public NotifyWorld, public ::testing::WithParamInterface<KindCase> {};
class UnhandledKindsClearValues : public NotifyWorld {};

TEST_P(UnhandledKinds, MarkWhatTheWordHoldsAndIgnoreTheRest) {
  const KindCase &c = GetParam();
  start(rgbaFormat(8, 8, 8, 0, 24, 4));
  const auto call = [&](uint32_t kind) { return writesOf([&] { (dsm.*c.slot)(kind); }); };
  for (uint32_t kind : c.markOnly) {
    SCOPED_TRACE(kind);
    // Both words are compared whole, so a bit left by the previous kind would fail the next one.
    priv->*c.kinds = priv->dirtyGroups = 0;
    EXPECT_EQ(call(kind), Writes{});
    EXPECT_EQ(priv->*c.kinds, 1u << kind);
    EXPECT_EQ(priv->dirtyGroups, c.group);
  }
  // A plain 1u << kind is undefined from 32 on, and where the count wraps, kind 32 would mark bit
  // 0 and 33 bit 1; the zero checks catch that.
  for (uint32_t kind : c.ignored) {
    SCOPED_TRACE(kind);
    priv->*c.kinds = priv->dirtyGroups = 0;
    EXPECT_EQ(call(kind), Writes{});
    EXPECT_EQ(priv->*c.kinds, 0u);
    EXPECT_EQ(priv->dirtyGroups, 0u);
  }
  // streamOf puts the log back as the call left it, so this reads the escapes of the last call;
  // only submitting the stream is allowed.
  std::vector<uint32_t> escapes;
  for (uint32_t sub : k().subCommands())
    if (sub != OGLCMD_SUBMIT_COMMANDS) escapes.push_back(sub);
  EXPECT_TRUE(escapes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnhandledKinds,
    ::testing::Values(KindCase{"Fragment", &DsmPublicContext::fragmentStateChanged,
                               &DsmPrivateContext::fragmentDirtyKinds, 0x8, {13, 21, 24, 31}, {32, 33, 0xFFFFFFFF}},
                      KindCase{"Raster", &DsmPublicContext::rasterStateChanged, &DsmPrivateContext::rasterDirtyKinds,
                               0x4, {2, 17, 19, 31}, {32, 1000}},
                      KindCase{"Pixel", &DsmPublicContext::pixelStateChanged, &DsmPrivateContext::pixelDirtyKinds,
                               0x10, {0, 4, 5, 31}, {32, 0x80000000}},
                      KindCase{"BufferSelect", &DsmPublicContext::bufferSelectChanged,
                               &DsmPrivateContext::bufferDirtyKinds, 0x20, {5, 31}, {32, 0xFFFFFFFF}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UnhandledKindsClearValues, ChangeNothing) {
  start(rgbaFormat(8, 8, 8, 0, 24, 4));
  gl->depth.depthClearValue = 1.0f;
  gl->stencil.stencilClearValue = 3;
  gl->colorBuffer.colorClearValue[0] = 1.0f;
  for (uint32_t kind : {6u, 32u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(kind);
    // Starting from 7 makes any overwrite visible, even one that stores 0.
    priv->clearColourWord = priv->clearDepthWord = priv->clearStencilWord = priv->clearIndexWord = 7;
    EXPECT_EQ(writesOf([&] { dsm.clearValuesChanged(kind); }), Writes{});
    EXPECT_EQ((std::vector<uint32_t>{priv->clearColourWord, priv->clearDepthWord, priv->clearStencilWord,
                                     priv->clearIndexWord}),
              (std::vector<uint32_t>{7, 7, 7, 7}));
  }
}

} // namespace
} // namespace dsm_test
