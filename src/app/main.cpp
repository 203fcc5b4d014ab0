// Pictavine: merge two pictures, change them with effects, save the work.

#include <iostream>

#include "app/program.h"

int main(int argc, char** argv) {
  std::string error;
  auto opts = app::parse_options(argc, argv, &error);
  if (!opts) {
    std::cerr << "pictavine: " << error << "\n" << app::usage();
    return 2;
  }
  return app::run_program(*opts, std::cout, std::cerr);
}
