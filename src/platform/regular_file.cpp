#include "platform/regular_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <algorithm>
#include <new>

namespace platform {

namespace {

std::nullopt_t refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

#ifdef _WIN32
std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& file,
                                                           std::uint64_t cap, std::string* why) noexcept {
  try {
    // Only a file on a disk is read: a device (CON, NUL) or a pipe may never
    // end, and a folder does not open.
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(file.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return refuse(why, "link to a missing file");
      if (why) *why = "cannot open it (error " + std::to_string(error) + ")";
      return std::nullopt;
    }
    struct Closer {
      HANDLE h;
      ~Closer() { CloseHandle(h); }
    } closer{h};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
      return refuse(why, "not a regular file");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(why, "is a folder");
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > cap) return refuse(why, "file too large");

    // No more than the size seen: a file growing while it is read cannot make this read without end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
      if (!ReadFile(h, bytes.data() + got, chunk, &n, nullptr)) {
        if (why) *why = "cannot read it (error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
      }
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
    return bytes;
  } catch (const std::bad_alloc&) {
    return refuse(why, "not enough memory to read it");
  } catch (...) {
    return refuse(why, "cannot read it");
  }
}
#else
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::nullopt_t refuse_errno(std::string* why) {
  if (why) *why = std::strerror(errno);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& file,
                                                           std::uint64_t cap, std::string* why) noexcept {
  try {
    const char* name = file.c_str();
    // Look before opening: opening a FIFO for reading waits for a writer, and a
    // device could be endless. stat follows links, so a link to a file is fine.
    struct stat st {};
    if (::stat(name, &st) != 0) {
      const int error = errno;
      struct stat lst {};
      if (::lstat(name, &lst) == 0 && S_ISLNK(lst.st_mode)) return refuse(why, "link to a missing file");
      errno = error;
      return refuse_errno(why);
    }
    if (S_ISDIR(st.st_mode)) return refuse(why, "is a folder");
    if (!S_ISREG(st.st_mode)) return refuse(why, "not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > cap) return refuse(why, "file too large");

    // The file may have been swapped between stat and open: O_NONBLOCK keeps a
    // FIFO put there from blocking us, and fstat checks what was really opened.
    Fd f{::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0) return refuse_errno(why);
    if (::fstat(f.fd, &st) != 0) return refuse_errno(why);
    if (!S_ISREG(st.st_mode)) return refuse(why, "not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > cap) return refuse(why, "file too large");

    // No more than the size seen: a file growing while it is read cannot make this read without end.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return refuse_errno(why);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  } catch (const std::bad_alloc&) {
    return refuse(why, "not enough memory to read it");
  } catch (...) {
    return refuse(why, "cannot read it");
  }
}
#endif

}  // namespace platform
