// A page loads no libraries of its own, and nothing in a browser may draw on
// the screen outside the page: the sketch pad says so once and sketches into files.

#include "platform/library.h"

namespace platform {

std::shared_ptr<Library> open_library(const std::string&, std::string* error) {
  if (error) *error = "a web page cannot draw on the screen outside itself";
  return nullptr;
}

const char* screen_library_file() { return "the screen-drawing library"; }

}  // namespace platform
