// The memory run, in a program of its own that links only what Pictavine
// links (the benchmarks' libvips would add its libraries to the count).
//
//   pictavine_memory --write-files DIR   the two pictures it imports
//   pictavine_memory DIR                 import, blur, print resident sizes
//   pictavine_memory --history DIR       import, 200 steps, print the resident size
//   pictavine_memory --no-history DIR    the same with no history kept

#include <cstdio>
#include <string>

#include "bench_memory.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-files") return bench::write_import_files(argv[2]) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "--history")
    return bench::history_report(argv[2], bench::WithHistory::Yes);
  if (argc == 3 && std::string(argv[1]) == "--no-history")
    return bench::history_report(argv[2], bench::WithHistory::No);
  if (argc == 2) return bench::memory_report(argv[1]);
  std::fprintf(stderr, "usage: pictavine_memory [--write-files] DIR\n");
  return 2;
}
