// A small Windows Media movie (ASF with WMV video and WMA sound) made with
// FFmpeg's encoders: solid-colour frames and a sine tone.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace fixtures {

struct MovieSpec {
    int width = 64, height = 48;
    int fps = 10;
    std::vector<std::array<uint8_t, 3>> colours;   // one RGB colour per frame
    bool with_sound = true;
};

// Writes the movie to `path`; false when the encoders are missing.
bool WriteTestMovie(const std::string& path, const MovieSpec& spec);

}  // namespace fixtures
