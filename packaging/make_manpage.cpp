// Writes the manual page from the README (see manpage.h):
//   make_manpage README OUT VERSION DATE HOMEPAGE BUGS
// or lists the command line's options, one a line, for a --help text:
//   make_manpage --options README

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "manpage.h"

namespace {

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

int fail(const std::string& why) {
  std::cerr << "make_manpage: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: make_manpage README OUT VERSION DATE HOMEPAGE BUGS | --options README\n";
  std::string readme;
  if (argc == 3 && std::string(argv[1]) == "--options") {
    if (!read_file(argv[2], readme)) return fail(std::string("cannot read ") + argv[2]);
    for (const auto& [option, what] : manpage::option_lines(readme))
      std::cout << option << "\t" << what << "\n";
    return 0;
  }
  if (argc != 7) {
    std::cerr << usage;
    return 2;
  }
  if (!read_file(argv[1], readme)) return fail(std::string("cannot read ") + argv[1]);
  std::string why;
  const std::string page = manpage::manual_page(readme, {argv[3], argv[4], argv[5], argv[6]}, &why);
  if (page.empty()) return fail(why);
  // Written aside and renamed, so a failed run never leaves half a page.
  const std::string out = argv[2], part = out + ".part";
  {
    std::ofstream file(part, std::ios::binary);
    file << page;
    if (!file.flush()) return fail("cannot write " + part);
  }
  if (std::rename(part.c_str(), out.c_str()) != 0) return fail("cannot write " + out);
  return 0;
}
