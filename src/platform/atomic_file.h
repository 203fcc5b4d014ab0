#pragma once
// Files replaced whole: the new contents go to a temporary file in the same
// folder, which takes the target's name only once it is complete, so a failed
// or killed write never leaves a half-written file where a good one was.
//
// Temporary names are short and recognisable, ".pictavine-PID.XXXXXX" (PID
// the writing process), so a long target name still fits the file system and
// the leftovers of a killed write can be found and removed later.

#include <cstddef>
#include <string>

namespace platform {

// Writes `size` bytes as the whole new contents of `path`. A target that is
// there but is no regular file (a folder, a device, a pipe) is refused, not
// replaced; a link to a regular file is followed, so the link stays. A new
// file gets mode 0644, a replaced one keeps its mode. false (and *error) on failure.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                           std::string* error = nullptr);

// Whether a file name has the form of our temporaries; `pid` receives the writer.
bool is_temporary_name(const std::string& name, long* pid = nullptr);

// Removes the temporaries in `folder` left by writes that never finished: regular
// files of ours, with our temporary name, whose writing process is gone.
// Returns how many were removed.
int remove_stale_temporaries(const std::string& folder);

}  // namespace platform
