// A small tree of scene-file values (null, bool, number, string, array, object), so that the
// registry's field codecs read scene data without knowing the file format behind it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vk {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  bool integral = false;  // the number was written without a fraction or exponent
  std::string string;
  std::string key;             // the member's name, for members of an object
  std::vector<Value> items;    // Array
  std::vector<Value> members;  // Object, in file order, each with its key

  const Value* member(std::string_view name) const {
    for (const Value& m : members)
      if (m.key == name) return &m;
    return nullptr;
  }
  const char* kindName() const {
    switch (kind) {
      case Kind::Null:
        return "null";
      case Kind::Bool:
        return "a boolean";
      case Kind::Number:
        return "a number";
      case Kind::String:
        return "a string";
      case Kind::Array:
        return "an array";
      case Kind::Object:
        return "an object";
    }
    return "?";
  }
};

}  // namespace vk
