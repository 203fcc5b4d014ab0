// Files replaced whole, on Windows: the same promise as on Linux, made with
// wide paths, FlushFileBuffers and MoveFileExW.

#include <windows.h>

#include <random>
#include <string>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text_win32.h"

namespace platform {

namespace {

// The temporary names is_temporary_name() recognises: ".pictavine-PID.XXXXXX".
constexpr const wchar_t* kTemporaryPrefix = L".pictavine-";
constexpr int kSuffixLength = 6;

bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

std::string error_text(const std::string& what, DWORD code = GetLastError()) {
  return what + ": " + win32::message_of(code);
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  void close() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

// Where the data really goes: the path itself, or the file a link names. A
// folder, a device (NUL, COM1) or a pipe is refused rather than replaced.
bool write_target(const std::string& path, std::wstring& target, std::string* error) {
  target = win32::wide(path);
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &info)) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // a new file
    if (code != ERROR_INVALID_PARAMETER && code != ERROR_INVALID_NAME && code != ERROR_ACCESS_DENIED)
      return fail(error, error_text(path, code));
  }
  Handle f{CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      return fail(error, path + ": link to a missing file");
    return fail(error, error_text(path, code));
  }
  if (GetFileType(f.h) != FILE_TYPE_DISK) return fail(error, path + ": not a regular file");
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!GetFileInformationByHandle(f.h, &opened)) return fail(error, error_text(path));
  if (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(error, path + ": is a folder");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Renaming over the link would put a file in its place; write where it points.
    wchar_t buf[32768];
    DWORD n = GetFinalPathNameByHandleW(f.h, buf, 32768, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= 32768) return fail(error, error_text(path));
    target.assign(buf, n);
  }
  return true;
}

}  // namespace

struct AtomicFile::Temporary {
  Handle file;
  std::wstring name;    // the temporary's path
  std::wstring target;  // where it goes: the path, or the file a link names
};

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() { abandon(); }

bool AtomicFile::is_open() const { return m_temp != nullptr; }

bool AtomicFile::open(const std::string& path, std::string* error) {
  abandon();
  m_path = path;
  m_write_error.clear();
  auto t = std::make_unique<Temporary>();
  if (!write_target(path, t->target, error)) return false;
  if (t->target.empty()) return fail(error, "no file name");
  const std::size_t slash = t->target.find_last_of(L"\\/");
  if (slash + 1 == t->target.size()) return fail(error, path + ": no file name");
  const std::wstring folder = slash == std::wstring::npos ? L"" : t->target.substr(0, slash + 1);

  // The temporary file sits next to the target, so the rename stays on one volume.
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> any(0, 61);
  for (int attempt = 0; attempt < 100 && t->file.h == INVALID_HANDLE_VALUE; ++attempt) {
    t->name = folder + kTemporaryPrefix + std::to_wstring(GetCurrentProcessId()) + L".";
    for (int i = 0; i < kSuffixLength; ++i) t->name += kChars[any(pick)];
    t->file.h =
        CreateFileW(t->name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t->file.h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (t->file.h == INVALID_HANDLE_VALUE) return fail(error, error_text(path));
  m_temp = std::move(t);
  return true;
}

bool AtomicFile::write(const void* data, std::size_t size) {
  if (!m_temp || !m_write_error.empty()) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(m_temp->file.h, bytes + done, chunk, &n, nullptr) || n == 0) {
      m_write_error = error_text(m_path);
      return false;
    }
    done += n;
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
  // The data must be on disk before the name points at it.
  if (!FlushFileBuffers(m_temp->file.h)) return abandon_with(error_text(m_path));
  m_temp->file.close();
  if (!MoveFileExW(m_temp->name.c_str(), m_temp->target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return abandon_with(error_text(m_path));
  m_temp.reset();
  return true;
}

void AtomicFile::abandon() {
  if (!m_temp) return;
  m_temp->file.close();
  DeleteFileW(m_temp->name.c_str());
  m_temp.reset();
}

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
  AtomicFile file;
  if (!file.open(path, error)) return false;
  file.write(data, size);
  return file.commit(error);
}

int remove_stale_temporaries(const std::string& folder) {
  std::wstring dir = win32::wide(folder.empty() ? "." : folder);
  if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  WIN32_FIND_DATAW e{};
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &e);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    long pid = 0;
    if (!is_temporary_name(win32::narrow(e.cFileName), &pid)) continue;
    // Only plain files, never a link or a folder, and never a write still under way.
    if (e.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (pid == static_cast<long>(GetCurrentProcessId())) continue;
    if (HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid))) {
      DWORD code = 0;
      const bool running = GetExitCodeProcess(p, &code) && code == STILL_ACTIVE;
      CloseHandle(p);
      if (running) continue;
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
      continue;  // someone else's process, still there
    }
    if (DeleteFileW((dir + e.cFileName).c_str())) ++removed;
  } while (FindNextFileW(find, &e));
  FindClose(find);
  return removed;
}

}  // namespace platform
