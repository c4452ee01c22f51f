#include "replay/pngout.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace tavrek {

namespace {

// libpng reports a fatal error through this callback and then jumps back to the setjmp of the
// write; the message is kept for the caller.
void on_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct Output {
  std::FILE* file;
  int write_errno = 0;  // of the first failed write
};

void on_write(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Output*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, out->file) != size) {
    out->write_errno = errno != 0 ? errno : EIO;
    png_error(png, std::strerror(out->write_errno));
  }
}

void on_flush(png_structp) {}

// The canvas columns (or rows) that the `size` columns of the picture show.
std::vector<int> nearest(int size, int canvas_size) {
  std::vector<int> source(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    source[i] = static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * canvas_size /
                                 (2 * static_cast<std::int64_t>(size)));
  }
  return source;
}

// The libpng part of write_png, apart from every object with a destructor: a longjmp out of
// libpng lands in here and skips no destructor. Returns false after a libpng error.
bool encode(const Canvas& canvas, Output& out, int width, int height,
            const std::vector<int>& columns, const std::vector<int>& rows, Pixel* scaled,
            std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    if (error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, on_write, on_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Each row filtered by its left neighbours alone: flat and shaded areas compress at least as
  // well as with libpng's choice among all five filters for each row, at well under half the
  // work of trying them all.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  // A pixel in memory holds four bytes; libpng drops the unused one.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
    png_set_bgr(png);
  }
  const bool same_width = width == canvas.width();
  for (int y = 0; y < height; ++y) {
    const Pixel* source = canvas.row(rows[y]);
    if (!same_width) {
      for (int x = 0; x < width; ++x) scaled[x] = source[columns[x]];
      source = scaled;
    }
    png_write_row(png, reinterpret_cast<png_const_bytep>(source));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const Canvas& canvas, std::FILE* file, int width, int height, std::string& error) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  error.clear();
  const std::vector<int> columns = nearest(width, canvas.width());
  const std::vector<int> rows = nearest(height, canvas.height());
  std::vector<Pixel> scaled(width == canvas.width() ? 0 : static_cast<std::size_t>(width));
  Output out{file};
  if (!encode(canvas, out, width, height, columns, rows, scaled.data(), error)) return false;
  errno = 0;
  if (std::fflush(file) != 0) {
    error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace tavrek
