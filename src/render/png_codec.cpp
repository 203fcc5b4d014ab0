// PNG in and out through libspng.
//
// Decoding: header first, limits checked before any pixel buffer exists, then
// straight RGBA8 (tRNS applied, 16-bit reduced, gamma left as stored) written
// straight into the bitmap's own words and premultiplied there.
// A CRC error in a critical chunk refuses the file; an ancillary chunk with a
// bad CRC is dropped (libspng's default): metadata we do not use should not
// cost the user a picture whose pixels are intact.

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "render/image_codecs.h"

namespace render::codec {

namespace {

// Non-pixel chunks are metadata to us; text or profiles larger than this are
// abuse. The cache bound covers all such chunks of one file together.
constexpr std::size_t kMaxChunkBytes = 8u << 20;
constexpr std::size_t kMaxChunkCacheBytes = 32u << 20;

// Encoder settings, measured on 1024x720 frames against libspng's defaults
// (zlib level 6, all five filters tried on every row, which alone costs more
// than the compression). One fixed filter chosen by content instead:
//   photographs: SUB at level 1, about 9 times faster, 1.05 times the size;
//   flat content (UI, drawings): no filter at level 3, 5.5 to 6 times faster,
//   0.65 to 1.15 times the size. Level 1 there would cost up to 1.3 times.
constexpr int kPhotoLevel = 1;
constexpr int kFlatLevel = 3;

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngDeleter>;

std::string spng_reason(const char* what, int rc) { return std::string(what) + ": " + spng_strerror(rc); }

// What the encoder needs to know about the pixels before it starts.
struct Content {
  bool opaque = true;  // every pixel of the rectangle has alpha 255
  bool flat = false;   // most pixels repeat their left neighbour (UI, drawings)
};

Content survey(const Bitmap& image, IntRect r) {
  Content c;
  if (r.x < 0 || r.y < 0 || r.x + r.w > image.width() || r.y + r.h > image.height()) c.opaque = false;
  IntRect in{std::max(r.x, 0), std::max(r.y, 0), 0, 0};
  in.w = std::min(r.x + r.w, image.width()) - in.x;
  in.h = std::min(r.y + r.h, image.height()) - in.y;
  if (in.empty()) return {false, true};
  std::uint64_t repeats = 0;
  std::uint32_t alpha_and = 0xff000000u;
  for (int y = in.y; y < in.y + in.h; ++y) {
    const std::uint32_t* row = image.row(y) + in.x;
    alpha_and &= row[0];
    for (int x = 1; x < in.w; ++x) {
      alpha_and &= row[x];
      repeats += row[x] == row[x - 1];
    }
  }
  c.opaque = c.opaque && alpha_and == 0xff000000u;
  c.flat = repeats * 2 >= static_cast<std::uint64_t>(in.w) * in.h;
  return c;
}

// A row of an opaque picture as R, G, B bytes: premultiplied equals straight.
void opaque_row_to_rgb(const std::uint32_t* src, int w, std::uint8_t* out) {
  for (int x = 0; x < w; ++x, out += 3) {
    out[0] = static_cast<std::uint8_t>(src[x] >> 16);
    out[1] = static_cast<std::uint8_t>(src[x] >> 8);
    out[2] = static_cast<std::uint8_t>(src[x]);
  }
}

// A row as straight R, G, B, A bytes; pixels outside the bitmap are transparent.
void row_to_rgba(const Bitmap& image, int x0, int y, int w, std::uint8_t* out) {
  std::fill(out, out + static_cast<std::size_t>(w) * 4, 0);
  if (y < 0 || y >= image.height()) return;
  const std::uint32_t* src = image.row(y);
  for (int x = std::max(x0, 0); x < std::min(x0 + w, image.width()); ++x) {
    Rgba p = unpremultiply(src[x]);
    std::uint8_t* o = out + static_cast<std::size_t>(x - x0) * 4;
    o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
  }
}

}  // namespace

std::optional<Bitmap> decode_png(const std::uint8_t* data, std::size_t size, std::string* error,
                                 const DecodeLimits& limits) {
  SpngCtx ctx(spng_ctx_new(0));
  if (!ctx) return refuse(error, "PNG: out of memory");
  // libspng rejects limits above 2^31 - 1; ours are far below, and our own check
  // after the header is the one that counts.
  std::uint32_t side = static_cast<std::uint32_t>(std::clamp(limits.max_side, 1, 0x7fffffff));
  spng_set_image_limits(ctx.get(), side, side);
  spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCacheBytes);
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  if (int rc = spng_set_png_buffer(ctx.get(), data, size)) return refuse(error, spng_reason("PNG", rc));

  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) {
    if (rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT) return refuse(error, "picture too large");
    return refuse(error, spng_reason("PNG header", rc));
  }
  if (!fits_limits(ihdr.width, ihdr.height, limits, error)) return std::nullopt;

  std::size_t bytes = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes))
    return refuse(error, spng_reason("PNG", rc));
  if (bytes != static_cast<std::size_t>(ihdr.width) * ihdr.height * 4)
    return refuse(error, "PNG: unexpected size");

  Bitmap out(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
  if (int rc = spng_decode_image(ctx.get(), out.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return refuse(error, spng_reason("PNG data", rc));
  // The image data can end before its last chunk does; reading on to the end
  // checks that chunk's CRC, so a damaged IDAT is never taken for a good one.
  if (int rc = spng_decode_chunks(ctx.get())) return refuse(error, spng_reason("PNG", rc));
  premultiply_rgba_in_place(out);
  return out;
}

std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r, std::string* error) {
  if (r.empty()) {
    refuse(error, "PNG: nothing to write (empty rectangle)");
    return {};
  }
  Content content = survey(image, r);
  SpngCtx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    refuse(error, "PNG: out of memory");
    return {};
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Flat content compresses best unfiltered, its runs staying runs; photographs
  // need SUB, without it they come out 1.7 to 2 times the size.
  spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, content.flat ? kFlatLevel : kPhotoLevel);
  spng_set_option(ctx.get(), SPNG_FILTER_CHOICE,
                  content.flat ? SPNG_FILTER_CHOICE_NONE : SPNG_FILTER_CHOICE_SUB);

  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(r.w);
  ihdr.height = static_cast<std::uint32_t>(r.h);
  ihdr.bit_depth = 8;
  // Opaque pictures drop the alpha channel: a quarter less to compress and store.
  ihdr.color_type = content.opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  const int channels = content.opaque ? 3 : 4;
  int rc = spng_set_ihdr(ctx.get(), &ihdr);
  if (!rc)
    rc = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                           SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);

  // Row by row, so writing never needs a second copy of the whole picture.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(r.w) * channels);
  for (int y = 0; y < r.h && !rc; ++y) {
    if (content.opaque)
      opaque_row_to_rgb(image.row(r.y + y) + r.x, r.w, row.data());
    else
      row_to_rgba(image, r.x, r.y + y, r.w, row.data());
    rc = spng_encode_row(ctx.get(), row.data(), row.size());
    if (rc == SPNG_EOI) rc = 0;
  }
  if (rc) {
    refuse(error, spng_reason("PNG encode", rc));
    return {};
  }
  std::size_t len = 0;
  int err = 0;
  void* buf = spng_get_png_buffer(ctx.get(), &len, &err);
  if (!buf) {
    refuse(error, spng_reason("PNG encode", err));
    return {};
  }
  std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  std::free(buf);
  return png;
}

}  // namespace render::codec
