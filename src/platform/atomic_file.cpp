#include "platform/atomic_file.h"

#include <cstring>

#ifndef _WIN32  // Windows: platform/atomic_file_win32.cpp
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#endif

namespace platform {

namespace {

constexpr const char* kTemporaryPrefix = ".pictavine-";
constexpr std::size_t kSuffixLength = 6;  // mkstemp's XXXXXX

}  // namespace

#ifndef _WIN32
namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Where the data really goes: the path itself, or the file a link names.
bool write_target(const std::string& path, std::string& target, mode_t& mode, std::string* error) {
  target = path;
  mode = 0644;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // a new file
    return fail(error, errno_text(path));
  }
  if (S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) return fail(error, path + ": link to a missing file");
    if (!S_ISREG(st.st_mode)) return fail(error, path + ": not a regular file");
    // Renaming over the link would put a file in its place; write where it points.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return fail(error, errno_text(path));
    target = real;
    std::free(real);
  } else if (S_ISDIR(st.st_mode)) {
    return fail(error, path + ": is a folder");
  } else if (!S_ISREG(st.st_mode)) {
    // Renaming over a device or a pipe would replace it with a file.
    return fail(error, path + ": not a regular file");
  }
  // mkstemp makes the file private; a replaced file keeps its permissions.
  // (umask cannot be read without a race, so new files get the usual ones.)
  mode = st.st_mode & 07777;
  return true;
}

bool process_is_gone(long pid) {
  if (pid <= 0 || pid > INT_MAX) return true;
  if (pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
  std::string target;
  mode_t mode = 0644;
  if (!write_target(path, target, mode, error)) return false;

  // The temporary file sits next to the target so the final rename stays within
  // one file system, where it is atomic. Its name is short whatever the
  // target's, so a target name near the file system's limit still works.
  std::string slash_dir;
  if (std::size_t slash = target.rfind('/'); slash != std::string::npos) {
    if (slash + 1 == target.size()) return fail(error, path + ": no file name");
    slash_dir = target.substr(0, slash + 1);
  }
  if (target.empty()) return fail(error, "no file name");
  std::string temp = slash_dir + kTemporaryPrefix + std::to_string(::getpid()) + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(error, errno_text(path));

  auto abandon = [&](const std::string& reason) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(error, reason);
  };
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(errno_text(path));
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return abandon(errno_text(path));
  // The data must be on disk before the name points at it, or a crash could
  // leave an empty file where a good one was.
  if (::fsync(fd) != 0) return abandon(errno_text(path));
  if (::close(fd) != 0) {
    std::string reason = errno_text(path);
    ::unlink(temp.c_str());
    return fail(error, reason);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string reason = errno_text(path);
    ::unlink(temp.c_str());
    return fail(error, reason);
  }
  return true;
}
#endif

bool is_temporary_name(const std::string& name, long* pid) {
  const std::size_t prefix = std::strlen(kTemporaryPrefix);
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
  std::size_t dot = name.find('.', prefix);
  if (dot == std::string::npos || dot == prefix || dot - prefix > 10) return false;
  long value = 0;
  for (std::size_t i = prefix; i < dot; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  if (name.size() != dot + 1 + kSuffixLength) return false;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  if (pid) *pid = value;
  return true;
}

#ifndef _WIN32

int remove_stale_temporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const int dfd = ::dirfd(dir);
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    long pid = 0;
    if (!is_temporary_name(e->d_name, &pid)) continue;
    // Only plain files that we own and whose writer has ended: never a link,
    // a folder or another user's file, and never a write still under way.
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!process_is_gone(pid)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

#endif

}  // namespace platform
