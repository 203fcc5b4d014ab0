#pragma once
// Named access to plain fields, for scripted runs and state dumps: a component
// or a state record lists its fields once, by the names the program uses.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct FieldRef {
  enum class Kind { Number, Text, NumberArray };
  Kind kind = Kind::Number;
  double* number = nullptr;     // Number; NumberArray: first element
  std::string* text = nullptr;  // Text
  int length = 0;               // NumberArray
};

class FieldList {
 public:
  void add(std::string name, double& v) {
    m_fields.push_back({std::move(name), {FieldRef::Kind::Number, &v, nullptr, 0}});
  }
  void add(std::string name, std::string& v) {
    m_fields.push_back({std::move(name), {FieldRef::Kind::Text, nullptr, &v, 0}});
  }
  void add(std::string name, double* array, int length) {
    m_fields.push_back({std::move(name), {FieldRef::Kind::NumberArray, array, nullptr, length}});
  }
  // The field of that name, or nullptr.
  const FieldRef* find(std::string_view name) const {
    for (auto& [n, r] : m_fields)
      if (n == name) return &r;
    return nullptr;
  }
  const std::vector<std::pair<std::string, FieldRef>>& all() const { return m_fields; }

 private:
  std::vector<std::pair<std::string, FieldRef>> m_fields;
};

}  // namespace engine
