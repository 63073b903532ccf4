// Writes each part of the media folder below the output directory.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/mediagen/pictures.h"

namespace mediagen {

void WritePictures(const std::filesystem::path& out, const std::vector<NamedImage>& pictures);  // media/image
void WriteSounds(const std::filesystem::path& out);          // media/se
void WriteMatchMusic(const std::filesystem::path& out);  // media/bgm, the match loop

// Everything above, in two threads; the files do not depend on the order.
void WriteMediaFolder(const std::filesystem::path& out, const std::vector<NamedImage>& pictures);

}  // namespace mediagen
