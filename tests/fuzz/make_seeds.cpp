// Writes the seed corpora the fuzz targets start from, made by our own code:
// small pictures of each format the program reads, and recorded runs.
//   make_seeds DIR  ->  DIR/picture/*, DIR/recording/*

// jpeglib.h needs FILE declared first.
#include <cstdio>
// clang-format off
#include <gif_lib.h>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/bitmap.h"
#include "render/image_io.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An asymmetric little picture, red on blue with a gradient, so a decoder's flip shows.
render::Bitmap sample(int w, int h) {
  // In the 12 x 8 picture, column 5 has red 255 and blue 0, while column 6 has red 127 and blue
  // 200. Green grows downward from 0 in the top row to 223 in the last, so a swap of left and
  // right or of top and bottom changes the pixels.
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set(x, y,
            {static_cast<std::uint8_t>(x < w / 2 ? 255 : x * 255 / w), static_cast<std::uint8_t>(y * 255 / h),
             static_cast<std::uint8_t>(x < w / 2 ? 0 : 200), 255});
  return b;
}

// Compresses into memory at quality 80. Alpha is dropped, as JPEG has no place for it.
Bytes jpeg_of(const render::Bitmap& b, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error handler goes in before the compressor is created, because creating it can already
  // report errors. The standard handler ends the process on a fatal error, so no call below checks
  // for one.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the memory itself and may move it as it
  // grows, so `out` and `size` are final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(b.width());
  c.image_height = static_cast<JDIMENSION>(b.height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the colour space set above and overwrite quality and scan settings, so
  // those two follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 80, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(b.width()) * 3);
  // jpeg_write_scanlines advances next_scanline, which is both the loop's counter and the row to
  // read.
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < b.width(); ++x) {
      render::Rgba p = b.get(x, static_cast<int>(c.next_scanline));
      row[x * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// giflib's output callback: UserData is the `Bytes` given to EGifOpen. Returning fewer than n
// bytes would count as a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// A paletted GIF of `frames` frames, the first colour transparent when asked.
Bytes gif_of(int w, int h, int frames, bool transparent) {
  Bytes bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, gif_write, &error);
  GifColorType colours[4] = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Graphics control extensions belong to GIF89a. The version is set before the screen descriptor,
  // since that call writes the file's signature.
  EGifSetGifVersion(gif, frames > 1 || transparent);
  EGifPutScreenDesc(gif, w, h, 2, 0, map);
  for (int f = 0; f < frames; ++f) {
    // The extension covers only the image that follows it, so it is repeated for every frame.
    if (transparent) {
      GifByteType ext[4] = {1, 10, 0, 0};  // transparent colour 0, 0.1 s
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
      // Diagonal stripes of the four colours, shifted by one each frame: the top left pixel has
      // colour 0 in frame 0 and colour 1 in frame 1.
      for (int x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>((x + y + f) % 4);
      EGifPutLine(gif, line.data(), w);
    }
  }
  GifFreeMapObject(map);
  // Closing writes the trailer through gif_write, so `bytes` must outlive the handle and is
  // complete only after this.
  EGifCloseFile(gif, &error);
  return bytes;
}

void put16(Bytes& b, unsigned v) {
  b.insert(b.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
}
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An uncompressed BMP, 24 or 32 bits a pixel, bottom-up unless `top_down`.
Bytes bmp_of(const render::Bitmap& b, int bits, bool top_down) {
  // BMP rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes and get a
  // stride of 32.
  const int w = b.width(), h = b.height(), stride = (w * bits / 8 + 3) / 4 * 4;
  Bytes out = {'B', 'M'};
  put32(out, static_cast<std::uint32_t>(54 + stride * h));
  put32(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(w));
  // A negative height marks the rows as stored from the top down.
  put32(out, static_cast<std::uint32_t>(top_down ? -h : h));
  put16(out, 1);
  put16(out, static_cast<unsigned>(bits));
  for (int i = 0; i < 6; ++i) put32(out, i == 1 ? static_cast<std::uint32_t>(stride * h) : 0);
  for (int row = 0; row < h; ++row) {
    const int y = top_down ? row : h - 1 - row;
    std::size_t start = out.size();
    for (int x = 0; x < w; ++x) {
      render::Rgba p = b.get(x, y);
      out.insert(out.end(), {p.b, p.g, p.r});
      if (bits == 32) out.push_back(p.a);
    }
    out.resize(start + static_cast<std::size_t>(stride), 0);
  }
  return out;
}

void write(const fs::path& file, std::uint8_t first, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.put(static_cast<char>(first));  // the picture target's first byte: frames and background
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A recorded run in the recording target's bytes (see fuzz_recording.cpp): a
// click answered by the open dialog, a drag, a key the program does not use,
// typing, a drop and a save to a name with a blank and quotes.
Bytes recording_seed(bool with_odd_paths) {
  // The lambdas write what the target's Reader takes back: an event number, then its operands,
  // numbers low byte first. A change to the target's switch must be matched here.
  Bytes b;
  auto frame = [&] { b.push_back(9); };
  auto move = [&](int x, int y) {
    b.push_back(2);
    put16(b, static_cast<unsigned>(x));
    put16(b, static_cast<unsigned>(y));
  };
  // The down flag sits between x and y because the target reads them in that order.
  auto button = [&](bool down, int x, int y) {
    b.insert(b.end(), {3, 0});
    put16(b, static_cast<unsigned>(x));
    b.push_back(down ? 1 : 0);
    put16(b, static_cast<unsigned>(y));
  };
  auto key = [&](bool down, int code) {
    b.insert(b.end(), {static_cast<std::uint8_t>(down ? 0 : 1), static_cast<std::uint8_t>(code)});
  };
  // The length is a single byte, so a text must stay within 255 bytes or its tail would be read as
  // further events.
  auto text = [&](std::uint8_t kind, const std::string& s) {
    b.push_back(kind);
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  };
  auto answer = [&](bool open, const std::string& s) {
    b.insert(b.end(), {6, static_cast<std::uint8_t>(open ? 1 : 0)});
    b.push_back(static_cast<std::uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  };
  for (int i = 0; i < 3; ++i) frame();
  move(16, 16);
  button(true, 16, 16);
  frame();
  button(false, 16, 16);
  answer(true, "/tmp/my pictures/photo.png");
  frame();
  for (int i = 0; i < 20; ++i) move(500 + i * 3, 380 + i * 2), frame();
  key(true, '.');
  frame();
  key(false, '.');
  key(true, '4');
  text(4, "4");
  frame();
  key(false, '4');
  // The odd variant puts a line break in the path, which would start a new script line if recorded
  // as it is.
  text(5, with_odd_paths ? "it's a\nshot INJECTED.png" : "dropped.png");
  frame();
  answer(false, "/tmp/my pictures/work \"1\".png");
  // Event 8 adds a program argument, which ends up in the recording's header. There a raw line
  // break would end the comment.
  text(8, with_odd_paths ? "/tmp/a\nb c.png" : "/tmp/plain.png");
  b.push_back(7);
  frame();
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir / "picture");
  fs::create_directories(dir / "recording");
  const render::Bitmap pic = sample(12, 8), strip = sample(24, 6);
  // The second argument is the target's cutting byte: 0x14 asks for 4 frames (6 x 6 each from the
  // 24 x 6 strip) with the background removed, 0x03 for 3 frames with it kept.
  write(dir / "picture" / "one.png", 0x00, render::encode_png(pic, pic.rect()));
  write(dir / "picture" / "strip4.png", 0x14, render::encode_png(strip, strip.rect()));
  write(dir / "picture" / "one.jpg", 0x01, jpeg_of(pic, false));
  write(dir / "picture" / "progressive.jpg", 0x02, jpeg_of(strip, true));
  write(dir / "picture" / "still.gif", 0x10, gif_of(10, 7, 1, false));
  write(dir / "picture" / "moving.gif", 0x03, gif_of(9, 5, 3, true));
  write(dir / "picture" / "bottom_up.bmp", 0x00, bmp_of(pic, 24, false));
  write(dir / "picture" / "top_down.bmp", 0x12, bmp_of(pic, 32, true));
  for (bool odd : {false, true}) {
    const Bytes b = recording_seed(odd);
    // Written without the leading byte that write() adds, as the recording target reads its first
    // byte as an event.
    std::ofstream out(dir / "recording" / (odd ? "odd_paths.bin" : "session.bin"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  return 0;
}
