#include "platform/desktop/desktop_services.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/desktop/process.h"
#include "platform/dialog_filter.h"
#include "platform/text_file.h"

namespace platform::desktop {

namespace fs = std::filesystem;

// ---- System services -------------------------------------------------------

DesktopSystem::DesktopSystem(Size display_size, std::string working_folder, std::string opener)
    : m_display_size(display_size),
      m_working_folder(std::move(working_folder)),
      m_opener(std::move(opener)) {}

// Openers still running are left to finish on their own; the system collects
// them once we exit.
DesktopSystem::~DesktopSystem() { reap(); }

std::string DesktopSystem::public_folder(const std::string&, const std::string&) { return m_working_folder; }

void DesktopSystem::open_url(const std::string& url) {
  reap();
  pid_t pid = 0;
  int err = spawn({m_opener, url}, pid);
  if (err != 0) {
    std::cerr << "pictavine: cannot start " << m_opener << ": " << std::strerror(err) << "\n";
    return;
  }
  m_children.push_back(pid);
}

void DesktopSystem::toast(const std::string& text) { std::cout << text << std::endl; }

void DesktopSystem::reap() {
  std::erase_if(m_children, [](pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

// ---- Filters ---------------------------------------------------------------

namespace {

// Splits "Name|*.png;*.jpg|Name2|*.gif" into (name, patterns) pairs, patterns
// separated by spaces as both dialog programs expect.
std::vector<std::pair<std::string, std::string>> filter_pairs(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> pairs = split_filter(filter);
  for (auto& [name, patterns] : pairs)
    for (char& c : patterns)
      if (c == ';') c = ' ';
  return pairs;
}

}  // namespace

std::vector<std::string> zenity_filters(const std::string& filter) {
  std::vector<std::string> out;
  for (const auto& [name, patterns] : filter_pairs(filter)) out.push_back(name + " | " + patterns);
  return out;
}

std::string kdialog_filter(const std::string& filter) {
  std::string out;
  for (const auto& [name, patterns] : filter_pairs(filter)) {
    if (!out.empty()) out += '\n';
    out += patterns + "|" + name;
  }
  return out;
}

std::vector<DialogProgram> default_dialog_programs() {
  return {{DialogKind::Zenity, "zenity"}, {DialogKind::Kdialog, "kdialog"}};
}

// ---- File dialogs ----------------------------------------------------------

namespace {

constexpr const char* kLastFolderFile = "lastfolder.txt";

struct Outcome {
  int spawn_error = 0;
  int exit_code = -1;  // -1: killed by a signal
  std::string output;
};

// Runs a dialog program, reading what it prints and pumping the window until it
// has exited. The frame loop is blocked meanwhile; `pump` is its only life.
Outcome run_dialog(const std::vector<std::string>& argv, const std::function<void()>& pump) {
  Outcome out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    out.spawn_error = errno;
    return out;
  }
  pid_t pid = 0;
  out.spawn_error = spawn(argv, pid, {{fds[1], STDOUT_FILENO}});
  close(fds[1]);
  if (out.spawn_error != 0) {
    close(fds[0]);
    return out;
  }
  bool open = true;
  while (open) {
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, 16);
    if (ready > 0) {
      char buf[4096];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        out.output.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        open = false;
      }
    } else if (ready < 0 && errno != EINTR) {
      open = false;
    }
    if (pump) pump();
  }
  close(fds[0]);
  // The pipe closes as the program exits, so this wait is short; keep pumping anyway.
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return out;
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  return out;
}

}  // namespace

ZenityDialogs::ZenityDialogs(std::string working_folder, std::function<void()> pump,
                             std::vector<DialogProgram> programs)
    : m_working_folder(std::move(working_folder)), m_pump(std::move(pump)), m_programs(std::move(programs)) {}

std::string ZenityDialogs::open_file(const std::string& filter) { return run(Mode::Open, filter); }
std::string ZenityDialogs::save_file(const std::string& filter) { return run(Mode::Save, filter); }

std::string last_dialog_folder(const std::string& working_folder) {
  auto folder = read_first_line(join_path(working_folder, kLastFolderFile));
  std::error_code ec;
  if (!folder || folder->empty() || !fs::is_directory(*folder, ec)) return "";
  return *folder;
}

std::string ZenityDialogs::last_folder() const { return last_dialog_folder(m_working_folder); }

void ZenityDialogs::remember_folder(const std::string& chosen_path) {
  std::string folder = fs::path(chosen_path).parent_path().string();
  if (folder.empty()) return;
  // Replaced whole like the counters: a dialog run killed half-way keeps the old folder.
  write_line(join_path(m_working_folder, kLastFolderFile), folder);
}

std::vector<std::string> ZenityDialogs::arguments(const DialogProgram& p, Mode mode,
                                                  const std::string& filter) const {
  std::string folder = last_folder();
  if (folder.empty()) folder = m_working_folder;
  // Absolute, so that no folder (one named "-x", say) can be read as an option.
  std::error_code ec;
  if (!folder.empty() && folder.front() != '/') {
    fs::path absolute = fs::absolute(folder, ec);
    folder = ec ? "./" + folder : absolute.string();
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::vector<std::string> args{p.program};
  if (p.kind == DialogKind::Zenity) {
    args.push_back("--file-selection");
    if (mode == Mode::Save) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    }
    if (!folder.empty()) args.push_back("--filename=" + folder);
    for (const std::string& f : zenity_filters(filter)) args.push_back("--file-filter=" + f);
  } else {
    // kdialog's save dialog asks before overwriting on its own.
    args.push_back(mode == Mode::Save ? "--getsavefilename" : "--getopenfilename");
    args.push_back(folder.empty() ? "." : folder);
    std::string k = kdialog_filter(filter);
    if (!k.empty()) args.push_back(k);
  }
  return args;
}

std::string ZenityDialogs::saved_name(const DialogProgram& p, const std::string& answer,
                                      const std::string& filter) {
  const std::string named = with_default_ending(answer, filter);
  std::error_code ec;
  if (named == answer || !fs::exists(named, ec)) return named;
  // The dialog asked about the name as typed, not about the file the ending
  // makes it: ask again, so a picture already there is never replaced unasked.
  const std::string question = fs::path(named).filename().string() + " already exists. Replace it?";
  std::vector<std::string> argv{p.program};
  if (p.kind == DialogKind::Zenity)
    argv.insert(argv.end(), {"--question", "--no-markup", "--text=" + question});
  else
    argv.insert(argv.end(), {"--warningyesno", question});
  Outcome o = run_dialog(argv, m_pump);
  return o.spawn_error == 0 && o.exit_code == 0 ? named : "";
}

std::string ZenityDialogs::run(Mode mode, const std::string& filter) {
  m_unavailable.clear();
  for (const DialogProgram& p : m_programs) {
    Outcome o = run_dialog(arguments(p, mode, filter), m_pump);
    if (o.spawn_error == ENOENT) continue;  // not installed: try the next one
    if (o.spawn_error != 0) {
      std::cerr << "pictavine: cannot start " << p.program << ": " << std::strerror(o.spawn_error) << "\n";
      return "";
    }
    // Exit code 1 is a cancel; anything but 0 is a dialog that could not run.
    if (o.exit_code != 0) return "";
    std::string path = o.output.substr(0, o.output.find('\n'));
    if (!path.empty() && path.back() == '\r') path.pop_back();
    if (!path.empty()) remember_folder(path);
    return mode == Mode::Save ? saved_name(p, path, filter) : path;
  }
  m_unavailable = "No file dialog: install zenity";
  if (!m_warned_missing) {
    m_warned_missing = true;
    std::cerr << "pictavine: no file dialog program (zenity or kdialog) found\n";
  }
  return "";
}

}  // namespace platform::desktop
