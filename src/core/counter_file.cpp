#include "core/counter_file.h"

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "platform/text_file.h"

namespace core {

CounterRead read_counter(const std::string& path) {
  using State = CounterRead::State;
  std::error_code ec;
  if (std::filesystem::symlink_status(platform::path_of(path), ec).type() ==
      std::filesystem::file_type::not_found)
    return {State::Missing, 0};
  // Nine digits and a line end are all a good counter file holds; a larger file is lost whole.
  const std::optional<std::string> text = platform::read_text(path, 64);
  if (!text) return {State::Lost, 0};
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto first = std::find_if_not(text->begin(), text->end(), blank);
  const auto last = std::find_if_not(text->rbegin(), text->rend(), blank).base();
  if (first >= last || last - first > 9 ||
      !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; }))
    return {State::Lost, 0};
  double v = 0;
  for (auto c = first; c != last; ++c) v = v * 10 + (*c - '0');
  return {State::Read, v};
}

}  // namespace core
