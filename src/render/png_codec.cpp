// PNG in through libspng, out through our own writer (png_writer.cpp).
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

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngDeleter>;

std::string spng_reason(const char* what, int rc) { return std::string(what) + ": " + spng_strerror(rc); }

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

}  // namespace render::codec
