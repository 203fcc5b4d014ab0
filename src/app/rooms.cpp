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
#include "core/instances.h"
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

namespace {

// The factory of a component of type T, made with the program and `args`.
template <class T, class... Args>
engine::Engine::Factory made(App& app, Args... args) {
  return [&app, args...] { return std::make_unique<T>(app, args...); };
}

}  // namespace

void register_program(App& app) {
  engine::Engine& e = app.engine;
  auto piece = [&app](render::SharedPicture (*art)(), double depth) {
    return [&app, art, depth] { return std::make_unique<BarPiece>(app, art(), depth); };
  };
  e.register_component(instance::kController, made<controller>(app));
  e.register_component(instance::kBasePicture, made<layers::Layer>(app, layers::kBackground));
  e.register_component(instance::kPicture1, made<layers::Layer>(app, layers::kForeground));

  // The plain top-bar pieces: a picture and a place.
  e.register_component(instance::kObject11, piece(art::top_bar_picture, core::depth::kBarBackdrop));
  e.register_component(instance::kObject12, piece(art::wordmark_picture, core::depth::kBarButtons));
  e.register_component(instance::kObject13, piece(art::bar_separator_picture, core::depth::kBarButtons));
  e.register_component(instance::kObject14, piece(art::bar_separator_picture, core::depth::kBarButtons));
  e.register_component(instance::kObject16, piece(art::bar_separator_picture, core::depth::kBarButtons));
  // The top bar's controls.
  e.register_component(instance::kLoader, made<loading::loader>(app, loading::kLoader));
  e.register_component(instance::kLoader2, made<loading::loader>(app, loading::kLoader2));
  e.register_component(instance::kEditpic1, made<loading::editpic>(app, loading::kEditpic1));
  e.register_component(instance::kEditpic2, made<loading::editpic>(app, loading::kEditpic2));
  e.register_component(instance::kCamera, made<loading::camera>(app));
  e.register_component(instance::kChoosesaves, made<saving::choosesaves>(app));
  e.register_component(instance::kMenuselect, made<menu::menuselect>(app));
  e.register_component(instance::kImagePlayer, [&app] {
    auto bar = std::make_unique<layers::image_player>(app);
    bar->depth = core::depth::kBarButtons;
    return bar;
  });
  e.register_component(instance::kWatcher, made<menu::watcher>(app));
  e.register_component(instance::kTooltip, made<menu::Tooltip>(app));
  // The pictures of the command line and those dropped on the window.
  e.register_component(instance::kPictureOpener, made<loading::picture_opener>(app));
  // Created and removed by other components.
  e.register_component(instance::kNummon, made<menu::nummon>(app));
  e.register_component(instance::kSplitrap, made<tools::splitrap>(app));
  e.register_component(instance::kNotice, made<core::Notice>(app));
  e.register_component(instance::kHistory, made<history::Undo>(app));
  e.register_component(instance::kLastwork, made<recover::LastWork>(app));
  // The effect tools and the touch strip, made by the menu, the picker, the settings rows and the watcher.
  e.register_component(instance::kColbnw, made<tools::colbnw>(app));
  e.register_component(instance::kDrawingsheet, made<tools::drawingsheet>(app));
  e.register_component(instance::kCurserObj, made<tools::curser_obj>(app));
  e.register_component(instance::kColorchart, made<tools::colorchart>(app));
  e.register_component(instance::kFiller, made<tools::filler>(app));
  e.register_component(instance::kScaler, made<tools::scaler>(app));
  e.register_component(instance::kDctrl, made<saving::dctrl>(app));

  e.register_room({instance::kStartRoom,
                   core::kRoomWidth,
                   core::kRoomHeight,
                   kRoomBackground,
                   {{instance::kController, 0, 0}}});
  e.register_room({instance::kWorkRoom,
                   core::kRoomWidth,
                   core::kRoomHeight,
                   kRoomBackground,
                   {{instance::kObject11, 0, 0},
                    {instance::kBasePicture, 512, 376},
                    {instance::kPicture1, 640, 420},
                    {instance::kLoader, 0, 0},
                    {instance::kLoader2, 32, 0},
                    {instance::kObject13, 66, 0},
                    {instance::kEditpic1, 72, 0},
                    {instance::kEditpic2, 104, 0},
                    {instance::kObject14, 138, 0},
                    {instance::kChoosesaves, 144, 0},
                    {instance::kObject16, 178, 0},
                    {instance::kMenuselect, 184, 0},
                    {instance::kImagePlayer, 352, 0},
                    {instance::kObject12, 900, 0},
                    {instance::kWatcher, 0, 0},
                    {instance::kHistory, 0, 0},
                    {instance::kLastwork, 0, 0},
                    {instance::kPictureOpener, 0, 0},
                    {instance::kTooltip, 0, 0}}});
}

}  // namespace app
