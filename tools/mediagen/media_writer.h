// Writes each part of the media folder below the output directory.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/mediagen/pictures.h"

namespace mediagen {

void WritePictures(const std::filesystem::path& out, const std::vector<NamedImage>& pictures);  // media/image
void WriteSounds(const std::filesystem::path& out);          // media/se
void WriteMusicAndMovie(const std::filesystem::path& out);   // media/bgm and the staff roll

}  // namespace mediagen
