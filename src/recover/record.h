#pragma once
// The record of the last work: what undo restores (a history::Work), with its
// pictures named by the files they came from instead of held as pixels, so the
// text is small. It is rewritten after every step and read at the next start.
//
// The text is words and numbers on lines, each line starting with its kind;
// a text is written as its length in bytes, a colon and the bytes, so a path
// may hold any character. Numbers round-trip exactly.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/work.h"

namespace recover {

// What else a frame of the work shows that undo leaves as it is: the menu's
// item and picture frame, the layers' shown sub-images.
struct View {
  double effect = 0;      // the menu item
  double menu_frame = 0;  // the menu picture's shown frame
  double back_index = 0;  // the background's shown sub-image
  double fore_index = 0;  // the foreground's
  bool operator==(const View&) const = default;
};

// How a picture of the record is made again.
struct PictureSource {
  enum class Kind {
    Empty,  // no pixels
    File,   // decoded from a file
    Art,    // one of the program's own pictures
    Strip,  // the stretch baker's strip, cut again from its layer
    Lost,   // made at run time from nothing the record can name
  };
  Kind kind = Kind::Empty;
  std::string name;          // File: the file's path; Art: the picture's name
  bool transparent = false;  // File: the file's background colour made transparent
  int frames = 1;            // sub-images
  double xorigin = 0, yorigin = 0;
  bool operator==(const PictureSource&) const = default;
};

// A record as read back: the work, whose pictures hold no pixels yet, with
// the source of each of its pictures.
struct Record {
  history::Work work;
  std::vector<std::pair<render::PictureHandle, PictureSource>> pictures;
  View view;
};

// The record's text for the work and its view.
std::string record_text(const history::Work& w, const View& v);

// The record a text holds; nullopt when it is none, not whole, or from a
// program whose work has another number of values (`value_count`).
std::optional<Record> read_record(std::string_view text, std::size_t value_count);

// The program's own picture of that name (a start picture), or none.
render::PictureHandle art_picture(const std::string& name);

}  // namespace recover
