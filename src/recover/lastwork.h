#pragma once
// The work survives the program's end, component `lastwork` of the work room:
// after every step of the history (and every change of the menu's item) it
// rewrites a small record of the work in the program's storage, "lastwork.txt".
// At the next start, when a record is there, the window offers for about five
// seconds to bring that work back; Ctrl+Z (a two-finger tap on the touch
// variant) before any other step does so, as one step that undo takes back.
// Any other step drops the offer. Pictures whose files are gone are named and
// the rest is brought back.
//
// The window keeps the record; headless and scripted runs leave it alone
// unless a script asks with `lastwork` (app.keep_work).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "history/work.h"
#include "recover/record.h"
#include "recover/record_writer.h"

namespace recover {

// The record's file name in the program's storage.
inline constexpr const char* kRecordFile = "lastwork.txt";
// The offer's words.
inline constexpr const char* kOfferDesktop = "Ctrl+Z brings back your last work";
inline constexpr const char* kOfferTouch = "Tap with two fingers to bring back your last work";
// The step's name in undo's notices.
inline constexpr const char* kStepName = "last work";
// How long the offer shows: about five seconds at 60 frames a second.
inline constexpr int kOfferFrames = 300;

// A record's work made whole again: its pictures decoded from their files.
struct Rebuilt {
  history::Work work;
  std::vector<std::string> gone;  // what could not be made again, as the notice names it
};

// The work of `record`, its pictures read from their files; a picture that
// cannot be read keeps the one `now` holds in its place (the start's), and is
// named. The baker's strip is cut again once the work is in place (bring_back).
Rebuilt rebuild(const Record& record, const history::Work& now);

// What a file of the record is called in the notice when it cannot be read:
// "IMG_0042.jpg is gone", or "... cannot be read" when it is there but unreadable.
std::string gone_words(const std::string& path, bool missing);

class LastWork : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  double offered = 0;  // 1 while the last work may be brought back
  std::string gone;    // what of it cannot be read, as the offer names it

  void on_create() override;
  void on_destroy() override;
  void on_end_step() override;
  void on_draw() override {}
  void describe(engine::FieldList& out) override;

 private:
  // Reads the record and, when it holds work, shows the offer.
  void offer();
  // Ctrl+Z with no step to undo: puts the record's work in place. True when it did.
  bool bring_back();
  // The offer ends: its notice goes and undo no longer asks.
  void drop_offer();
  // A step, undo or redo settled: the record follows.
  void settled(const history::Work& w);
  // The menu's item and the layers' sub-images as they are now.
  View view() const;
  void write_record();

  std::unique_ptr<RecordWriter> m_writer;
  std::optional<Record> m_record;  // the record that is offered
  std::string m_offer_text;        // the offer's notice, to be taken away with it
  history::Work m_work;            // the work at the last step
  bool m_stepped = false;          // this run has taken a step: the record is its own from now on
  View m_written_view;
  std::string m_written_text;  // the last text handed to the writer
  int m_failed_at = -1;        // records written when a write last failed; -1 when none failed since
};

}  // namespace recover
