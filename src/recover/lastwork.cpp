#include "recover/lastwork.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "core/instances.h"
#include "core/notice.h"
#include "history/undo.h"
#include "layers/layer.h"
#include "menu/menuselect.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "platform/regular_file.h"
#include "recover/sources.h"
#include "render/image_io.h"
#include "render/picture_io.h"
#include "tools/splitrap.h"

namespace recover {

namespace {

using history::PictureState;
using history::Work;
using Kind = PictureSource::Kind;

// A record is a few kilobytes; anything much larger is not one.
constexpr std::uint64_t kMostRecordBytes = 1 << 20;
// At most this many names in the offer; the rest are counted.
constexpr std::size_t kMostNamed = 2;

std::string file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a picture file can be opened for reading; `missing` when it is not there at all.
bool readable(const std::string& path, bool& missing) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p = platform::path_of(path);
  const fs::file_status s = fs::status(p, ec);
  missing = ec || !fs::exists(s);
  if (missing || !fs::is_regular_file(s)) return false;
  std::ifstream f(p, std::ios::binary);
  return f.good();
}

// The notice's list: "a.png is gone; b.png is gone", or the first and how many more.
std::string listed(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < kMostNamed; ++i) out += (i ? "; " : "") + words[i];
  if (words.size() > kMostNamed) out += "; " + std::to_string(words.size() - kMostNamed) + " more are gone";
  return out;
}

// Every picture slot of a work that the record brings back, with its twin in another work.
std::vector<std::pair<PictureState*, const PictureState*>> slots(Work& w, const Work& other) {
  return {{&w.back.sprite, &other.back.sprite},
          {&w.back.display, &other.back.display},
          {&w.back.measuring, &other.back.measuring},
          {&w.fore.sprite, &other.fore.sprite},
          {&w.fore.display, &other.fore.display},
          {&w.fore.measuring, &other.fore.measuring},
          {&w.pic3, &other.pic3},
          {&w.pic6, &other.pic6},
          {&w.pic7, &other.pic7}};
}

// What a picture made at run time from nothing nameable was, for the notice.
std::string lost_words(const Work& w, const render::PictureHandle& h) {
  if (h == w.back.sprite.handle || h == w.back.display.handle) return "the background's picture is lost";
  if (h == w.fore.sprite.handle || h == w.fore.display.handle) return "the foreground's picture is lost";
  return "";
}

}  // namespace

std::string gone_words(const std::string& path, bool missing) {
  return file_name(path) + (missing ? " is gone" : " cannot be read");
}

