/*
 * Small-file helpers that keep no state between calls. The readers first check that the path names
 * a regular file and report failure as nullopt, so a missing file is an ordinary result for the
 * caller. The writers all pass through write_text(), which hands the bytes to
 * write_file_atomically().
 */
#include "platform/text_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace platform {

std::string join_path(const std::string& folder, const std::string& name) {
  // An empty folder adds no separator, so the name stays relative instead of becoming "/name".
  if (folder.empty()) return name;
#ifdef _WIN32
  if (folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
#else
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
#endif
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path_of(path), ec);
}

std::optional<double> read_first_number(const std::string& path) {
  if (!file_exists(path)) return std::nullopt;
  std::ifstream in(path_of(path));
  double v = 0;
  if (in >> v) return v;
  return std::nullopt;
}

std::optional<std::string> read_first_line(const std::string& path) {
  if (!file_exists(path)) return std::nullopt;
  std::ifstream in(path_of(path));
  std::string line;
  // An empty file gives nullopt, while a blank first line gives an empty string.
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> read_text(const std::string& path, std::size_t limit) {
  std::error_code ec;
  const auto p = path_of(path);
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(p, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Keeps just the bytes that were read, in case the file shrank after its size was taken.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

bool write_text(const std::string& path, const std::string& text, std::string* error) {
  // Replaced whole, so a failed write never leaves a truncated counter behind.
  return write_file_atomically(path, text.data(), text.size(), error);
}

bool write_number(const std::string& path, double value, std::string* error) {
  std::ostringstream s;
  // Whole values below 1e15 go through long long, because the stream's default six digits would
  // write 1234567 as 1.23457e+06; 2.5 takes the other branch.
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    s << static_cast<long long>(value);
  else
    s << value;
  s << "\n";
  return write_text(path, s.str(), error);
}

bool write_line(const std::string& path, const std::string& line) { return write_text(path, line + "\n"); }

}  // namespace platform
