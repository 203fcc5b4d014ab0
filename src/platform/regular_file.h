#pragma once
// Reading a whole file that must be a regular file of bounded size. A folder,
// a device (/dev/zero, CON) or a pipe is refused at once, before any byte is
// read, so a wrong name can neither block the caller nor fill its memory.
//
// Needs nothing but the system: the screen-drawing library builds this file
// into itself too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The bytes of a regular file of at most `cap` bytes; nullopt (and the reason,
// without the name, in *why) otherwise. Never throws.
std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& file,
                                                           std::uint64_t cap,
                                                           std::string* why = nullptr) noexcept;

}  // namespace platform
