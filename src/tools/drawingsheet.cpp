#include "tools/drawingsheet.h"

namespace tools {

void drawingsheet::describe(engine::FieldList& out) {
  out.add("canpen", canpen);
  out.add("pensizeadjust", pensizeadjust);
  out.add("firln", firln);
  out.add("setup", setup);
  out.add("sdp", sdp);
  out.add("trkmse", trkmse);
  out.add("mx", mx);
  out.add("my", my);
  out.add("scdrawx", scdrawx);
  out.add("scdrawy", scdrawy);
}

}  // namespace tools
