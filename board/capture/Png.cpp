/*
 * Converts between RgbImage and PNG files through libpng's simplified API. One zeroed png_image
 * struct carries size, format and error message through the calls. Reading requests RGB whatever
 * the file stores, so both directions share one pixel layout.
 */
#include "capture/Png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace vb {

bool write_png(const std::string& path, const RgbImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGB;
  // The pixel vector is handed over as raw bytes with stride 0, meaning tightly packed rows, so
  // Rgb must have no padding.
  static_assert(sizeof(Rgb) == 3);
  std::string temporary = path + ".tmp";
  bool ok = png_image_write_to_file(&png, temporary.c_str(), 0, image.pixels.data(), 0, nullptr) &&
            std::rename(temporary.c_str(), path.c_str()) == 0;
  // When only the rename failed, libpng may have left no message, and the path stands alone.
  if (!ok && error) *error = "cannot write " + path + (png.warning_or_error ? std::string(": ") + png.message : "");
  png_image_free(&png);
  return ok;
}

std::optional<RgbImage> read_png(const std::string& path, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  RgbImage image;
  if (png_image_begin_read_from_file(&png, path.c_str())) {
    png.format = PNG_FORMAT_RGB;
    image.width = png.width;
    image.height = png.height;
    image.pixels.resize(size_t(png.width) * png.height);
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return image;
  }
  if (error) *error = "cannot read " + path + ": " + png.message;
  png_image_free(&png);
  return std::nullopt;
}

}  // namespace vb
