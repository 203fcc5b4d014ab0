#include "app/batch.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "platform/workers.h"

namespace app::batch {

namespace fs = std::filesystem;

// ---- Names -----------------------------------------------------------------------

std::string staged_save(const std::string& workdir, int save) {
  return platform::text_of(platform::path_of(workdir) / ("batch-save-" + std::to_string(save) + ".png"));
}

std::string output_name(const std::string& picture, int save) {
  std::string stem = platform::text_of(platform::path_of(picture).stem());
  if (stem.empty()) stem = "picture";
  return stem + (save > 1 ? "-" + std::to_string(save) : "") + ".png";
}

// ---- What the user reads ---------------------------------------------------------

namespace {

std::string clock_text(double seconds) {
  const long long s = std::llround(seconds);
  char buf[48];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  return buf;
}

// Pictures finished (done or failed) per second so far; 0 before the first.
double rate_of(const Tally& t) {
  const int finished = t.done + t.failed;
  return finished > 0 && t.seconds > 0 ? finished / t.seconds : 0;
}

}  // namespace

std::string progress_text(const Tally& t) {
  char buf[160];
  const double rate = rate_of(t);
  const int left = t.total - t.done - t.failed;
  std::snprintf(buf, sizeof buf, "%d/%d done, %d failed, %.1f pictures/s, %s left", t.done, t.total, t.failed,
                rate, rate > 0 ? clock_text(left / rate).c_str() : "?");
  return buf;
}

std::string summary_text(const Tally& t, bool interrupted) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%d of %d pictures done, %d failed", t.done, t.total, t.failed);
  std::string s = buf;
  const int left = t.total - t.done - t.failed;
  if (left > 0) s += ", " + std::to_string(left) + " not done";
  if (interrupted) s += " (interrupted)";
  std::snprintf(buf, sizeof buf, ", in %.1f s (%.2f pictures/s)", t.seconds, rate_of(t));
  return s + buf;
}

// ---- One run -----------------------------------------------------------------------

std::string RunDialogs::open_file(const std::string& filter) {
  // Taken either way, so the script's later answers stay in their turns.
  std::string answer = m_inner.open_file(filter);
  const bool background = m_app && m_app->st.saveorload == saveorload::kLoadBack;
  return background && !answer.empty() ? m_picture : answer;
}

std::string RunDialogs::save_file(const std::string& filter) {
  if (m_inner.save_file(filter).empty()) return "";
  return staged_save(m_workdir, ++m_saves);
}

// ---- The whole batch ---------------------------------------------------------------

namespace {

struct Job {
  std::string picture;  // as the user named it
  std::string rundir;   // its working folder
  std::string log;      // what it printed
};

// Why a run failed, from its own words: its last "batch: " line, else its last line.
std::string reason_of(const std::string& log, const platform::Workers::Ended& e) {
  std::ifstream in(platform::path_of(log));
  std::string line, last, marked;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    last = line;
    if (line.starts_with("batch: ")) marked = line.substr(7);
  }
  std::string why = !marked.empty() ? marked : last;
  if (why.starts_with("pictavine: ")) why = why.substr(11);
  if (!e.how.empty()) return why.empty() ? e.how : why + " (" + e.how + ")";
  return why.empty() ? "ended with exit code " + std::to_string(e.code) : why;
}