Rebuilt rebuild(const Record& record, const Work& now) {
  Rebuilt out;
  out.work = record.work;
  std::vector<render::PictureHandle> failed;
  // A file that serves several pictures (a layer's display and measuring ones) is decoded once.
  std::map<std::string, std::shared_ptr<const render::Bitmap>> decoded;
  for (const auto& [handle, s] : record.pictures) {
    render::Picture& p = *handle;
    switch (s.kind) {
      case Kind::Empty:
      case Kind::Strip:  // cut once the work is in place
        p = render::Picture();
        break;
      case Kind::Art:
        if (render::PictureHandle art = art_picture(s.name)) {
          p = render::Picture(art->pixels(), s.frames);
          p.name = s.name;
        } else {
          failed.push_back(handle);
        }
        break;
      case Kind::File: {
        auto [at, fresh] = decoded.try_emplace(s.name);
        if (fresh) at->second = platform::load_pixels(s.name);
        if (!at->second) {
          failed.push_back(handle);
          bool missing = false;
          readable(s.name, missing);
          const std::string words = gone_words(s.name, missing);
          if (std::find(out.gone.begin(), out.gone.end(), words) == out.gone.end()) out.gone.push_back(words);
          break;
        }
        // As an import makes it, so the next record names the same file.
        p = render::picture_from_pixels(at->second, s.frames, s.transparent);
        note_source(p.pixels(), s.name, s.transparent);
        break;
      }
      case Kind::Lost:
        failed.push_back(handle);
        if (std::string words = lost_words(record.work, handle); !words.empty()) out.gone.push_back(words);
        break;
    }
    p.xorigin = s.xorigin, p.yorigin = s.yorigin;
  }
  // A picture that cannot be made again leaves the one the start has in its place.
  auto is_failed = [&](const PictureState& p) {
    return p.handle && std::find(failed.begin(), failed.end(), p.handle) != failed.end();
  };
  const bool strip_source_failed =
      is_failed(record.work.baker.of_background ? record.work.back.sprite : record.work.fore.sprite);
  for (auto [mine, theirs] : slots(out.work, now)) {
    if (is_failed(*mine)) *mine = *theirs;
    if (mine->handle) mine->value = *mine->handle;
  }
  // The sketch pad reads its files afresh when it opens; its pictures stay as they are.
  out.work.pic4 = now.pic4, out.work.pic5 = now.pic5;
  // A strip is cut from its layer's picture: without that picture there is no
  // strip. Nor when its target would be larger than a picture may be (a
  // damaged record): the baker draws its layer at the layer's size.
  const history::LayerWork& source = out.work.baker.of_background ? out.work.back : out.work.fore;
  const auto fits = [](double w, double h) {
    return w >= 0 && h >= 0 && w < 1e9 && h < 1e9 &&
           render::fits_picture_limits(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
  };
  const bool strip_fits = fits(out.work.baker.values[5], out.work.baker.values[6]) &&
                          fits(std::round(source.sprite.value.frame_width() * std::fabs(source.xscale)),
                               std::round(source.sprite.value.frame_height() * std::fabs(source.yscale)));
  if (out.work.baker.present && (strip_source_failed || !strip_fits)) {
    out.work.baker.present = false;
    out.work.pic3 = {};
  }
  return out;
}

// ---- The component ----

void LastWork::on_create() {
  visible = false;
  auto* undo = engine().find_as<history::Undo>(instance::kHistory);
  if (!undo) return;
  // A script may ask for the record later on: whether a step writes it is decided at the step.
  undo->on_settled = [this](const Work& w) { settled(w); };
  // A start that opens pictures begins new work: it is a step, which drops the offer.
  if (app.keep_work == core::KeepWork::Offer && app.start_pictures.empty()) offer();
}

void LastWork::on_destroy() {
  if (auto* undo = engine().find_as<history::Undo>(instance::kHistory)) {
    undo->on_settled = nullptr;
    undo->on_nothing_to_undo = nullptr;
  }
}

void LastWork::describe(engine::FieldList& out) {
  out.add("offered", offered);
  out.add("gone", gone);
}

View LastWork::view() const {
  View v;
  v.effect = st.effect;
  if (const auto* m = engine().find(instance::kMenuselect)) v.menu_frame = m->image_index;
  if (const auto* b = engine().find(instance::kBasePicture)) v.back_index = b->image_index;
  if (const auto* f = engine().find(instance::kPicture1)) v.fore_index = f->image_index;
  return v;
}

void LastWork::offer() {
  const std::string path = app.storage_path(kRecordFile);
  std::string why;
  const auto bytes = platform::read_regular_file(platform::path_of(path), kMostRecordBytes, &why);
  if (!bytes) return;  // no record: a first start, or one after work that was never changed
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const Work now = history::capture(app);
  std::optional<Record> record = read_record(text, now.numbers.size());
  if (!record) {
    std::cerr << "pictavine: " << path
              << " holds no work this program can bring back; it is left as it was\n";
    return;
  }
  // Work that was undone to the start is nothing to bring back.
  if (record_text(now, view()) == text) return;

  std::vector<std::string> names;
  for (const auto& [handle, s] : record->pictures) {
    bool missing = false;
    if (s.kind == Kind::File && !readable(s.name, missing)) {
      const std::string words = gone_words(s.name, missing);
      if (std::find(names.begin(), names.end(), words) == names.end()) names.push_back(words);
    }
    if (s.kind == Kind::Lost)
      if (std::string words = lost_words(record->work, handle); !words.empty()) names.push_back(words);
  }
  gone = listed(names);
  m_record = std::move(record);
  offered = 1;
  m_offer_text = app.touch() ? kOfferTouch : kOfferDesktop;
  if (!gone.empty()) m_offer_text += "; " + gone;
  core::show_notice(app, m_offer_text);
  if (auto* n = engine().find_as<core::Notice>(instance::kNotice))
    n->set_timer(core::Notice::kEndTimer, kOfferFrames);
  if (auto* undo = engine().find_as<history::Undo>(instance::kHistory))
    undo->on_nothing_to_undo = [this] { return bring_back(); };
}

void LastWork::drop_offer() {
  if (offered == 0) return;
  offered = 0;
  m_record.reset();
  if (auto* undo = engine().find_as<history::Undo>(instance::kHistory)) undo->on_nothing_to_undo = nullptr;
  if (auto* n = engine().find_as<core::Notice>(instance::kNotice); n && n->text == m_offer_text)
    engine().destroy(n);
}

bool LastWork::bring_back() {
  if (offered == 0 || !m_record) return false;
  const Record record = std::move(*m_record);
  drop_offer();
  const Rebuilt r = rebuild(record, history::capture(app));
  engine::Engine& e = engine();

  // The menu's item as it was, with what entering it sets, so that the item's
  // tools (the baker) come back and the overlay writes its words.
  st.effect = record.view.effect;
  if (st.effect == effect::kSketch) st.saveorload = saveorload::kSketch, st.savechoice = savechoice::kCanvas;
  if (st.effect == effect::kColorizer) st.instruct = "B&W~Color";
  if (auto* m = e.find(instance::kMenuselect)) m->image_index = record.view.menu_frame;

  history::restore(app, r.work);
  // The baker is made only under its stretch mode, which the first restore put
  // in place: the second makes it, with the values it had.
  if (r.work.baker.present) history::restore(app, r.work);
  if (auto* k = e.find_as<tools::splitrap>(instance::kSplitrap); k && r.work.pic3.own) {
    const auto* layer =
        e.find_as<layers::Layer>(r.work.baker.of_background ? instance::kBasePicture : instance::kPicture1);
    if (layer && layer->sprite)
      if (render::PictureHandle strip =
              k->cut_strip(e.renderer(), *layer->sprite, static_cast<int>(std::lround(st.stretchy))))
        *r.work.pic3.own = std::move(*strip);
  }
  if (auto* b = e.find(instance::kBasePicture)) b->image_index = record.view.back_index;
  if (auto* f = e.find(instance::kPicture1)) f->image_index = record.view.fore_index;

  if (auto* undo = e.find_as<history::Undo>(instance::kHistory)) undo->name_next_step(kStepName);
  if (!r.gone.empty()) core::show_notice(app, listed(r.gone));
  return true;
}

void LastWork::settled(const Work& w) {
  if (app.keep_work == core::KeepWork::Off) return;
  m_work = w;
  m_stepped = true;
  drop_offer();
  write_record();
}

void LastWork::on_end_step() {
  if (!m_writer) return;
  if (m_stepped && !(view() == m_written_view)) write_record();
  // A record that cannot be written says so once, until one is written again.
  if (std::optional<std::string> why = m_writer->take_failure()) {
    std::cerr << "pictavine: " << *why << "\n";
    if (m_failed_at < 0) core::show_notice(app, core::save_notice_text(m_writer->path(), false, *why));
    m_failed_at = m_writer->written();
  } else if (m_failed_at >= 0 && m_writer->written() > m_failed_at) {
    m_failed_at = -1;
  }
}

void LastWork::write_record() {
  if (!m_writer) m_writer = std::make_unique<RecordWriter>(app.storage_path(kRecordFile));
  m_written_view = view();
  std::string text = record_text(m_work, m_written_view);
  if (text == m_written_text) return;
  m_written_text = text;
  m_writer->write(std::move(text));
  // Scripted runs wait for it, so a run killed right after a step has its record.
  if (app.services.window && app.services.window->headless()) m_writer->wait();
}

}  // namespace recover
