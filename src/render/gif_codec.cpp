// GIF in through giflib: the first frame only, on a transparent canvas the
// size of the logical screen.
//
// We walk the records ourselves instead of DGifSlurp, which decodes and keeps
// every frame at its declared size: that is unbounded memory for a hostile
// file and wasted time for an animation when we show one frame. Here work and
// memory are bounded by the screen (checked against the limits before any
// pixel exists) and one frame line.

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/image_codecs.h"

namespace render::codec {

namespace {

struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

int read_memory(GifFileType* gif, GifByteType* out, int want) {
  auto* in = static_cast<MemoryReader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(want, 0)), in->size - in->pos);
  std::copy_n(in->data + in->pos, n, out);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

std::string gif_reason(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "damaged file");
}

// Copies one decoded frame line onto the canvas, clipped to it.
void put_line(Bitmap& canvas, const GifImageDesc& frame, int frame_row, const std::vector<GifPixelType>& line,
              const ColorMapObject* map, int transparent) {
  int y = frame.Top + frame_row;
  if (y < 0 || y >= canvas.height()) return;
  std::uint32_t* out = canvas.row(y);
  int x0 = std::max(frame.Left, 0), x1 = std::min(frame.Left + frame.Width, canvas.width());
  for (int x = x0; x < x1; ++x) {
    int index = line[static_cast<std::size_t>(x - frame.Left)];
    if (index == transparent) continue;
    // An index past the colour table (or no table at all) shows as opaque
    // black, the same as a PNG palette index past its PLTE.
    std::uint32_t px = 0xff000000u;
    if (map && index < map->ColorCount) {
      const GifColorType& c = map->Colors[index];
      px |= (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
    }
    out[x] = px;
  }
}

}  // namespace

std::optional<Bitmap> decode_gif(const std::uint8_t* data, std::size_t size, std::string* error,
                                 const DecodeLimits& limits) {
  MemoryReader reader{data, size};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_memory, &err));
  if (!gif) return refuse(error, gif_reason(err));
  if (!fits_limits(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                   static_cast<std::uint64_t>(std::max(gif->SHeight, 0)), limits, error))
    return std::nullopt;

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return refuse(error, gif_reason(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return refuse(error, "GIF: no picture in the file");

    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
        return refuse(error, gif_reason(gif->Error));
      // Only the graphics control block before the first frame concerns us; a
      // malformed one is ignored rather than costing the picture.
      if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // Each call reads one sub-block and sets block to null after the last, so
      // this ends with the data: an empty sub-block is the terminator.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
          return refuse(error, gif_reason(gif->Error));
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) return refuse(error, "GIF: unknown block");

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return refuse(error, gif_reason(gif->Error));
    const GifImageDesc frame = gif->Image;
    // The frame may claim to be far larger than the screen; it is clipped, but
    // its lines must still be decoded to reach the visible ones.
    if (frame.Width < 0 || frame.Height < 0 ||
        static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height) >
            limits.max_pixels)
      return refuse(error, "GIF: frame too large");
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;

    Bitmap canvas(gif->SWidth, gif->SHeight);
    std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(frame.Width, 1)));
    // Interlaced frames send every 8th row from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1.
    constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
      for (int row = start; row < frame.Height; row += step) {
        // Rows below the screen are never shown; a plain frame can stop there.
        if (!frame.Interlace && frame.Top + row >= canvas.height()) return canvas;
        if (frame.Width > 0 && DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
          return refuse(error, gif_reason(gif->Error));
        put_line(canvas, frame, row, line, map, transparent);
      }
    }
    return canvas;
  }
}

}  // namespace render::codec
