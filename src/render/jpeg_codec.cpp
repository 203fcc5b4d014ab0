// JPEG in through libjpeg-turbo.
//
// libjpeg reports errors by calling a function that must not return; ours
// longjmps back to decode_run(). Everything that outlives a jump (the bitmap,
// the message) lives in JpegJob, owned by decode_jpeg() above the setjmp frame,
// and decode_run() keeps no object with a destructor, so a jump skips nothing.
//
// Warnings: libjpeg patches over damaged data and carries on. We refuse when
// what it would show is made up rather than damaged:
//   - premature end of file (JWRN_JPEG_EOF): the rest of the picture would be
//     invented grey; this also covers truncated downloads;
//   - a scan cut short by the end-of-image marker (JWRN_HIT_MARKER with EOI
//     next): the same truncated file with an end marker put after it, where
//     the rest would be just as invented;
//   - bad Huffman or arithmetic codes, and lost restart sync: the entropy data
//     is garbage from there on.
// We accept junk bytes between markers, scans cut short by another scan's
// marker and out-of-order progressive scans: those files still show what
// they contain, as other programs show them.

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "render/filters/simd.h"
#include "render/image_codecs.h"

namespace render::codec {

namespace {

// More scans than any real encoder writes; a file with thousands of tiny
// progressive scans is a known way to make a decoder spin for minutes.
constexpr int kMaxScans = 500;
// Rows decoded at a time: a 4000-pixel row is 16 KB, so 16 of them stay in a
// core's own cache on their way into the picture.
constexpr int kScratchRows = 16;
constexpr std::size_t kScratchBytes = 256 << 10;

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer to it is ours too
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct JpegJob {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  bool created = false;
  Bitmap image;
  std::string refusal;               // set instead of err.message for our own refusals
  unsigned char* scratch = nullptr;  // rows decoded before they go into the image
  ~JpegJob() {
    if (created) jpeg_destroy_decompress(&cinfo);
    delete[] scratch;
  }
};

[[noreturn]] void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

bool fatal_warning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      return true;
    default:
      return false;
  }
}

// The Huffman decoder warns JWRN_HIT_MARKER when a scan's data stops at a
// marker before the scan is complete, with that marker in unread_marker.
bool scan_ends_at_end_of_image(j_common_ptr cinfo) {
  if (cinfo->is_decompressor == FALSE || cinfo->err->msg_code != JWRN_HIT_MARKER) return false;
  return reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI;
}

void on_message(j_common_ptr cinfo, int level) {
  // level -1 is a warning; higher levels are trace output.
  if (level == -1 && (fatal_warning(cinfo->err->msg_code) || scan_ends_at_end_of_image(cinfo)))
    on_error(cinfo);
}

void on_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "too many scans");
    std::longjmp(err->jump, 1);
  }
}

// Stored CMYK values come inverted (0 = full ink) from Adobe's writers, which
// mark their files; others store ink amounts as they are.
void cmyk_to_bgra(const unsigned char* in, int w, bool inverted, std::uint8_t* out) {
  for (int x = 0; x < w; ++x, in += 4, out += 4) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // c, m, y, k now hold "light left", so each channel is a product.
    auto mul = [](unsigned a, unsigned b) {
      unsigned t = a * b + 128;
      return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    };
    out[0] = mul(y, k), out[1] = mul(m, k), out[2] = mul(c, k), out[3] = 255;
  }
}

// Decodes into job.image; false with job.err.message or job.refusal set.
bool decode_run(JpegJob& job, const std::uint8_t* data, std::size_t size, const DecodeLimits& limits) {
  jpeg_decompress_struct& cinfo = job.cinfo;
  cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = on_error;
  job.err.pub.emit_message = on_message;
  job.err.message[0] = 0;
  if (setjmp(job.err.jump)) return false;

  jpeg_create_decompress(&cinfo);
  job.created = true;
  job.progress.progress_monitor = on_progress;
  cinfo.progress = &job.progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!fits_limits(cinfo.image_width, cinfo.image_height, limits, &job.refusal)) return false;

  // A progressive picture keeps every coefficient until the last scan: about
  // two bytes per sample, four samples per pixel at most. Anything needing more
  // than that for the largest picture we accept is not a picture.
  std::uint64_t work = limits.max_pixels * 8 + (16u << 20);
  job.cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(work, LONG_MAX));

  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg-turbo writes B, G, R, A (alpha 255) straight into our pixel words;
  // greyscale and YCbCr both convert to it. Opaque, so no premultiplying.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_components) != 4) {
    job.refusal = "JPEG: unsupported colour layout";
    return false;
  }

  // Every row is written below, or the picture refused.
  job.image = Bitmap::unset(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  const std::size_t width = cinfo.output_width;
  // Rows are decoded into a few rows of scratch that stay in the cache and
  // streamed into the picture from there, so its memory is written once and
  // never read in first; a picture too wide for that is decoded in place.
  const int batch = std::clamp(static_cast<int>(kScratchBytes / (width * 4)), 0, kScratchRows);
  if (cmyk || batch > 0) job.scratch = new unsigned char[width * 4 * std::max(batch, 1)];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    auto* dest = reinterpret_cast<std::uint8_t*>(job.image.row(y));
    if (cmyk || batch == 0) {
      JSAMPROW row = cmyk ? job.scratch : dest;
      if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
        job.refusal = "JPEG: no more data";
        return false;
      }
      if (cmyk) cmyk_to_bgra(job.scratch, job.image.width(), cinfo.saw_Adobe_marker, dest);
      continue;
    }
    JSAMPROW rows[kScratchRows];
    const int want = std::min(batch, static_cast<int>(cinfo.output_height) - y);
    for (int k = 0; k < want; ++k) rows[k] = job.scratch + width * 4 * k;
    const int got = static_cast<int>(jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(want)));
    if (got <= 0) {
      job.refusal = "JPEG: no more data";
      return false;
    }
    // The rows follow each other in both places: one copy.
    simd::stream_words(job.image.row(y), reinterpret_cast<const std::uint32_t*>(job.scratch), width * got);
  }
  simd::fence_streamed();
  // Not jpeg_finish_decompress: every row is in, and whatever trails the last
  // scan cannot change a pixel.
  return true;
}

}  // namespace

std::optional<Bitmap> decode_jpeg(const std::uint8_t* data, std::size_t size, std::string* error,
                                  const DecodeLimits& limits) {
  JpegJob job;
  if (!decode_run(job, data, size, limits))
    return refuse(error, job.refusal.empty() ? std::string("JPEG: ") + job.err.message : job.refusal);
  return std::move(job.image);
}

}  // namespace render::codec
