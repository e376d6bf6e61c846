// PNG pictures through libpng: 8-bit RGB, written to a temporary file and
// renamed so that a viewer never sees half a picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/St7735.h"

namespace vb {

struct RgbImage {
  unsigned width = 0, height = 0;
  std::vector<Rgb> pixels;  // row by row from the top left
};

// False with a reason in *error when the file cannot be written.
bool write_png(const std::string& path, const RgbImage& image, std::string* error = nullptr);
std::optional<RgbImage> read_png(const std::string& path, std::string* error = nullptr);

}  // namespace vb
