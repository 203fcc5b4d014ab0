// For scripts/wine_window_test.sh: draws one line on the screen with
// pictavine-screen.dll (from beside this program), says "drawn" once it is
// shown, and clears it when a line is read from the input, saying "cleared";
// the next line read ends it.
//
//   screen_line.exe X1 Y1 X2 Y2 WIDTH COLOUR

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: screen_line X1 Y1 X2 Y2 WIDTH 0xBBGGRR\n");
    return 2;
  }
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"pictavine-screen.dll";
  HMODULE lib = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!lib) {
    std::fprintf(stderr, "cannot load pictavine-screen.dll (error %lu)\n", GetLastError());
    return 1;
  }
  auto bind = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib, name)); };
  auto init = reinterpret_cast<double (*)()>(bind("pvscreen_init"));
  auto set_pen = reinterpret_cast<double (*)(double, double)>(bind("pvscreen_set_pen"));
  auto draw_line = reinterpret_cast<double (*)(double, double, double, double)>(bind("pvscreen_draw_line"));
  auto get_pixel = reinterpret_cast<double (*)(double, double)>(bind("pvscreen_get_pixel"));
  auto clear = reinterpret_cast<double (*)()>(bind("pvscreen_clear"));
  if (!init || !set_pen || !draw_line || !get_pixel || !clear) return 1;
  if (init() != 1) {
    std::fprintf(stderr, "the screen-drawing library found no display\n");
    return 1;
  }
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = std::strtod(argv[i + 1], nullptr);
  set_pen(v[4], v[5]);
  draw_line(v[0], v[1], v[2], v[3]);
  // The library reads the screen only once what was asked before is shown.
  const double shown = get_pixel(v[0], v[1]);
  std::printf("drawn 0x%06X\n", shown < 0 ? 0u : static_cast<unsigned>(shown));
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  clear();
  get_pixel(v[0], v[1]);
  std::printf("cleared\n");
  std::fflush(stdout);
  std::getline(std::cin, line);
  return 0;
}
