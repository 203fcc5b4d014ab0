#pragma once
// Batch runs (`--each PICTURE... --script FILE --out DIR`): the same script
// over many pictures. Each picture gets a run of its own in a working folder of
// its own, several at once: copies of the program started with `--batch-run`
// each take the next picture no copy has taken, until none is left, every run
// a program started afresh. What a run saves is put into DIR under the
// picture's name once the run has ended well, so DIR never holds a
// half-written file.

#include <functional>
#include <iosfwd>
#include <string>

#include "app/options.h"
#include "core/app.h"
#include "platform/platform.h"

namespace app::batch {

// ---- Names -----------------------------------------------------------------------

// Where a run keeps its `save`-th saved picture (from 1) until it is put into DIR.
std::string staged_save(const std::string& workdir, int save);
// The name in DIR of a picture's `save`-th output: "holiday/IMG_0042.jpg" gives
// "IMG_0042.png", then "IMG_0042-2.png", ...
std::string output_name(const std::string& picture, int save);

// ---- What the user reads ---------------------------------------------------------

struct Tally {
  int total = 0, done = 0, failed = 0;
  double seconds = 0;  // since the batch began
};
// "12/100 done, 1 failed, 3.4 pictures/s, 0:26 left".
std::string progress_text(const Tally& t);
// The closing line: how many were done, failed, not started, and how fast.
std::string summary_text(const Tally& t, bool interrupted);

// ---- One run -----------------------------------------------------------------------

// The dialogs of one run: a save answer becomes the run's next staged file, an
// open answer for the background becomes the run's picture; the script's own
// answers are still taken in turn, so a cancel stays a cancel.
class RunDialogs : public platform::Dialogs {
 public:
  RunDialogs(platform::Dialogs& inner, std::string picture, std::string workdir)
      : m_inner(inner), m_picture(std::move(picture)), m_workdir(std::move(workdir)) {}
  void attach(const core::App& app) { m_app = &app; }
  std::string open_file(const std::string& filter) override;
  std::string save_file(const std::string& filter) override;
  void request_text(const std::string& prompt, const std::string& ok, const std::string& cancel) override {
    m_inner.request_text(prompt, ok, cancel);
  }
  void request_gallery() override { m_inner.request_gallery(); }
  // How many saves the script asked for.
  int saves() const { return m_saves; }

 private:
  platform::Dialogs& m_inner;
  std::string m_picture, m_workdir;
  const core::App* m_app = nullptr;
  int m_saves = 0;
};

// ---- The whole batch ---------------------------------------------------------------

// Runs the script for every picture of opts.each; returns the exit code: 0 when
// every picture was done, 1 when one was not, 2 for a wrong command line, 130
// when Ctrl+C stopped it before the end.
int run_batch(const Options& opts, std::ostream& err);

// One run: the script over `picture` in the folder `rundir`, what it says into
// `log`; returns its exit code.
using RunOne = std::function<int(const std::string& picture, const std::string& rundir, std::ostream& log)>;
// A copy started by run_batch (`--batch-run LIST --jobs N`, N the copies at
// once): of the runs LIST names, each one no other copy has taken yet, in turn,
// until none is left, a stop file appears beside LIST or the script is
// malformed. Each run's words go to RUN.log and its exit code to RUN.end once
// it has ended.
int serve_runs(const Options& opts, const RunOne& run);

}  // namespace app::batch
