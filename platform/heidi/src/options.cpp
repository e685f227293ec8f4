// Option definitions, counted option values and option tables.
#include "heidi/heidi_options.h"

// Keeps option definitions, values and options for lookup by name. The tables own their entries
// through unique_ptr, so returned pointers survive later additions; a repeated name is accepted,
// but find returns the earliest. Values are counted handles: copying a handle shares its block,
// while building an HT_Option from a value copies the contents.
HT_Option_Definition *HT_Option_Definition_Table::add(const HT_Option_Definition &definition) {
  definitions_.push_back(std::make_unique<HT_Option_Definition>(definition));
  return definitions_.back().get();
}

HT_Option_Definition *HT_Option_Definition_Table::find(const HT_String &name) {
  for (auto &d : definitions_)
    if (d->name == name)
      return d.get();
  return nullptr;
}

HT_Option_Value::HT_Option_Value(int type, int count) {
  data = new HT_Option_Value_Data;
  if (!data)
    return;
  data->type = type;
  // Held to 0..kMaxCount: a count of 12 becomes 8 and -1 becomes 0.
  data->count = count < 0 ? 0 : count > HT_Option_Value_Data::kMaxCount ? HT_Option_Value_Data::kMaxCount : count;
  data->reference_count = 1;
}

HT_Option_Value::HT_Option_Value(const HT_Option_Value &other) : data(other.data) { heidi_acquire(data); }

HT_Option_Value &HT_Option_Value::operator=(const HT_Option_Value &other) {
  // Acquiring before releasing keeps the block alive on self-assignment.
  heidi_acquire(other.data);
  heidi_release(data);
  data = other.data;
  return *this;
}

HT_Option_Value::~HT_Option_Value() { heidi_release(data); }

// Values outside the block read as 0 and are not written.
bool HT_Option_Value::as_boolean(int index) const { return as_int(index) != 0; }
int HT_Option_Value::as_int(int index) const {
  return data && index >= 0 && index < data->count ? data->values[index] : 0;
}
void HT_Option_Value::set_as_boolean(int index, bool value) { set_as_int(index, value ? 1 : 0); }
void HT_Option_Value::set_as_int(int index, int value) {
  if (data && index >= 0 && index < data->count)
    data->values[index] = value;
}

HT_Option::HT_Option(HT_Option_Definition *definition, const HT_Option_Value &value) : definition_(definition) {
  // Without a block value_ stays empty: it reads as 0 and set has no effect.
  if (!value.data)
    return;
  HT_Option_Value own(value.data->type, value.data->count);
  for (int k = 0; k < value.data->count; ++k)
    own.set_as_int(k, value.as_int(k));
  // Shares own's block; when own goes out of scope, value_ holds the only reference.
  value_ = own;
}

void HT_Option::set(int value) {
  // For a boolean, set(5) stores 1; otherwise it stores 5.
  if (definition_ && definition_->type == HT_OPTION_BOOLEAN)
    value_.set_as_boolean(0, value != 0);
  else
    value_.set_as_int(0, value);
}

HT_Option *HT_Option_Table::add(const HT_Option &option) {
  // This copy shares the value block with the option passed in.
  options_.push_back(std::make_unique<HT_Option>(option));
  return options_.back().get();
}

HT_Option *HT_Option_Table::find(const HT_String &name) {
  for (auto &o : options_)
    if (o->definition() && o->definition()->name == name)
      return o.get();
  return nullptr;
}
