// mediagen OUTPUT_DIR [CONTACT_SHEET.png]
// Writes the game's media folder into OUTPUT_DIR: media/image, media/se,
// media/bgm and the staff-roll movie.
// mediagen --icons OUTPUT_DIR
// Writes the desktop icons as OUTPUT_DIR/icon-SIZE.png. No clock and no unseeded randomness go
// into any file, so every run gives the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/mediagen/contact_sheet.h"
#include "tools/mediagen/icons.h"
#include "tools/mediagen/media_writer.h"
#include "tools/mediagen/pictures.h"
#include "tools/mediagen/png_file.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR [CONTACT_SHEET.png]\n       %s --icons OUTPUT_DIR\n", argv[0],
                 argv[0]);
    return 2;
  }
  try {
    if (std::string(argv[1]) == "--icons") {
      if (argc != 3) {
        std::fprintf(stderr, "usage: %s --icons OUTPUT_DIR\n", argv[0]);
        return 2;
      }
      std::filesystem::create_directories(argv[2]);
      for (int size : mediagen::kIconSizes)
        mediagen::WritePng(std::string(argv[2]) + "/icon-" + std::to_string(size) + ".png", mediagen::MakeIcon(size));
      return 0;
    }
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
