/*
 * Connects the program to the Windows shell for web addresses, the default save folder and file
 * choices. Both file requests end in run(), which builds a dialog from the filter text and gives
 * back a path, or an empty string when there is none. A chosen path also leaves its folder in a
 * small file under the working folder, where the next run() reads it as the starting place. The
 * FileDialogs constructor sets up COM before run() needs it, and run()'s COM pointers are released
 * on its return, ahead of the destructor's CoUninitialize.
 */
#include "platform/win32/win32_desktop.h"

// windows.h first: the shell's headers build on it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

#include <filesystem>
#include <iostream>

#include "platform/dialog_filter.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "platform/text_win32.h"

namespace platform::win32 {

namespace fs = std::filesystem;

// ---- System services -------------------------------------------------------

DesktopSystem::DesktopSystem(Size display_size, std::string working_folder)
    : m_display_size(display_size), m_working_folder(std::move(working_folder)) {}

std::string DesktopSystem::public_folder(const std::string&, const std::string&) { return m_working_folder; }

bool is_web_address(const std::string& url) {
  std::string lower;
  // Lowered by hand, byte for byte, so the locale plays no part and an index into the copy also
  // fits `url`.
  for (char c : url) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::size_t start = 0;
  // rfind from position 0 can match only at the very start, which makes it a prefix test.
  if (lower.rfind("http://", 0) == 0) {
    start = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    start = 8;
  } else {
    return false;
  }
  if (url.size() == start) return false;
  // The browser gets the address as one quoted argument: no blanks, controls or quotes.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == 0x7F) return false;
  return true;
}

void DesktopSystem::open_url(const std::string& url) {
  if (!is_web_address(url)) {
    std::cerr << "pictavine: not opening " << url << ": only http and https addresses are opened\n";
    return;
  }
  // Must outlive the ShellExecuteExW call, since lpFile points into it.
  const std::wstring address = wide(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC lets the shell finish the launch before the call returns; NO_UI keeps its error box
  // away, so a failure shows up on stderr alone.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = address.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    std::cerr << "pictavine: cannot open " << url << ": " << message_of(GetLastError()) << "\n";
}

void DesktopSystem::toast(const std::string& text) { std::cout << text << std::endl; }

std::string default_working_folder() {
  PWSTR pictures = nullptr;
  // KF_FLAG_CREATE makes the Pictures folder if it is missing; the subfolder appended below is
  // only named here, not created.
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &pictures))) {
    if (pictures) CoTaskMemFree(pictures);
    return "";
  }
  std::string folder = narrow(pictures);
  CoTaskMemFree(pictures);
  return folder + "\\Kestrel Loft\\Pictavine";
}

// ---- Filters ---------------------------------------------------------------

std::vector<std::pair<std::wstring, std::wstring>> dialog_filters(const std::string& filter) {
  // The filter's order is kept: run() takes its default ending from the first pair.
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  for (const auto& [name, patterns] : split_filter(filter)) pairs.emplace_back(wide(name), wide(patterns));
  return pairs;
}

// ---- File dialogs ----------------------------------------------------------

