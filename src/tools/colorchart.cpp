#include "tools/colorchart.h"

namespace tools {

void colorchart::describe(engine::FieldList& out) { out.add("tick", tick); }

}  // namespace tools
