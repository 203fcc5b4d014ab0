// Every script directly under tests/scripts runs to its end with all expectations held
// (those under staged/ are run by the tests that set up their pictures).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script.h"
#include "test_app.h"

namespace {

std::vector<std::string> script_files() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(std::string(PICTAVINE_TEST_DIR) + "/scripts"))
    if (e.path().extension() == ".script") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ScriptFile : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(ScriptFile, AllExpectationsHold) {
  testing_app::TestApp t;
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  t.start();
  EXPECT_EQ(runner.run_file(GetParam()), 0) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptFile, ::testing::ValuesIn(script_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = std::filesystem::path(info.param).stem().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// Every script under tests/scripts/touch runs on the touch variant (a 1024 x 600
// display), with its files in the program's own storage, the working folder.
namespace {

std::vector<std::string> touch_script_files() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(std::string(PICTAVINE_TEST_DIR) + "/scripts/touch"))
    if (e.path().extension() == ".script") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

class TouchScriptFile : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(TouchScriptFile, AllExpectationsHold) {
  testing_app::TestApp t(true, {1024, 600});
  std::ifstream in(GetParam());
  std::stringstream text;
  text << in.rdbuf();
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  t.start();
  EXPECT_EQ(runner.run_text(text.str(), t.workdir), 0) << out.str();
}

INSTANTIATE_TEST_SUITE_P(TouchScripts, TouchScriptFile, ::testing::ValuesIn(touch_script_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = std::filesystem::path(info.param).stem().string();
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });
