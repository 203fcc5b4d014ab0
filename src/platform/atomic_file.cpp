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
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace platform {

namespace {

constexpr const char* kTemporaryPrefix = ".pictavine-";
constexpr std::size_t kSuffixLength = 6;  // mkstemp's XXXXXX

}  // namespace

#ifndef _WIN32
namespace {

#ifdef __EMSCRIPTEN__
// Emscripten's getpid() is 42 in every run, so a killed run's temporary would
// look like the next run's own and stay for good. Under node the writer is
// node's own process; in a page, which shares its files with no process, a
// number drawn once for the visit.
// clang-format off
EM_JS(double, pv_writer_id, (), {
  if (typeof process !== "undefined" && process.pid) return process.pid;
  if (!Module.pvWriterId) Module.pvWriterId = 1 + Math.floor(Math.random() * 999999998);
  return Module.pvWriterId;
});
// 1 when the writer `pid` has ended: under node as the system says, in a page
// always (the caller has ruled out this visit's own).
EM_JS(int, pv_writer_gone, (double pid), {
  if (typeof process === "undefined" || typeof process.kill !== "function") return 1;
  try { process.kill(pid, 0); return 0; } catch (e) { return e.code === "ESRCH" ? 1 : 0; }
});
// clang-format on
#endif

long writer_id() {
#ifdef __EMSCRIPTEN__
  return static_cast<long>(pv_writer_id());
#else
  return static_cast<long>(::getpid());
#endif
}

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
  if (pid == writer_id()) return false;
#ifdef __EMSCRIPTEN__
  // Builds before named every temporary 42 (getpid() here): those writers are
  // gone whatever process has that number now.
  if (pid == ::getpid()) return true;
  return pv_writer_gone(static_cast<double>(pid)) == 1;
#else
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

}  // namespace

struct AtomicFile::Temporary {
  int fd = -1;
  std::string name;    // the temporary's path
  std::string target;  // where it goes: the path, or the file a link names
  mode_t mode = 0644;
};

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::is_open() const { return m_temp != nullptr; }

bool AtomicFile::open(const std::string& path, std::string* error) {
  abandon();
  m_path = path;
  m_write_error.clear();
  auto t = std::make_unique<Temporary>();
  if (!write_target(path, t->target, t->mode, error)) return false;

  // The temporary file sits next to the target so the final rename stays within
  // one file system, where it is atomic. Its name is short whatever the
  // target's, so a target name near the file system's limit still works.
  std::string slash_dir;
  if (std::size_t slash = t->target.rfind('/'); slash != std::string::npos) {
    if (slash + 1 == t->target.size()) return fail(error, path + ": no file name");
    slash_dir = t->target.substr(0, slash + 1);
  }
  if (t->target.empty()) return fail(error, "no file name");
  t->name = slash_dir + kTemporaryPrefix + std::to_string(writer_id()) + ".XXXXXX";
  t->fd = ::mkstemp(t->name.data());
  if (t->fd < 0) return fail(error, errno_text(path));
  m_temp = std::move(t);
  return true;
}

bool AtomicFile::write(const void* data, std::size_t size) {
  if (!m_temp || !m_write_error.empty()) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(m_temp->fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_write_error = n == 0 ? m_path + ": nothing written" : errno_text(m_path);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::commit(std::string* error) {
  if (!m_temp) return fail(error, m_path + ": not open");
  auto abandon_with = [&](const std::string& reason) {
    abandon();
    return fail(error, reason);
  };
  if (!m_write_error.empty()) return abandon_with(m_write_error);
  if (::fchmod(m_temp->fd, m_temp->mode) != 0) return abandon_with(errno_text(m_path));
  // The data must be on disk before the name points at it, or a crash could
  // leave an empty file where a good one was.
  if (::fsync(m_temp->fd) != 0) return abandon_with(errno_text(m_path));
  const int fd = m_temp->fd;
  m_temp->fd = -1;
  if (::close(fd) != 0) return abandon_with(errno_text(m_path));
  if (::rename(m_temp->name.c_str(), m_temp->target.c_str()) != 0) return abandon_with(errno_text(m_path));
  m_temp.reset();
  return true;
}

void AtomicFile::abandon() {
  if (!m_temp) return;
  if (m_temp->fd >= 0) ::close(m_temp->fd);
  ::unlink(m_temp->name.c_str());
  m_temp.reset();
}

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
  AtomicFile file;
  if (!file.open(path, error)) return false;
  file.write(data, size);
  return file.commit(error);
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
