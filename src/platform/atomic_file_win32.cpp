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

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
  std::wstring target;
  if (!write_target(path, target, error)) return false;
  if (target.empty()) return fail(error, "no file name");
  const std::size_t slash = target.find_last_of(L"\\/");
  if (slash + 1 == target.size()) return fail(error, path + ": no file name");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);

  // The temporary file sits next to the target, so the rename stays on one volume.
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 pick(seed());
  std::uniform_int_distribution<int> any(0, 61);
  std::wstring temp;
  Handle f;
  for (int attempt = 0; attempt < 100 && f.h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder + kTemporaryPrefix + std::to_wstring(GetCurrentProcessId()) + L".";
    for (int i = 0; i < kSuffixLength; ++i) temp += kChars[any(pick)];
    f.h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f.h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (f.h == INVALID_HANDLE_VALUE) return fail(error, error_text(path));

  auto abandon = [&](const std::string& reason) {
    f.close();
    DeleteFileW(temp.c_str());
    return fail(error, reason);
  };
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(f.h, bytes + done, chunk, &n, nullptr) || n == 0) return abandon(error_text(path));
    done += n;
  }
  // The data must be on disk before the name points at it.
  if (!FlushFileBuffers(f.h)) return abandon(error_text(path));
  f.close();
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::string reason = error_text(path);
    DeleteFileW(temp.c_str());
    return fail(error, reason);
  }
  return true;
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
