#pragma once
// The small text files that keep counters and folder names between runs.
// Each call opens, reads or writes, and closes the file again.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Joins a folder and a name with this system's separator.
std::string join_path(const std::string& folder, const std::string& name);

bool file_exists(const std::string& path);
// The first number in the file; nullopt when it is missing or holds none.
std::optional<double> read_first_number(const std::string& path);
// The first line of the file (without its line end); nullopt when missing.
std::optional<std::string> read_first_line(const std::string& path);
// The whole file, when it is a regular file of at most `limit` bytes; nullopt otherwise.
std::optional<std::string> read_text(const std::string& path, std::size_t limit = 1 << 20);
// Replaces the file with one number (written without decimals when whole); false,
// with why in *error, when it cannot.
bool write_number(const std::string& path, double value, std::string* error = nullptr);
// Replaces the file with exactly `text` (no line end added); false, with why in *error.
bool write_text(const std::string& path, const std::string& text, std::string* error = nullptr);
// Replaces the file with one line of text.
bool write_line(const std::string& path, const std::string& line);

}  // namespace platform
