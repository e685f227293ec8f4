// The host's options: definitions (name, type, value count, scope), values
// (a counted block of ints, read as booleans or integers) and option tables
// that the host and a device look options up in by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "heidi/heidi_objects.h"

class HEIDI_API HT_String {
public:
  HT_String(const char *text = "") : text_(text ? text : "") {}
  const char *text() const { return text_.c_str(); }
  bool operator==(const HT_String &other) const { return text_ == other.text_; }

private:
  std::string text_;
};

enum HT_Option_Type : int { HT_OPTION_INTEGER = 0, HT_OPTION_BOOLEAN = 1 };

class HEIDI_API HT_Option_Definition {
public:
  HT_Option_Definition(const HT_String &name, int type, int count, int scope)
      : name(name), type(type), count(count), scope(scope) {}
  HT_String name;
  int type, count, scope;
};

class HEIDI_API HT_Option_Definition_Table {
public:
  // The table's own copy of definition; null when it cannot be made.
  HT_Option_Definition *add(const HT_Option_Definition &definition);
  HT_Option_Definition *find(const HT_String &name);
  std::size_t size() const { return definitions_.size(); }

private:
  std::vector<std::unique_ptr<HT_Option_Definition>> definitions_;
};

// The block a value handle points to.
class HEIDI_API HT_Option_Value_Data : public HT_Counted_Object {
public:
  static constexpr int kMaxCount = 8;
  int type = 0;
  int count = 0;
  int values[kMaxCount] = {};
};

// A counted handle to an option value. The constructor makes a fresh block
// holding one reference; copies and the destructor change the count.
class HEIDI_API HT_Option_Value {
public:
  HT_Option_Value() = default;
  HT_Option_Value(int type, int count);
  HT_Option_Value(const HT_Option_Value &other);
  HT_Option_Value &operator=(const HT_Option_Value &other);
  ~HT_Option_Value();

  bool as_boolean(int index) const;
  int as_int(int index) const;
  void set_as_boolean(int index, bool value);
  void set_as_int(int index, int value);

  HT_Option_Value_Data *data = nullptr;
};

class HEIDI_API HT_Option {
public:
  // The option keeps a value of its own with the contents of value, so a
  // caller may build several options from one value.
  HT_Option(HT_Option_Definition *definition, const HT_Option_Value &value);
  HT_Option_Definition *definition() const { return definition_; }
  const HT_Option_Value &value() const { return value_; }
  // Sets value 0 (a boolean or an integer, by the definition's type).
  void set(int value);

private:
  HT_Option_Definition *definition_;
  HT_Option_Value value_;
};

class HEIDI_API HT_Option_Table {
public:
  HT_Option *add(const HT_Option &option);
  // The first option whose definition has this name; null when none.
  HT_Option *find(const HT_String &name);
  std::size_t size() const { return options_.size(); }

private:
  std::vector<std::unique_ptr<HT_Option>> options_;
};
