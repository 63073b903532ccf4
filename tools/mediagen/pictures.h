// The picture groups of the media folder. Each returns its pictures with the
// file names they are saved under in media/image.
#pragma once

#include <string>
#include <vector>

#include "tools/mediagen/raster.h"

namespace mediagen {

struct NamedImage {
  std::string name;
  Image image;
};

std::vector<NamedImage> MakeTitlePictures();   // logo, title, subtitle
std::vector<NamedImage> MakePanelPictures();   // frame, num, battle
std::vector<NamedImage> MakePiecePictures();   // block3, ball0, ball1, bar0, bar1
std::vector<NamedImage> MakeBannerPictures();  // win, lose, draw, pause

// Every picture of the folder, in a fixed order.
std::vector<NamedImage> MakeAllPictures();

}  // namespace mediagen
