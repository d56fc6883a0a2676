/*
 * Writes pixels to a temporary file beside the target and renames it only once it is complete, so
 * a failure while encoding leaves an existing picture untouched.
 */
#include "platform/render/gl/png_writer.h"

#include <png.h>

#include <cstdio>

namespace morva::gl {

bool WritePng(const std::filesystem::path& file, int width, int height, const std::vector<uint8_t>& rgba,
              std::string& error) {
  // A 2 x 2 picture needs 16 bytes; a longer buffer is accepted and its tail ignored.
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    error = "no pixels to write";
    return false;
  }
  std::error_code ec;
  // The result is not looked at here: a folder that could not be made shows up as a failed open
  // below.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temp = file.string() + ".tmp";
  FILE* out = std::fopen(temp.string().c_str(), "wb");
  if (!out) {
    error = "cannot write " + temp.string();
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(out);
    error = "libpng could not start";
    return false;
  }
  // Made before setjmp, so an error jump does not skip its destructor.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  // libpng reports errors by jumping back here with a nonzero value, so the calls below need no
  // checks of their own.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    std::filesystem::remove(temp, ec);
    error = "libpng failed writing " + file.string();
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = &rgba[static_cast<size_t>(y) * width * 4];
    // Drops alpha without blending, so see-through pixels keep their plain colour.
    for (int x = 0; x < width; ++x) {
      row[x * 3 + 0] = src[x * 4 + 0];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may only show here.
  if (std::fclose(out) != 0) {
    std::filesystem::remove(temp, ec);
    error = "cannot write " + file.string();
    return false;
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    error = "cannot rename into " + file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace morva::gl
