#pragma once
// Reading and writing the program's state by name, as scripts and dumps do:
// `effect` (a state field), `room`, `COMPONENT.FIELD`, `tce[0]`.

#include <optional>
#include <string>
#include <variant>

#include "core/app.h"

namespace app {

using Value = std::variant<double, std::string>;

// The value of a name; nullopt with a reason when there is no such thing.
std::optional<Value> read_value(core::App& app, const std::string& name, std::string* why);
// Assigns a value; false with a reason when the name cannot be set.
bool write_value(core::App& app, const std::string& name, const Value& v, std::string* why);
// Whether a name can ever be resolved: a state field, `room`, or a field of a
// component name the program knows, whether or not one exists now. *whole
// (when given) tells whether it takes only whole numbers that fit an int.
bool known_name(core::App& app, const std::string& name, std::string* why, bool* whole = nullptr);
// A value as scripts print it.
std::string format_value(const Value& v);
// Every state field and every component's fields as JSON.
std::string dump_json(core::App& app);

}  // namespace app
