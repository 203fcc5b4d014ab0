#include "app/batch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "platform/processors.h"
#include "platform/workers.h"
#include "render/parallel.h"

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

// A picture of the batch: its run's folder is ROOT/INDEX, with INDEX.log and INDEX.end beside it.
struct Run {
  std::string picture;  // as the user named it
  std::string dir;      // its working folder
  std::string log() const { return dir + ".log"; }
  std::string end() const { return dir + ".end"; }
};

// The files beside the runs' folders: the list every copy reads, the claims
// (one empty folder per run a copy has taken, named by its place in the list;
// making a folder is atomic on every system, so two copies never take the
// same run), and the stop file: no copy takes another run once it is there.
const char* const kListFile = "runs";
const char* const kClaims = "claims";
const char* const kStopFile = "stop";
// A copy's line in its own log as it takes a run, with the run's place in the list.
const char* const kTakenMark = "batch-run: took ";

// Why a run failed, from its own words: its last "batch: " line, else its last line.
std::string reason_of(const std::string& log, const platform::Workers::Ended& e) {
  std::ifstream in(platform::path_of(log));
  std::string line, last, marked;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.starts_with(kTakenMark)) continue;
    last = line;
    if (line.starts_with("batch: ")) marked = line.substr(7);
  }
  std::string why = !marked.empty() ? marked : last;
  if (why.starts_with("pictavine: ")) why = why.substr(11);
  if (!e.how.empty()) return why.empty() ? e.how : why + " (" + e.how + ")";
  return why.empty() ? "ended with exit code " + std::to_string(e.code) : why;
}

// The place in the list of the last run a copy took, from its log; -1 before its first.
int last_taken(const std::string& log) {
  std::ifstream in(platform::path_of(log));
  std::string line;
  int taken = -1;
  while (std::getline(in, line))
    if (line.starts_with(kTakenMark)) taken = std::atoi(line.c_str() + std::strlen(kTakenMark));
  return taken;
}

// How a run that exited by itself ended.
platform::Workers::Ended exited(int code) {
  platform::Workers::Ended e;
  e.code = code;
  return e;
}

