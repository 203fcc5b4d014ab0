#include "render/image_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "render/filters/simd.h"
#include "render/image_codecs.h"

namespace render {

static_assert(std::endian::native == std::endian::little, "pixel words are read as B, G, R, A bytes");

// ---- Shared decoder helpers ---------------------------------------------------

namespace codec {

std::nullopt_t refuse(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return std::nullopt;
}

bool fits_limits(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits, std::string* error) {
  std::string size = std::to_string(w) + "x" + std::to_string(h);
  if (w == 0 || h == 0) {
    refuse(error, "picture has no pixels (" + size + ")");
    return false;
  }
  if (limits.max_side <= 0 || w > static_cast<std::uint64_t>(limits.max_side) ||
      h > static_cast<std::uint64_t>(limits.max_side) || w * h > limits.max_pixels) {
    refuse(error, "picture too large (" + size + ")");
    return false;
  }
  return true;
}

namespace {

// R, G, B, A bytes (a little-endian word 0xAABBGGRR) -> our premultiplied
// 0xAARRGGBB, each channel c * a / 255 exactly rounded as premultiply()
// rounds it. Independent words and no branches: the loop vectorises.
PICTAVINE_KERNEL void premultiply_words(std::uint32_t* px, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t w = px[i], a = w >> 24;
    auto mul = [a](std::uint32_t c) {
      const std::uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    px[i] = (a << 24) | (mul(w & 0xff) << 16) | (mul((w >> 8) & 0xff) << 8) | mul((w >> 16) & 0xff);
  }
}

}  // namespace

void premultiply_rgba_in_place(Bitmap& image) {
  simd::run<premultiply_words>(image.data(), static_cast<std::size_t>(image.width()) * image.height());
}

}  // namespace codec

// ---- Decoding ----------------------------------------------------------------

ImageFormat sniff_format(const std::uint8_t* data, std::size_t size) {
  auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) return ImageFormat::Png;
  if (starts({0xff, 0xd8, 0xff})) return ImageFormat::Jpeg;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
    return ImageFormat::Gif;
  if (starts({'B', 'M'})) return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

std::optional<Bitmap> decode_image(const std::uint8_t* data, std::size_t size, std::string* error,
                                   const DecodeLimits& limits) {
  if (size > limits.max_file_bytes) return codec::refuse(error, "file too large");
  switch (sniff_format(data, size)) {
    case ImageFormat::Png:
      return codec::decode_png(data, size, error, limits);
    case ImageFormat::Jpeg:
      return codec::decode_jpeg(data, size, error, limits);
    case ImageFormat::Gif:
      return codec::decode_gif(data, size, error, limits);
    case ImageFormat::Bmp:
      return codec::refuse(error, "BMP pictures are not supported yet");
    case ImageFormat::Unknown:
      break;
  }
  return codec::refuse(error, size == 0 ? "file is empty" : "not a picture format Pictavine reads");
}

#ifdef _WIN32
std::optional<Bitmap> load_image_file(const std::string& path, std::string* error,
                                      const DecodeLimits& limits) {
  // The name goes to the system in UTF-16. Only a file on a disk is read: a
  // device (CON, NUL) or a pipe may never end, and a folder does not open.
  const std::filesystem::path wide = platform::path_of(path);
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return codec::refuse(error, path + ": link to a missing file");
    return codec::refuse(error, path + ": cannot open it (error " + std::to_string(GetLastError()) + ")");
  }
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{file};
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info))
    return codec::refuse(error, path + ": not a regular file");
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return codec::refuse(error, path + ": is a folder");
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limits.max_file_bytes) return codec::refuse(error, path + ": file too large");

  // Read no more than the size seen, as on Linux.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
    if (!ReadFile(file, bytes.data() + got, chunk, &n, nullptr))
      return codec::refuse(error, path + ": cannot read it (error " + std::to_string(GetLastError()) + ")");
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return decode_image(bytes.data(), bytes.size(), error, limits);
}
#else
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::optional<Bitmap> load_image_file(const std::string& path, std::string* error,
                                      const DecodeLimits& limits) {
  // Look before opening: opening a FIFO for reading waits for a writer, and a
  // device could be endless. stat follows links, so a link to a file is fine.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
      return codec::refuse(error, path + ": link to a missing file");
    return codec::refuse(error, errno_text(path));
  }
  if (S_ISDIR(st.st_mode)) return codec::refuse(error, path + ": is a folder");
  if (!S_ISREG(st.st_mode)) return codec::refuse(error, path + ": not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > limits.max_file_bytes)
    return codec::refuse(error, path + ": file too large");

  // The file may have been swapped between stat and open: O_NONBLOCK keeps a
  // FIFO put there from blocking us, and fstat checks what we really opened.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return codec::refuse(error, errno_text(path));
  if (::fstat(file.fd, &st) != 0) return codec::refuse(error, errno_text(path));
  if (!S_ISREG(st.st_mode)) return codec::refuse(error, path + ": not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > limits.max_file_bytes)
    return codec::refuse(error, path + ": file too large");

  // Read no more than the size seen: a file growing while we read cannot make us
  // read without end.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return codec::refuse(error, errno_text(path));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return decode_image(bytes.data(), bytes.size(), error, limits);
}
#endif

// ---- Editing -----------------------------------------------------------------

void make_background_transparent(Bitmap& image) {
  if (image.empty()) return;
  Rgba key = unpremultiply(image.at(0, image.height() - 1));
  std::uint32_t opaque_key = premultiply({key.r, key.g, key.b, 255});
  std::uint32_t* px = image.data();
  std::size_t n = static_cast<std::size_t>(image.width()) * image.height();
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t a = px[i] >> 24;
    if (a == 255) {
      if (px[i] == opaque_key) px[i] = 0;
    } else if (a != 0) {
      Rgba p = unpremultiply(px[i]);
      if (p.r == key.r && p.g == key.g && p.b == key.b) px[i] = 0;
    }
  }
}

// ---- Writing -----------------------------------------------------------------

std::vector<std::uint8_t> encode_png(const Bitmap& image, IntRect r) {
  return codec::encode_png(image, r, nullptr);
}

bool write_png_file(const std::string& path, const Bitmap& image, IntRect r, std::string* error) {
  std::vector<std::uint8_t> png = codec::encode_png(image, r, error);
  if (png.empty()) return false;
  return platform::write_file_atomically(path, png.data(), png.size(), error);
}

}  // namespace render
