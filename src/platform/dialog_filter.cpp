/*
 * Parses dialog filter strings and uses them to complete a typed file name. The text is cut at
 * each bar and the pieces paired up; completion then looks only at the first surviving pair and
 * hands the path back unchanged when that gives no usable ending.
 */
#include "platform/dialog_filter.h"

namespace platform {

std::vector<std::pair<std::string, std::string>> split_filter(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <=, a filter ending in a bar still yields a last, empty part.
  while (start <= filter.size()) {
    std::size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i + 1].find_first_not_of("; ") == std::string::npos) continue;
    pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return pairs;
}

std::string with_default_ending(const std::string& path, const std::string& filter) {
  if (path.empty()) return path;
  const std::size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A dot past the name's first character starts an ending ("photo.jpg"); a
  // leading one does not (".work" has none).
  if (name.empty() || name.find('.', 1) != std::string::npos) return path;
  const auto pairs = split_filter(filter);
  if (pairs.empty()) return path;
  // The first pattern of the first pair, "*.png" -> ".png".
  const std::string& patterns = pairs.front().second;
  const std::size_t start = patterns.find("*.");
  if (start == std::string::npos) return path;
  const std::size_t end = patterns.find_first_of("; ", start);
  // For "*.png;*.jpg", start is 0 and end is 5, so four characters from index 1 are taken: ".png".
  const std::string ending = patterns.substr(start + 1, end == std::string::npos ? end : end - start - 1);
  // "*.*" gives ".*", which cannot end a real name.
  if (ending.size() < 2 || ending.find('*') != std::string::npos) return path;
  return path + ending;
}

}  // namespace platform
