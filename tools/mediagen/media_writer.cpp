#include "tools/mediagen/media_writer.h"

#include "tools/mediagen/png_file.h"

namespace mediagen {

std::vector<NamedImage> MakeAllPictures() {
  std::vector<NamedImage> all;
  for (auto group : {MakeTitlePictures, MakePanelPictures, MakePiecePictures, MakeBannerPictures})
    for (auto& p : group()) all.push_back(std::move(p));
  return all;
}

void WritePictures(const std::filesystem::path& out, const std::vector<NamedImage>& pictures) {
  const auto dir = out / "image";
  std::filesystem::create_directories(dir);
  for (const auto& p : pictures) WritePng((dir / p.name).string(), p.image);
}

void WriteSounds(const std::filesystem::path&) {}
void WriteMusicAndMovie(const std::filesystem::path&) {}

}  // namespace mediagen