bool read_bytes(const std::string& path, std::string& bytes) {
  std::ifstream in(platform::path_of(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  bytes = ss.str();
  return !in.bad();
}

// A run's exit code from its end file; nullopt while it has none.
std::optional<int> ended_code(const Run& r) {
  std::string text;
  if (!read_bytes(r.end(), text) || text.empty()) return std::nullopt;
  return std::atoi(text.c_str());
}

// The order the copies take the runs in: the largest files first, so that
// the batch does not end with one copy on a large picture while the others
// have nothing left; pictures of one size keep the order given.
std::vector<int> taking_order(const std::vector<Run>& runs) {
  std::vector<std::uintmax_t> size(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::error_code ec;
    size[i] = fs::file_size(platform::path_of(runs[i].picture), ec);
    if (ec) size[i] = 0;
  }
  std::vector<int> order(runs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[a] > size[b]; });
  return order;
}

// The list the copies read: a run's folder and its picture, each ended by a
// NUL, which no path can hold, in the order they are taken.
std::string list_text(const std::vector<Run>& runs, const std::vector<int>& order) {
  std::string text;
  for (int i : order) {
    text += platform::absolute_text(runs[i].dir);
    text += '\0';
    text += platform::absolute_text(runs[i].picture);
    text += '\0';
  }
  return text;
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
  if (o.touch || !o.record.empty() || !o.batch_run.empty())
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

  // One copy per processor by default.
  const int count = static_cast<int>(o.each.size());
  const int set = platform::parse_thread_setting(std::getenv("PICTAVINE_THREADS"));
  const int cores = set > 0 ? set : platform::processor_count();
  const int jobs = std::max(1, std::min(o.jobs > 0 ? o.jobs : cores, count));
  // The threads a copy may draw with: one per processor, of which it takes
  // its share (see serve_runs) until the batch nears its end; where that
  // share is one, 16 at most, as a last run's drawing gains little from more.
  constexpr int kMostTailThreads = 16;
  const int pool = jobs >= cores ? std::min(cores, kMostTailThreads) : cores;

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
  std::vector<Run> runs;
  for (int i = 0; i < count; ++i) runs.push_back({o.each[i], platform::text_of(root / std::to_string(i))});
  auto failed = [&](const Run& r, const std::string& why) {
    ++t.failed;
    say("failed " + r.picture + ": " + why);
  };

  std::set<fs::path> placed;  // outputs this batch wrote: never replaced by another picture's
  // Puts a finished run's saves into the output folder: all of them, or none when one may not be written.
  auto place = [&](const Run& r) {
    std::vector<std::pair<std::string, fs::path>> outputs;
    for (int s = 1;; ++s) {
      const std::string staged = staged_save(r.dir, s);
      if (!fs::exists(platform::path_of(staged), ec)) break;
      outputs.emplace_back(staged, out / platform::path_of(output_name(r.picture, s)));
    }
    if (outputs.empty()) return failed(r, "the script saved no picture");
    for (const auto& [staged, target] : outputs) {
      const std::string name = platform::text_of(target);
      if (placed.count(target)) return failed(r, name + " is the output of another picture of the same name");
      if (!o.overwrite && fs::exists(fs::symlink_status(target, ec)))
        return failed(r, name + " exists already (--overwrite replaces it)");
    }
    std::string shown;
    for (const auto& [staged, target] : outputs) {
      std::string bytes, why;
      if (!read_bytes(staged, bytes)) return failed(r, "cannot read its saved picture " + staged);
      if (!platform::write_file_atomically(platform::text_of(target), bytes.data(), bytes.size(), &why))
        return failed(r, why);
      placed.insert(target);
      shown += (shown.empty() ? "" : ", ") + platform::text_of(target);
    }
    ++t.done;
    if (!tty) say("done " + r.picture + " -> " + shown);
  };
  auto forget = [&](const Run& r) {
    fs::remove_all(platform::path_of(r.dir), ec);
    fs::remove(platform::path_of(r.log()), ec);
    fs::remove(platform::path_of(r.end()), ec);
  };

  bool stopping = false, stopping_now = false, malformed = false;
  // No copy takes another run once this is there; each finishes the one it is in.
  auto stop_copies = [&] {
    const std::string stop = platform::text_of(root / kStopFile);
    if (!fs::exists(platform::path_of(stop), ec)) platform::write_file_atomically(stop, "", 0, nullptr);
  };
  // Every copy reads the one list and takes the next run nobody has taken, so
  // each is started once and the copies finish together.
  const std::vector<int> order = taking_order(runs);
  const fs::path claims = root / kClaims;
  const std::string list = platform::text_of(root / kListFile);
  std::string why;
  {
    const std::string text = list_text(runs, order);
    fs::create_directories(claims, ec);
    if (ec)
      why = ec.message();
    else
      platform::write_file_atomically(list, text.data(), text.size(), &why);
  }
  bool cannot_start = !why.empty();
  auto claim = [&](int at) { return platform::path_of(platform::text_of(claims / std::to_string(at))); };
  // Runs are taken in the list's order: the taken ones are always the first.
  int taken = 0;
  auto count_taken = [&] {
    while (taken < count && fs::exists(claim(taken), ec)) ++taken;
  };
  std::vector<bool> over(count, false);  // by place in the list: reported, or forgotten
  int first_open = 0;                    // every run before it is over
  auto finish_run = [&](int at) {
    over[at] = true;
    forget(runs[order[at]]);
    while (first_open < count && over[first_open]) ++first_open;
  };
  // The runs that have ended since the last look, each placed or reported.
  auto take_ended = [&] {
    count_taken();
    for (int at = first_open; at < taken; ++at) {
      if (over[at]) continue;
      const Run& r = runs[order[at]];
      const std::optional<int> code = ended_code(r);
      if (!code) continue;
      if (*code == 0) {
        place(r);
      } else if (*code == 2) {
        // A malformed script fails every picture alike: the first says why, no more are started.
        if (!malformed) failed(r, "the script is malformed: " + reason_of(r.log(), exited(2)));
        malformed = true;
        stop_copies();
      } else {
        failed(r, reason_of(r.log(), exited(*code)));
      }
      finish_run(at);
      show_progress();
    }
  };
  // Takes the next run for the batch itself, so a copy that keeps dying
  // before its first run still brings the batch to its end; -1 when none is left.
  auto take_next = [&]() -> int {
    for (count_taken(); taken < count; count_taken())
      if (fs::create_directory(claim(taken), ec) || ec) return taken++;
    return -1;
  };

  std::map<int, std::string> copies;  // worker id -> its log
  int started = 0;
  for (;;) {
    const int presses = workers.interrupts();
    if (presses >= 1 && !stopping) {
      stopping = true;
      stop_copies();
      if (!copies.empty())
        say("stopping: no new runs; the " + std::to_string(copies.size()) +
            " running finish (Ctrl+C again stops them)");
    }
    if (presses >= 2 && !stopping_now) {
      stopping_now = true;
      if (!copies.empty())
        say("stopping the " + std::to_string(copies.size()) + " running; their files go with them");
      for (const auto& [id, log] : copies) workers.stop(id);
    }
    take_ended();
    while (!stopping && !malformed && !cannot_start && taken < count &&
           static_cast<int>(copies.size()) < jobs && static_cast<int>(copies.size()) < count - taken) {
      const std::string log = platform::text_of(root / ("copy-" + std::to_string(started++) + ".log"));
      std::vector<std::string> args{"--batch-run", list,       "--jobs", std::to_string(jobs),
                                    "--headless",  "--script", script,   "--"};
      if (!foreground.empty()) args.push_back(foreground);
      const int worker = workers.start(args, log, pool, &why);
      if (worker < 0) {
        cannot_start = true;
        break;
      }
      copies.emplace(worker, log);
    }
    if (cannot_start && copies.empty()) {
      // No copy can run them: every run left fails with why.
      for (int at; (at = take_next()) >= 0;) failed(runs[order[at]], why), finish_run(at);
    }
    if (copies.empty()) break;
    const auto e = workers.wait(250);
    clock();
    if (!e) {
      show_progress();
      continue;
    }
    auto it = copies.find(e->id);
    if (it == copies.end()) continue;
    const std::string log = it->second;
    copies.erase(it);
    take_ended();
    if (e->code != 0 && !stopping_now) {
      // The copy ended in the middle of a run: that picture failed (a decoder's
      // crash takes only its own picture down), the runs left go to the other
      // copies or a new one.
      int at = last_taken(log);
      if (at < 0 || at >= count || over[at]) at = take_next();
      if (at >= 0) {
        const Run& r = runs[order[at]];
        std::string reason = reason_of(r.log(), *e);
        if (reason == e->how || reason.starts_with("ended with exit code")) reason = reason_of(log, *e);
        failed(r, reason);
        finish_run(at);
      }
    }
    fs::remove(platform::path_of(log), ec);
  }
  // Runs taken and not ended: stopped on the user's word, their files going
  // with their folders; or lost with a copy that ended without a word.
  count_taken();
  for (int at = first_open; at < taken; ++at) {
    if (over[at]) continue;
    if (!stopping_now) failed(runs[order[at]], "its run ended without a word");
    finish_run(at);
  }
  clock();
  fs::remove_all(root, ec);
  clear_line();
  err << "pictavine: " << summary_text(t, stopping) << "\n";
  if (t.done == t.total) return 0;
  if (malformed) return 2;
  return stopping ? 130 : 1;
}

// ---- A copy's runs -----------------------------------------------------------------

int serve_runs(const Options& o, const RunOne& run) {
  std::string list;
  if (!read_bytes(o.batch_run, list)) {
    std::cerr << "pictavine: cannot read the list of runs " << o.batch_run << "\n";
    return 1;
  }
  const fs::path beside = platform::path_of(o.batch_run).parent_path();
  const fs::path stop = beside / kStopFile, claims = beside / kClaims;
  // Each run frees what the next asks for again, the same sizes in the same
  // order: kept, that memory is reused instead of given back and faulted in anew.
  platform::keep_freed_memory();
  // The foreground is the same file for every run: decoded once.
  if (!o.pictures.empty()) platform::keep_decoded(platform::absolute_text(o.pictures[0]));
  // Each copy draws on its share of the threads run_batch gave it (one per
  // processor), so the copies together never ask for more than the program
  // may use; but as the batch nears its end, the copies that find no run left
  // end, and the last runs take their share: a run that only k others may
  // still run beside draws on 1 / (k + 1) of them.
  const int cores = platform::drawing_threads(), jobs = std::max(1, o.jobs);
  const int runs = static_cast<int>(std::count(list.begin(), list.end(), '\0') / 2);
  std::error_code ec;
  int place = 0;
  for (std::size_t at = 0; at < list.size(); ++place) {
    const std::size_t dir_end = list.find('\0', at);
    const std::size_t pic_end = dir_end == std::string::npos ? dir_end : list.find('\0', dir_end + 1);
    if (pic_end == std::string::npos) break;
    const std::string dir = list.substr(at, dir_end - at),
                      picture = list.substr(dir_end + 1, pic_end - dir_end - 1);
    at = pic_end + 1;
    if (fs::exists(stop, ec)) break;
    // Taken by another copy already. A claim that cannot be made at all is
    // run anyway: the run then says why it cannot work there.
    if (!fs::create_directory(claims / std::to_string(place), ec) && !ec) continue;
    std::cout << kTakenMark << place << std::endl;
    render::set_render_threads(std::max(1, cores / std::clamp(runs - place, 1, jobs)));
    int code = 1;
    {
      // What the program says during a run, on either stream, is that run's.
      std::ofstream log(platform::path_of(dir + ".log"), std::ios::binary);
      log << std::unitbuf;  // all of it in the file should the run crash
      std::streambuf* const was_err = std::cerr.rdbuf(log.rdbuf());
      std::streambuf* const was_out = std::cout.rdbuf(log.rdbuf());
      code = run(picture, dir, log);
      log.flush();
      std::cerr.rdbuf(was_err);
      std::cout.rdbuf(was_out);
    }
    const std::string text = std::to_string(code) + "\n";
    platform::write_file_atomically(dir + ".end", text.data(), text.size(), nullptr);
    if (code == 2) break;  // malformed: every run would say the same
  }
  return 0;
}

}  // namespace app::batch
