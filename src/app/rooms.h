#pragma once
// The program as the engine sees it: its components and its two rooms.

#include "core/app.h"

namespace app {

// Registers every component and both rooms with the application's engine.
void register_program(core::App& app);

}  // namespace app
