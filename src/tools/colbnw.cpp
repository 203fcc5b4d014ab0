#include "tools/colbnw.h"

namespace tools {

void colbnw::describe(engine::FieldList& out) {
  out.add("w", w);
  out.add("h", h);
  out.add("t", t);
  out.add("donz", donz);
  out.add("wkg", wkg);
  out.add("shsv", shsv);
  out.add("cbit", cbit);
  out.add("p", p);
}

}  // namespace tools