bool read_bytes(const std::string& path, std::string& bytes) {
  std::ifstream in(platform::path_of(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  bytes = ss.str();
  return !in.bad();
}

}  // namespace

int run_batch(const Options& o, std::ostream& err) {
  auto wrong = [&](const std::string& why) {
    err << "pictavine: " << why << "\n";
    return 2;
  };
  if (o.each.empty()) return wrong("--each needs at least one picture");
  if (o.script.empty()) return wrong("--each needs --script FILE: the work done for each picture");
  if (o.out.empty()) return wrong("--each needs --out DIR: the folder the pictures are saved into");
  if (o.touch || !o.record.empty() || o.batch_run)
    return wrong(
        "--each runs scripts of the desktop program; it takes no --record, --batch-run or --platform "
        "android");
  if (o.pictures.size() > 1)
    return wrong("with --each, one more picture at most: the foreground of every run");

  std::error_code ec;
  const std::string script = platform::absolute_text(o.script);
  if (!fs::is_regular_file(platform::path_of(script), ec))
    return wrong("cannot read the script " + o.script + (ec ? ": " + ec.message() : ": not a regular file"));
  const fs::path out = fs::absolute(platform::path_of(o.out), ec);
  if (!ec) fs::create_directories(out, ec);
  if (!ec && !fs::is_directory(out, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    err << "pictavine: cannot use the folder " << o.out << ": " << ec.message() << "\n";
    return 1;
  }
  // The runs' working folders, inside the given working folder or the system's temporary one.
  const fs::path base =
      o.workdir.empty() ? fs::temp_directory_path(ec) : fs::absolute(platform::path_of(o.workdir), ec);
  const fs::path root = base / ("pictavine-batch-" + std::to_string(std::random_device{}()));
  if (!ec) fs::create_directories(root, ec);
  if (ec) {
    err << "pictavine: cannot make the runs' working folders in " << platform::text_of(base) << ": "
        << ec.message() << "\n";
    return 1;
  }
  const std::string foreground = o.pictures.empty() ? "" : platform::absolute_text(o.pictures[0]);

  // One run per processor by default; the drawing threads share what the runs leave.
  const int count = static_cast<int>(o.each.size());
  const int set = platform::parse_thread_setting(std::getenv("PICTAVINE_THREADS"));
  const int cores = set > 0 ? set : platform::processor_count();
  const int jobs = std::max(1, std::min(o.jobs > 0 ? o.jobs : cores, count));
  const int threads = std::max(1, cores / jobs);

  platform::Workers workers;
  const bool tty = platform::stderr_is_terminal();
  const auto began = std::chrono::steady_clock::now();
  Tally t;
  t.total = count;
  auto clock = [&] {
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  // The line is redrawn over itself, blanks covering what a longer one left: plain
  // text that every terminal and console shows alike, without escape sequences.
  std::size_t shown = 0;
  auto clear_line = [&] {
    if (tty && shown > 0) err << "\r" << std::string(shown, ' ') << "\r";
    shown = 0;
  };
  auto show_progress = [&] {
    if (!tty) return;
    const std::string line = "pictavine: " + progress_text(t);
    err << "\r" << line << std::string(shown > line.size() ? shown - line.size() : 0, ' ') << std::flush;
    shown = line.size();
  };
  auto say = [&](const std::string& line) {
    clear_line();
    err << "pictavine: " << line << "\n";
    show_progress();
  };
  auto failed = [&](const Job& j, const std::string& why) {
    ++t.failed;
    say("failed " + j.picture + ": " + why);
  };

  std::set<fs::path> placed;  // outputs this batch wrote: never replaced by another picture's
  // Puts a finished run's saves into the output folder: all of them, or none when one may not be written.
  auto place = [&](const Job& j) {
    std::vector<std::pair<std::string, fs::path>> outputs;
    for (int s = 1;; ++s) {
      const std::string staged = staged_save(j.rundir, s);
      if (!fs::exists(platform::path_of(staged), ec)) break;
      outputs.emplace_back(staged, out / platform::path_of(output_name(j.picture, s)));
    }
    if (outputs.empty()) return failed(j, "the script saved no picture");
    for (const auto& [staged, target] : outputs) {
      const std::string name = platform::text_of(target);
      if (placed.count(target)) return failed(j, name + " is the output of another picture of the same name");
      if (!o.overwrite && fs::exists(fs::symlink_status(target, ec)))
        return failed(j, name + " exists already (--overwrite replaces it)");
    }
    std::string shown;
    for (const auto& [staged, target] : outputs) {
      std::string bytes, why;
      if (!read_bytes(staged, bytes)) return failed(j, "cannot read its saved picture " + staged);
      if (!platform::write_file_atomically(platform::text_of(target), bytes.data(), bytes.size(), &why))
        return failed(j, why);
      placed.insert(target);
      shown += (shown.empty() ? "" : ", ") + platform::text_of(target);
    }
    ++t.done;
    if (!tty) say("done " + j.picture + " -> " + shown);
  };

  std::map<int, Job> active;
  std::size_t next = 0;
  bool stopping = false, stopping_now = false, malformed = false;
  for (;;) {
    const int presses = workers.interrupts();
    if (presses >= 1 && !stopping) {
      stopping = true;
      if (!active.empty())
        say("stopping: no new runs; the " + std::to_string(active.size()) +
            " running finish (Ctrl+C again stops them)");
    }
    if (presses >= 2 && !stopping_now) {
      stopping_now = true;
      if (!active.empty())
        say("stopping the " + std::to_string(active.size()) + " running; their files go with them");
      for (const auto& [id, job] : active) workers.stop(id);
    }
    while (!stopping && !malformed && next < o.each.size() && static_cast<int>(active.size()) < jobs) {
      const std::string n = std::to_string(next++);
      Job j{o.each[next - 1], platform::text_of(root / n), platform::text_of(root / (n + ".log"))};
      std::vector<std::string> args{
          "--batch-run", "--headless", "--script", script,
          "--workdir",   j.rundir,     "--",       platform::absolute_text(j.picture)};
      if (!foreground.empty()) args.push_back(foreground);
      fs::create_directories(platform::path_of(j.rundir), ec);
      std::string why;
      const int id = ec ? -1 : workers.start(args, j.log, threads, &why);
      if (id < 0) {
        failed(j, ec ? ec.message() : why);
        continue;
      }
      active.emplace(id, std::move(j));
    }
    if (active.empty()) break;
    const auto e = workers.wait(250);
    clock();
    if (!e) {
      show_progress();
      continue;
    }
    auto it = active.find(e->id);
    if (it == active.end()) continue;
    const Job j = std::move(it->second);
    active.erase(it);
    if (e->code == 0) {
      place(j);
    } else if (stopping_now && !e->how.empty()) {
      // Stopped on the user's word: what it had half-written goes with its folder.
    } else if (e->code == 2) {
      // A malformed script fails every picture alike: the first says why, no more are started.
      malformed = true;
      failed(j, "the script is malformed: " + reason_of(j.log, *e));
    } else {
      failed(j, reason_of(j.log, *e));
    }
    fs::remove_all(platform::path_of(j.rundir), ec);
    fs::remove(platform::path_of(j.log), ec);
    show_progress();
  }
  clock();
  fs::remove_all(root, ec);
  clear_line();
  err << "pictavine: " << summary_text(t, stopping) << "\n";
  if (t.done == t.total) return 0;
  if (malformed) return 2;
  return stopping ? 130 : 1;
}

}  // namespace app::batch
