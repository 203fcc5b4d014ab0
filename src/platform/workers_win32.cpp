/*
 * Runs copies of this program with CreateProcessW and keeps an open process handle for each until
 * its end is reported or the Workers is destroyed. start() builds the quoted command line, the
 * environment block and the inheritable log handle; wait() first looks for a process that has
 * ended, then sleeps on the handles together with an event that the console handler sets. That
 * handler runs on a thread of its own, hence the atomic count. The event and the count are shared
 * by the whole process, and constructing a Workers sets the count to zero.
 */
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <map>

#include "platform/text_win32.h"
#include "platform/workers.h"

namespace platform {

namespace {

std::atomic<int> g_interrupts{0};
HANDLE g_wake = nullptr;  // set by Ctrl+C, so a wait ends at once

BOOL WINAPI on_console(DWORD kind) {
  // FALSE passes closing, logoff and shutdown on to the next handler; TRUE below ends the matter,
  // so the default one does not exit the program.
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
  ++g_interrupts;
  if (g_wake) SetEvent(g_wake);
  return TRUE;
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds a
// blank or a quote, backslashes doubled only where they precede a quote.
std::wstring quoted(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t slashes = 0;
    while (i < a.size() && a[i] == L'\\') ++i, ++slashes;
    if (i == a.size()) {
      out.append(slashes * 2, L'\\');
      break;
    }
    if (a[i] == L'"')
      out.append(slashes * 2 + 1, L'\\');
    else
      out.append(slashes, L'\\');
    out += a[i];
  }
  return out + L"\"";
}

}  // namespace

struct Workers::Impl {
  std::map<int, HANDLE> running;  // id -> process
  int next_id = 0;
};

Workers::Workers() : m(std::make_unique<Impl>()) {
  g_interrupts = 0;
  if (!g_wake) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console, TRUE);
}

Workers::~Workers() {
  for (auto& [id, process] : m->running) {
    TerminateProcess(process, 1);
    // TerminateProcess only asks for the end and returns at once; the wait makes sure the process
    // is gone.
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
  }
  SetConsoleCtrlHandler(on_console, FALSE);
}

int Workers::start(const std::vector<std::string>& args, const std::string& log, int threads,
                   std::string* why) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) {
      *why = "cannot find this program: " + win32::message_of(GetLastError());
      return -1;
    }
    // A cut-off path returns the full buffer size, so only a smaller count means the whole path
    // fitted; otherwise the buffer doubles, from 260 to 520 and on.
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  std::wstring line = quoted(self);
  for (const std::string& a : args) line += L" " + quoted(win32::wide(a));

  // Our environment, with the workers' share of the processors for drawing.
  std::wstring env;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1)
      if (_wcsnicmp(e, L"PICTAVINE_THREADS=", 18) != 0) env.append(e).push_back(L'\0');
    FreeEnvironmentStringsW(block);
  }
  env.append(L"PICTAVINE_THREADS=" + std::to_wstring(threads)).push_back(L'\0');
  // The block ends with an empty entry: a second zero after the last setting's own.
  env.push_back(L'\0');

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(win32::wide(log).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                          0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    *why = "cannot write " + log + ": " + win32::message_of(GetLastError());
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    return -1;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  // A process group of its own keeps the console's Ctrl+C away from it.
  const BOOL ok = CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                                 env.data(), nullptr, &si, &pi);
  // Saved before the CloseHandle calls, which may replace the last error.
  const DWORD error = GetLastError();
  CloseHandle(out);
  CloseHandle(in);
  if (!ok) {
    *why = "cannot start a run: " + win32::message_of(error);
    return -1;
  }
  CloseHandle(pi.hThread);
  const int id = m->next_id++;
  m->running[id] = pi.hProcess;
  return id;
}

std::optional<Workers::Ended> Workers::wait(int ms) {
  const int seen = g_interrupts;
  for (;;) {
    for (auto it = m->running.begin(); it != m->running.end(); ++it) {
      if (WaitForSingleObject(it->second, 0) != WAIT_OBJECT_0) continue;
      Ended e;
      e.id = it->first;
      DWORD code = 1;
      GetExitCodeProcess(it->second, &code);
      // Exception codes (0xC0000005 ...) are a crash, not an answer.
      if (code >= 0xC0000000u) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ended by exception 0x%08lX", static_cast<unsigned long>(code));
        e.how = buf;
      } else {
        e.code = static_cast<int>(code);
      }
      CloseHandle(it->second);
      m->running.erase(it);
      return e;
    }
    if (ms <= 0 || g_interrupts != seen) return std::nullopt;
    // The processes and the Ctrl+C event; more than a wait can take are looked at in turns.
    std::vector<HANDLE> handles{g_wake};
    // The event is already in first place, so the limit of 64 handles leaves out workers and not
    // Ctrl+C.
    for (const auto& [id, process] : m->running)
      if (handles.size() < MAXIMUM_WAIT_OBJECTS) handles.push_back(process);
    // With 64 or more workers some are not among the handles, so the sleep is cut into 20 ms
    // turns, with a look at the whole map between them. An ms of 50 goes to 30, 10, then below
    // zero, which becomes 0 for one last look.
    const DWORD slice = m->running.size() + 1 > MAXIMUM_WAIT_OBJECTS ? 20 : static_cast<DWORD>(ms);
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, slice);
    if (r == WAIT_TIMEOUT) ms -= static_cast<int>(slice);
    if (r == WAIT_TIMEOUT && ms <= 0) ms = 0;
  }
}

void Workers::stop(int id) {
  auto it = m->running.find(id);
  if (it != m->running.end()) TerminateProcess(it->second, 1);
}

int Workers::running() const { return static_cast<int>(m->running.size()); }

int Workers::interrupts() const { return g_interrupts; }

bool stderr_is_terminal() {
  DWORD mode = 0;
  // The call fails for a file or a pipe, so success marks a console.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The Windows heap keeps what it can reuse by itself.
void keep_freed_memory() {}

}  // namespace platform
