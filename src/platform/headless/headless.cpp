/*
 * Answers dialogs from queues, one per kind, instead of showing them. Each request is logged and
 * then takes the front answer of its queue. Open and save return a path at once, while text and
 * gallery requests post their result to the system object.
 */
#include "platform/headless/headless.h"

#include "platform/dialog_filter.h"
#include "platform/touch/touch_services.h"

namespace platform::headless {

std::string SimSystem::public_folder(const std::string& name, const std::string& sub) {
  return touch::public_folder_in(m_public, name, sub);
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::take(Kind kind, const char* what) {
  auto& q = m_queues[static_cast<int>(kind)];
  if (q.empty()) {
    // The first failure is kept; later ones do not overwrite it.
    if (!error)
      error =
          std::string("a ") + what + " dialog opened with no answer queued (use 'answer " + what + " ...')";
    return std::nullopt;
  }
  Answer a = std::move(q.front());
  q.pop_front();
  return a;
}

std::string ScriptedDialogs::open_file(const std::string& filter) {
  log.push_back("open " + filter);
  auto a = take(Kind::Open, "open");
  // No answer, a cancel and an answer without values all reach the caller as an empty path.
  if (!a || a->cancel || a->values.empty()) return "";
  return a->values.front();
}

std::string ScriptedDialogs::save_file(const std::string& filter) {
  log.push_back("save " + filter);
  auto a = take(Kind::Save, "save");
  if (!a || a->cancel || a->values.empty()) return "";
  // The answer is the name as typed; the desktop's save dialogs add the ending.
  return with_default_ending(a->values.front(), filter);
}

void ScriptedDialogs::request_text(const std::string& prompt, const std::string&, const std::string&) {
  log.push_back("text " + prompt);
  auto a = take(Kind::Text, "text");
  // With nothing queued no result is posted, whereas a cancel posts one that is not accepted.
  if (!a) return;
  AsyncResult r;
  r.kind = AsyncResult::Kind::TextInput;
  r.accepted = !a->cancel;
  if (!a->cancel && !a->values.empty()) r.text = a->values.front();
  m_system.post_async(std::move(r));
}

void ScriptedDialogs::request_gallery() {
  log.push_back("gallery");
  auto a = take(Kind::Gallery, "gallery");
  if (!a) return;
  AsyncResult r;
  r.kind = AsyncResult::Kind::ImageSelection;
  r.accepted = !a->cancel;
  // Copied even on a cancel, so only the accepted flag tells the two apart.
  r.paths = a->values;
  m_system.post_async(std::move(r));
}

}  // namespace platform::headless
