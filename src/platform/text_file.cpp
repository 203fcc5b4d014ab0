#include "platform/text_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace platform {

std::string join_path(const std::string& folder, const std::string& name) {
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
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool write_text(const std::string& path, const std::string& text) {
  // Replaced whole, so a failed write never leaves a truncated counter behind.
  return write_file_atomically(path, text.data(), text.size());
}

bool write_number(const std::string& path, double value) {
  std::ostringstream s;
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    s << static_cast<long long>(value);
  else
    s << value;
  s << "\n";
  return write_text(path, s.str());
}

bool write_line(const std::string& path, const std::string& line) { return write_text(path, line + "\n"); }

}  // namespace platform
