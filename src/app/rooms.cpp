// The program's components and its two rooms, with the places the room gives
// each component.
//
// Top bar (y 0 to 31): load buttons, edit buttons, save, the effect menu,
// the animation bar, the touch strip's place at x 545, and the name plate.

#include "app/rooms.h"

#include "art/art.h"
#include "core/app.h"
#include "core/bar_piece.h"
#include "core/controller.h"
#include "core/layout.h"
#include "core/notice.h"
#include "history/undo.h"
#include "layers/image_player.h"
#include "layers/layer.h"
#include "loading/camera.h"
#include "loading/editpic.h"
#include "loading/loader.h"
#include "loading/picture_opener.h"
#include "menu/menuselect.h"
#include "menu/nummon.h"
#include "menu/tooltip.h"
#include "menu/watcher.h"
#include "recover/lastwork.h"
#include "saving/choosesaves.h"
#include "saving/dctrl.h"
#include "tools/colbnw.h"
#include "tools/colorchart.h"
#include "tools/curser_obj.h"
#include "tools/drawingsheet.h"
#include "tools/filler.h"
#include "tools/scaler.h"
#include "tools/splitrap.h"

namespace app {

using core::App;
using core::BarPiece;
using core::controller;
using core::kRoomBackground;

void register_program(App& app) {
  engine::Engine& e = app.engine;
  auto piece = [&app](render::PictureHandle (*art)(), double depth) {
    return [&app, art, depth] { return std::make_unique<BarPiece>(app, art(), depth); };
  };
  e.register_component("controller", [&app] { return std::make_unique<controller>(app); });
  e.register_component("base_picture",
                       [&app] { return std::make_unique<layers::Layer>(app, layers::kBackground); });
  e.register_component("picture1",
                       [&app] { return std::make_unique<layers::Layer>(app, layers::kForeground); });

  // The plain top-bar pieces: a picture and a place.
  e.register_component("object11", piece(art::top_bar_picture, core::depth::kBarBackdrop));
  e.register_component("object12", piece(art::wordmark_picture, core::depth::kBarButtons));
  e.register_component("object13", piece(art::bar_separator_picture, core::depth::kBarButtons));
  e.register_component("object14", piece(art::bar_separator_picture, core::depth::kBarButtons));
  e.register_component("object16", piece(art::bar_separator_picture, core::depth::kBarButtons));
  // The top bar's controls.
  e.register_component("loader", [&app] { return std::make_unique<loading::loader>(app, loading::kLoader); });
  e.register_component("loader2",
                       [&app] { return std::make_unique<loading::loader>(app, loading::kLoader2); });
  e.register_component("editpic1",
                       [&app] { return std::make_unique<loading::editpic>(app, loading::kEditpic1); });
  e.register_component("editpic2",
                       [&app] { return std::make_unique<loading::editpic>(app, loading::kEditpic2); });
  e.register_component("camera", [&app] { return std::make_unique<loading::camera>(app); });
  e.register_component("choosesaves", [&app] { return std::make_unique<saving::choosesaves>(app); });
  e.register_component("menuselect", [&app] { return std::make_unique<menu::menuselect>(app); });
  e.register_component("image_player", [&app] {
    auto bar = std::make_unique<layers::image_player>(app);
    bar->depth = core::depth::kBarButtons;
    return bar;
  });
  e.register_component("watcher", [&app] { return std::make_unique<menu::watcher>(app); });
  e.register_component("tooltip", [&app] { return std::make_unique<menu::Tooltip>(app); });
  // The pictures of the command line and those dropped on the window.
  e.register_component("picture_opener", [&app] { return std::make_unique<loading::picture_opener>(app); });
  // Created and removed by other components.
  e.register_component("nummon", [&app] { return std::make_unique<menu::nummon>(app); });
  e.register_component("splitrap", [&app] { return std::make_unique<tools::splitrap>(app); });
  e.register_component("notice", [&app] { return std::make_unique<core::Notice>(app); });
  e.register_component("history", [&app] { return std::make_unique<history::Undo>(app); });
  e.register_component("lastwork", [&app] { return std::make_unique<recover::LastWork>(app); });
  // The effect tools and the touch strip, made by the menu, the picker, the settings rows and the watcher.
  e.register_component("colbnw", [&app] { return std::make_unique<tools::colbnw>(app); });
  e.register_component("drawingsheet", [&app] { return std::make_unique<tools::drawingsheet>(app); });
  e.register_component("curser_obj", [&app] { return std::make_unique<tools::curser_obj>(app); });
  e.register_component("colorchart", [&app] { return std::make_unique<tools::colorchart>(app); });
  e.register_component("filler", [&app] { return std::make_unique<tools::filler>(app); });
  e.register_component("scaler", [&app] { return std::make_unique<tools::scaler>(app); });
  e.register_component("dctrl", [&app] { return std::make_unique<saving::dctrl>(app); });

  e.register_room(
      {"startroom", core::kRoomWidth, core::kRoomHeight, kRoomBackground, {{"controller", 0, 0}}});
  e.register_room({"alpharm1",
                   core::kRoomWidth,
                   core::kRoomHeight,
                   kRoomBackground,
                   {{"object11", 0, 0},
                    {"base_picture", 512, 376},
                    {"picture1", 640, 420},
                    {"loader", 0, 0},
                    {"loader2", 32, 0},
                    {"object13", 66, 0},
                    {"editpic1", 72, 0},
                    {"editpic2", 104, 0},
                    {"object14", 138, 0},
                    {"choosesaves", 144, 0},
                    {"object16", 178, 0},
                    {"menuselect", 184, 0},
                    {"image_player", 352, 0},
                    {"object12", 900, 0},
                    {"watcher", 0, 0},
                    {"history", 0, 0},
                    {"lastwork", 0, 0},
                    {"picture_opener", 0, 0},
                    {"tooltip", 0, 0}}});
}

}  // namespace app
