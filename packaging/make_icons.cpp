// Writes the program's icon in every size of the desktop's icon theme:
// make_icons FOLDER -> FOLDER/SIZE.png.

#include <iostream>
#include <string>

#include "art/icon.h"
#include "platform/picture_files.h"
#include "render/image_io.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_icons FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    render::Bitmap icon = art::icon_bitmap(size);
    std::string why;
    if (!platform::write_png_file(folder + "/" + std::to_string(size) + ".png", icon, icon.rect(), &why)) {
      std::cerr << "make_icons: " << why << "\n";
      return 1;
    }
  }
  return 0;
}
