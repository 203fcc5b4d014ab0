#include "platform/web/web_services.h"

#include <emscripten.h>

#include <cstdlib>
#include <iostream>

#include "platform/dialog_filter.h"
#include "platform/touch/touch_services.h"

namespace platform::web {

// clang-format off
// The picked file, copied into the page's memory; its path (malloc'ed) or 0 when cancelled.
EM_ASYNC_JS(char*, pv_pick_file, (const char* accept), {
  const path = await Module.pvPage.pickFile(UTF8ToString(accept));
  return path ? allocateUTF8(path) : 0;
});
// A name for a saved picture from the page's save dialog, in `folder`; 0 when cancelled.
EM_ASYNC_JS(char*, pv_save_name, (const char* folder), {
  const path = await Module.pvPage.saveName(UTF8ToString(folder));
  return path ? allocateUTF8(path) : 0;
});
// Writes the saved picture at `path` where the save picker chose; the reason (malloc'ed) or 0 when written.
EM_ASYNC_JS(char*, pv_deliver, (const char* path), {
  const why = await Module.pvPage.deliver(UTF8ToString(path));
  return why ? allocateUTF8(why) : 0;
});
EM_JS(void, pv_open_url, (const char* url), { Module.pvPage.openUrl(UTF8ToString(url)); });
// clang-format on

namespace {

std::string take(char* text) {
  if (!text) return {};
  std::string out = text;
  std::free(text);
  return out;
}

}  // namespace

WebSystem::WebSystem(Size display_size, std::string working_folder)
    : m_display_size(display_size), m_working_folder(std::move(working_folder)) {}

std::string WebSystem::public_folder(const std::string& name, const std::string& sub) {
  return touch::public_folder_in(m_working_folder, name, sub);
}

void WebSystem::open_url(const std::string& url) { pv_open_url(url.c_str()); }

void WebSystem::toast(const std::string& text) { std::cout << "pictavine: " << text << "\n"; }

std::string accept_of_filter(const std::string& filter) {
  std::string out;
  for (const auto& [name, patterns] : split_filter(filter)) {
    std::size_t start = 0;
    while (start <= patterns.size()) {
      std::size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      const std::string pattern = patterns.substr(start, end - start);
      start = end + 1;
      if (pattern.empty()) continue;
      // "*.png" -> ".png"; a pattern of another form accepts anything.
      if (pattern.rfind("*.", 0) != 0 || pattern.size() < 3) return "";
      out += (out.empty() ? "" : ",") + pattern.substr(1);
    }
  }
  return out;
}

WebDialogs::WebDialogs(std::string working_folder, std::function<void()>)
    : m_working_folder(std::move(working_folder)) {}

std::string WebDialogs::open_file(const std::string& filter) {
  return take(pv_pick_file(accept_of_filter(filter).c_str()));
}

std::string WebDialogs::save_file(const std::string&) { return take(pv_save_name(m_working_folder.c_str())); }

bool WebDialogs::deliver(const std::string& path, std::string* why) {
  const std::string failed = take(pv_deliver(path.c_str()));
  if (failed.empty()) return true;
  if (why) *why = failed;
  return false;
}

}  // namespace platform::web
