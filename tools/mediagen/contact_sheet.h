// One overview picture of every generated picture, each on a checkerboard
// (so transparency shows) with its file name above it.
#pragma once

#include <vector>

#include "tools/mediagen/pictures.h"

namespace mediagen {

Image MakeContactSheet(const std::vector<NamedImage>& pictures);

}  // namespace mediagen
