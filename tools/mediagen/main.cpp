// mediagen OUTPUT_DIR [CONTACT_SHEET.png]
// Writes the game's media folder into OUTPUT_DIR: media/image, media/se,
// media/bgm and the staff-roll movie. No clock and no unseeded randomness go
// into any file, so every run gives the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/mediagen/contact_sheet.h"
#include "tools/mediagen/media_writer.h"
#include "tools/mediagen/pictures.h"
#include "tools/mediagen/png_file.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR [CONTACT_SHEET.png]\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    const auto pictures = mediagen::MakeAllPictures();
    mediagen::WriteMediaFolder(out, pictures);
    if (argc == 3) mediagen::WritePng(argv[2], mediagen::MakeContactSheet(pictures));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mediagen: %s\n", e.what());
    return 1;
  }
  return 0;
}
