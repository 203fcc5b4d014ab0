#pragma once
// Where pictures came from: the file each picture's pixels were decoded from,
// noted when a picture is loaded, so that the record of the last work can
// name pictures by their files instead of holding their pixels.

#include <memory>
#include <optional>
#include <string>

#include "render/bitmap.h"

namespace recover {

// A picture file and how it was read.
struct Source {
  std::string path;          // absolute
  bool transparent = false;  // the file's background colour was made transparent
  bool operator==(const Source&) const = default;
};

// Notes that `pixels` were decoded from `path` (made transparent when
// `transparent`). The note lasts as long as the pixels do.
void note_source(const std::shared_ptr<const render::Bitmap>& pixels, const std::string& path,
                 bool transparent = false);
// The file `pixels` came from, if one was noted for them.
std::optional<Source> source_of(const std::shared_ptr<const render::Bitmap>& pixels);

}  // namespace recover
