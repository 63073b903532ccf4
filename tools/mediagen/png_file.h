// Writes an RGBA picture as a PNG with fixed settings and no time chunk,
// so the same picture always gives the same bytes.
#pragma once

#include <string>

#include "tools/mediagen/raster.h"

namespace mediagen {

// Throws std::runtime_error when the file cannot be written.
void WritePng(const std::string& path, const Image& img);

}  // namespace mediagen
