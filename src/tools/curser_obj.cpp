#include "tools/curser_obj.h"

namespace tools {

void curser_obj::describe(engine::FieldList& out) { out.add("cursed", cursed); }

}  // namespace tools
