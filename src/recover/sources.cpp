#include "recover/sources.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/paths.h"

namespace recover {

namespace {

struct Noted {
  std::weak_ptr<const render::Bitmap> pixels;
  const render::Bitmap* address = nullptr;  // compared while the pixels live
  Source source;
};

// A handful of entries at any time: the pictures of the work and of the steps
// that undo holds. Entries go once their pixels are freed.
std::mutex g_lock;
std::vector<Noted> g_noted;

}  // namespace

void note_source(const std::shared_ptr<const render::Bitmap>& pixels, const std::string& path,
                 bool transparent) {
  if (!pixels || path.empty()) return;
  Source s{platform::absolute_text(path), transparent};
  std::lock_guard<std::mutex> hold(g_lock);
  std::erase_if(g_noted, [&](const Noted& n) { return n.pixels.expired() || n.address == pixels.get(); });
  g_noted.push_back({pixels, pixels.get(), std::move(s)});
}

std::optional<Source> source_of(const std::shared_ptr<const render::Bitmap>& pixels) {
  if (!pixels) return std::nullopt;
  std::lock_guard<std::mutex> hold(g_lock);
  for (const Noted& n : g_noted)
    // An address alone could be a freed buffer's, reused: the entry must still be alive.
    if (n.address == pixels.get() && !n.pixels.expired()) return n.source;
  return std::nullopt;
}

}  // namespace recover
