#pragma once
// Files replaced whole: the new contents go to a temporary file in the same
// folder, which takes the target's name only once it is complete, so a failed
// or killed write never leaves a half-written file where a good one was.
//
// Temporary names are short and recognisable, ".pictavine-PID.XXXXXX" (PID
// the writing process), so a long target name still fits the file system and
// the leftovers of a killed write can be found and removed later.

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// A file whose new contents are written piece by piece into its temporary and
// put in place whole by commit(); without a commit (an error, a crash, a kill)
// the earlier file stays as it was and the temporary is removed, or left for
// remove_stale_temporaries() when the process died.
class AtomicFile {
 public:
  AtomicFile();
  ~AtomicFile();  // abandons what was not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the new contents of `path` (the same refusals as write_file_atomically):
  // the temporary is made now, so a folder that cannot take it is known at once.
  bool open(const std::string& path, std::string* error = nullptr);
  bool is_open() const;
  // Appends bytes to the temporary; false once a write failed (commit reports it).
  bool write(const void* data, std::size_t size);
  // Puts the contents on disk and gives them the target's name; false (and
  // *error) when that failed, the temporary removed and the earlier file kept.
  bool commit(std::string* error = nullptr);
  // Removes the temporary; the target stays as it was.
  void abandon();

 private:
  struct Temporary;  // the system's handle and names, one kind per system
  std::unique_ptr<Temporary> m_temp;
  std::string m_path;         // as given, for messages
  std::string m_write_error;  // the first failed write's reason
};

// Writes `size` bytes as the whole new contents of `path`. A target that is
// there but is no regular file (a folder, a device, a pipe) is refused, not
// replaced; a link to a regular file is followed, so the link stays. A new
// file gets mode 0644, a replaced one keeps its mode. false (and *error) on failure.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                           std::string* error = nullptr);

// Whether a write is best made off the frame, on a thread of its own: where
// files are on a disk, whose sync takes milliseconds. Not in the browser: its
// files are in memory (the page copies them to its storage later), and a
// thread's file calls are run by the page's main thread, where they can land
// while the program is paused between frames and break its resumption.
#ifdef __EMSCRIPTEN__
inline constexpr bool kWritesOffTheFrame = false;
#else
inline constexpr bool kWritesOffTheFrame = true;
#endif

// Whether a file name has the form of our temporaries; `pid` receives the writer.
bool is_temporary_name(const std::string& name, long* pid = nullptr);

// Removes the temporaries in `folder` left by writes that never finished: regular
// files of ours, with our temporary name, whose writing process is gone.
// Returns how many were removed.
int remove_stale_temporaries(const std::string& folder);

}  // namespace platform