namespace {

constexpr const char* kLastFolderFile = "lastfolder.txt";

// The program's window, owner of the dialog so that it stays modal to it.
HWND program_window() {
  HWND found = nullptr;
  // A lambda used as a system callback cannot capture, so `found` travels through the LPARAM. It
  // stays null if no window matches, and the dialog then has no owner.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) -> BOOL {
        wchar_t name[64];
        // The name must equal kClassName in win32_window.cpp.
        if (GetClassNameW(hwnd, name, 64) && std::wstring(name) == L"PictavineWindow") {
          *reinterpret_cast<HWND*>(out) = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Owns one COM reference and releases it at scope end. Copying one would release that reference
// twice, so pass `p` on instead; call out() only while `p` is null, or the old reference is lost.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

}  // namespace

std::string last_dialog_folder(const std::string& working_folder) {
  auto folder = read_first_line(join_path(working_folder, kLastFolderFile));
  std::error_code ec;
  if (!folder || folder->empty() || !fs::is_directory(path_of(*folder), ec)) return "";
  return *folder;
}

FileDialogs::FileDialogs(std::string working_folder, std::function<void()> pump)
    : m_working_folder(std::move(working_folder)), m_pump(std::move(pump)) {
  // The dialogs are COM objects of the window's thread, which is this one.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE, COM already set up on this thread, counts as success and needs its own
  // CoUninitialize; a failed call must not be balanced by one.
  m_com = SUCCEEDED(hr);
}

FileDialogs::~FileDialogs() {
  if (m_com) CoUninitialize();
}

std::string FileDialogs::open_file(const std::string& filter) { return run(Mode::Open, filter); }
std::string FileDialogs::save_file(const std::string& filter) { return run(Mode::Save, filter); }

// Cancelling and failing both return "", but only a dialog that could not be created sets
// m_unavailable, which lets a caller tell the two apart.
std::string FileDialogs::run(Mode mode, const std::string& filter) {
  ComPtr<IFileDialog> dialog;
  HRESULT hr = mode == Mode::Open ? CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IFileOpenDialog, dialog.out())
                                  : CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                                     IID_IFileSaveDialog, dialog.out());
  m_unavailable.clear();
  if (FAILED(hr)) {
    std::cerr << "pictavine: cannot open the file dialog: " << message_of(static_cast<DWORD>(hr)) << "\n";
    m_unavailable = "No file dialog: " + message_of(static_cast<DWORD>(hr));
    return "";
  }
  // `types` holds raw pointers into these strings, so `pairs` has to stay alive and unchanged
  // until SetFileTypes is done.
  const auto pairs = dialog_filters(filter);
  std::vector<COMDLG_FILTERSPEC> types;
  for (const auto& [name, patterns] : pairs) types.push_back({name.c_str(), patterns.c_str()});
  if (!types.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    // File type indices count from 1, so this selects the first.
    dialog->SetFileTypeIndex(1);
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // Added to the dialog's own defaults. FORCEFILESYSTEM limits choices to items with a real path,
  // as SIGDN_FILESYSPATH needs below; NOCHANGEDIR keeps relative paths elsewhere in the process
  // valid.
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
  options |= mode == Mode::Open ? FOS_FILEMUSTEXIST : FOS_OVERWRITEPROMPT;
  dialog->SetOptions(options);
  // A name typed without an ending gets the filter's first, ".png", before the
  // dialog asks about replacing a file, so it asks about the file written.
  if (mode == Mode::Save && !pairs.empty()) {
    std::wstring ending = pairs.front().second;
    // For "*.png;*.jpg" dot is 1 and end is 5, so substr(2, 3) gives "png". For "*.png" end is
    // npos, and the huge length makes substr take the rest.
    const std::size_t dot = ending.find(L'.');
    const std::size_t end = ending.find_first_of(L"; ", dot);
    if (dot != std::wstring::npos) dialog->SetDefaultExtension(ending.substr(dot + 1, end - dot - 1).c_str());
  }

  std::string folder = last_dialog_folder(m_working_folder);
  if (folder.empty()) folder = m_working_folder;
  ComPtr<IShellItem> start;
  std::error_code ec;
  // The shell parses only absolute names, while the working folder may be relative. If either step
  // fails, the dialog picks its own starting folder.
  const fs::path absolute = fs::absolute(path_of(folder), ec);
  if (!ec && SUCCEEDED(SHCreateItemFromParsingName(absolute.c_str(), nullptr, IID_IShellItem, start.out())))
    dialog->SetFolder(start.p);
  dialog->SetFileName(L"");

  hr = dialog->Show(program_window());
  // Comes before the result is checked, so a cancelled dialog is followed by the pump too.
  if (m_pump) m_pump();
  if (FAILED(hr)) return "";  // cancelled, or the dialog could not run
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(&chosen.p))) return "";
  PWSTR name = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name) return "";
  std::string path = narrow(name);
  CoTaskMemFree(name);
  // Should a dialog not add the ending itself, it is added here all the same.
  if (mode == Mode::Save) path = with_default_ending(path, filter);
  // Replaced whole like the counters: a run killed half-way keeps the old folder.
  const std::string parent = text_of(path_of(path).parent_path());
  // A path without a parent leaves the remembered folder as it was.
  if (!parent.empty()) write_line(join_path(m_working_folder, kLastFolderFile), parent);
  return path;
}

}  // namespace platform::win32
