#pragma once
// A whole program on the headless backend, made once per fuzzing process.

#include <filesystem>
#include <string>

#include "app/rooms.h"
#include "core/app.h"
#include "platform/headless/headless.h"

namespace fuzz {

// A folder of the fuzzer's own for any file a target writes.
inline std::string scratch_folder() {
  const auto dir = std::filesystem::temp_directory_path() / ("pictavine-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

struct Program {
  std::string workdir = scratch_folder();
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system{0, {1280, 800}, workdir};
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app{platform::Services{&window, &dialogs, &system, {}}, workdir};

  Program() {
    app::register_program(app);
    app.engine.start("startroom");
  }
};

}  // namespace fuzz
