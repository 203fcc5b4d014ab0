#include "saving/dctrl.h"

namespace saving {

void dctrl::describe(engine::FieldList& out) {
  out.add("adj", adj);
  out.add("fldr", fldr);
}

}  // namespace saving
