/*
 * Saves an image as an 8-bit RGBA PNG through libpng. WritePng owns the file, the row table and
 * the libpng structures, and WriteRows makes the calls that can jump on error. The jump is turned
 * into a false return there and into an exception only after the structures are freed.
 */
#include "tools/mediagen/png_file.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mediagen {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

namespace {
// Runs libpng's writing under its error jump; kept free of C++ objects so the
// jump skips no destructor. Returns false when libpng reported an error.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const Image& img, png_bytepp rows) {
  // setjmp returns 0 at first; a libpng error lands here again with a nonzero value.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

void WritePng(const std::string& path, const Image& img) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot create " + path);
  std::vector<png_bytep> rows(img.height);
  // Rows point straight into the image, so Rgba must be four bytes in r, g, b, a order.
  for (int y = 0; y < img.height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<Rgba*>(img.pixels.data() + static_cast<size_t>(y) * img.width));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && WriteRows(png, info, file.get(), img, rows.data());
  // Runs on success and failure alike, and accepts pointers that are still null.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng failed writing " + path);
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace mediagen
