// PNG in through libspng, out through our own writer (png_writer.cpp).
//
// Decoding: header first, limits checked before any pixel buffer exists, then
// straight RGBA8 (tRNS applied, 16-bit reduced, gamma left as stored) written
// straight into the bitmap's own words and premultiplied there.
// A CRC error in a critical chunk refuses the file; an ancillary chunk with a
// bad CRC is dropped (libspng's default): metadata we do not use should not
// cost the user a picture whose pixels are intact.
//
// For the same reason libspng never sees the ancillary chunks we do not use
// (all but tRNS): it would parse and inflate text and colour profiles, and a
// small zTXt, iTXt or iCCP chunk can inflate to hundreds of megabytes. Past
// its chunk limits libspng refuses the whole file, so such a file would not
// load at all; without those chunks it loads, costing no time or memory for them.

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "render/image_codecs.h"

namespace render::codec {

namespace {

// Bounds on what libspng keeps of the chunks it still sees (only tRNS among
// the ancillary ones); the cache bound covers all of them together.
constexpr std::size_t kMaxChunkBytes = 8u << 20;
constexpr std::size_t kMaxChunkCacheBytes = 32u << 20;

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkFrameBytes = 12;  // length, type, CRC

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The file without its ancillary chunks other than tRNS; nullopt when it has
// none of them, so the usual file is decoded where it lies. The walk stops at
// IEND or at the first chunk that does not fit: what follows is passed on
// as it is, for libspng to judge.
std::optional<std::vector<std::uint8_t>> without_unused_chunks(const std::uint8_t* data, std::size_t size) {
  std::vector<std::pair<std::size_t, std::size_t>> dropped;  // [begin, end) of each chunk left out
  std::size_t pos = kSignatureBytes;
  while (pos + kChunkFrameBytes <= size) {
    const std::uint64_t length = be32(data + pos);
    const std::uint64_t end = pos + kChunkFrameBytes + length;
    if (length > 0x7fffffffu || end > size) break;
    const std::uint8_t* type = data + pos + 4;
    const bool ancillary = (type[0] & 0x20) != 0;
    if (ancillary && std::memcmp(type, "tRNS", 4) != 0) dropped.emplace_back(pos, end);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    pos = static_cast<std::size_t>(end);
  }
  if (dropped.empty()) return std::nullopt;
  std::vector<std::uint8_t> kept;
  kept.reserve(size);
  std::size_t from = 0;
  for (auto [begin, end] : dropped) {
    kept.insert(kept.end(), data + from, data + begin);
    from = end;
  }
  kept.insert(kept.end(), data + from, data + size);
  return kept;
}

struct SpngDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngCtx = std::unique_ptr<spng_ctx, SpngDeleter>;

std::string spng_reason(const char* what, int rc) { return std::string(what) + ": " + spng_strerror(rc); }

}  // namespace

std::optional<Bitmap> decode_png(const std::uint8_t* data, std::size_t size, std::string* error,
                                 const DecodeLimits& limits) {
  std::optional<std::vector<std::uint8_t>> kept = without_unused_chunks(data, size);
  if (kept) data = kept->data(), size = kept->size();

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
