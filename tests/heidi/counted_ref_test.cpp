// Counted references on host objects and the host's option values.
#include <gtest/gtest.h>

#include "heidi/heidi_options.h"
#include "heidi/heidi_rendition.h"
#include "varn_counted_ref.h"

namespace {

// Checks how long shared host objects live and whether option values are independent. Tracked
// reports its deletion through a flag owned by the test, which has to outlive the object. An
// object starts without references, each assign adds one, and the last release deletes it.
struct Tracked : HT_Texture_Data {
  explicit Tracked(bool *deleted) : deleted(deleted) {}
  ~Tracked() override { *deleted = true; }
  bool *deleted;
};

TEST(VarnCountedRef, LastReleaseDeletesThroughTheVirtualDestructor) {
  bool deleted = false;
  HT_Texture_Data *object = new Tracked(&deleted);
  ASSERT_NE(object, nullptr);
  HT_Texture a, b;
  VarnCountedRef::assign(&a.data, object);
  VarnCountedRef::assign(&b.data, object);
  EXPECT_EQ(object->reference_count, 2);
  VarnCountedRef::assign(&a.data, a.data); // self-assignment keeps it alive
  EXPECT_EQ(object->reference_count, 2);
  VarnCountedRef::release(&a.data);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_FALSE(deleted);
  // The type is spelled out because nullptr gives template deduction no pointer type. This drops
  // the count from 1 to 0 and deletes the object.
  VarnCountedRef::assign<HT_Texture_Data>(&b.data, nullptr);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(b.data, nullptr);
  VarnCountedRef::release(&b.data); // null: nothing
  VarnCountedRef::acquire(nullptr);
}

TEST(HostOptions, EachOptionKeepsItsOwnValue) {
  HT_Option_Definition_Table definitions;
  HT_Option_Definition *a = definitions.add(HT_Option_Definition(HT_String("A"), HT_OPTION_BOOLEAN, 1, 0));
  HT_Option_Definition *b = definitions.add(HT_Option_Definition(HT_String("B"), HT_OPTION_BOOLEAN, 1, 0));
  HT_Option_Value value(HT_OPTION_BOOLEAN, 1);
  value.set_as_boolean(0, true);
  HT_Option_Table table;
  table.add(HT_Option(a, value));
  table.add(HT_Option(b, value));
  // Both options were made from one value; changing A must reach neither B nor the value they came
  // from.
  table.find(HT_String("A"))->set(0);
  EXPECT_FALSE(table.find(HT_String("A"))->value().as_boolean(0));
  EXPECT_TRUE(table.find(HT_String("B"))->value().as_boolean(0));
  EXPECT_TRUE(value.as_boolean(0));
  // The options hold data of their own, so this value is the sole owner of its data.
  EXPECT_EQ(value.data->reference_count, 1);
  EXPECT_EQ(table.find(HT_String("C")), nullptr);
  EXPECT_EQ(value.as_int(5), 0) << "values beyond the count read as 0";
}

} // namespace
