#pragma once
// The small text files that keep counters and folder names between runs.
// Each call opens, reads or writes, and closes the file again.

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
// Replaces the file with one number (written without decimals when whole).
bool write_number(const std::string& path, double value);
// Replaces the file with exactly `text` (no line end added).
bool write_text(const std::string& path, const std::string& text);
// Replaces the file with one line of text.
bool write_line(const std::string& path, const std::string& line);

}  // namespace platform
