#include "tools/scaler.h"

namespace tools {

void scaler::describe(engine::FieldList& out) {
  out.add("arrowz", arrowz);
  out.add("shimg", shimg);
}

}  // namespace tools
