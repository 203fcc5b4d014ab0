#pragma once
// The file dialogs' filters as the components give them, "Name|*.png;*.jpg|Name2|*.gif",
// split into (name, patterns) pairs for each dialog backend to write its own way.

#include <string>
#include <utility>
#include <vector>

namespace platform {

// The (name, "*.png;*.jpg") pairs of a filter; a pair without any pattern and
// a name left without patterns at the end are dropped.
std::vector<std::pair<std::string, std::string>> split_filter(const std::string& filter);

// A save dialog's answer with the filter's first ending added when the file
// name has none ("work" with "PNG file|*.png" becomes "work.png"); "" stays "".
std::string with_default_ending(const std::string& path, const std::string& filter);

}  // namespace platform
