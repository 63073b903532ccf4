// The staff-roll movie opens with libavformat, has the codecs, size and length
// the game expects, and its pictures move and show the credits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/media/media_reading.h"

namespace media_test {
namespace {

// Share of pixels whose luma differs by more than 24 between two frames.
double ChangedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t changed = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) changed += std::abs(a[i] - b[i]) > 24;
  return a.empty() ? 0 : static_cast<double>(changed) / a.size();
}

size_t BrightPixels(const std::vector<uint8_t>& y) {
  size_t n = 0;
  for (uint8_t v : y) n += v > 150;
  return n;
}

TEST(Movie, StaffRollIsWmvAndWmaInAsfOfTheRightSizeAndLength) {
  const std::vector<double> times = {0.2, 10.0, 20.0, 30.0, 38.0};
  const Movie m = ProbeMovie(MediaDir() / "Tessel StaffRoll.wmv", times);
  ASSERT_TRUE(m.opened);
  EXPECT_EQ(m.video_codec, "wmv2");
  EXPECT_EQ(m.audio_codec, "wmav2");
  EXPECT_GT(m.width, 0);
  EXPECT_LE(m.width, 640);
  EXPECT_GT(m.height, 0);
  EXPECT_LE(m.height, 480);
  EXPECT_GE(m.seconds, 20.0);
  EXPECT_LE(m.seconds, 60.0);
  EXPECT_EQ(m.audio_rate, 44100);
  EXPECT_EQ(m.audio_channels, 2);
  ASSERT_EQ(m.luma.size(), times.size());

  // Fades in from black; later frames carry lettering; the credits scroll,
  // so frames ten seconds apart differ.
  EXPECT_LT(BrightPixels(m.luma[0]), 50u);
  for (size_t i = 1; i < m.luma.size(); ++i) EXPECT_GT(BrightPixels(m.luma[i]), 1500u) << "at " << times[i] << " s";
  EXPECT_GT(ChangedShare(m.luma[1], m.luma[2]), 0.02);
  EXPECT_GT(ChangedShare(m.luma[2], m.luma[3]), 0.02);

  // For people: TESSEL_MOVIE_FRAMES=dir writes the decoded frames there as PGM.
  if (const char* dir = std::getenv("TESSEL_MOVIE_FRAMES")) {
    for (size_t i = 0; i < m.luma.size(); ++i) {
      std::ofstream out(std::string(dir) + "/staffroll-" + std::to_string(static_cast<int>(times[i])) + "s.pgm",
                        std::ios::binary);
      out << "P5\n" << m.width << " " << m.height << "\n255\n";
      out.write(reinterpret_cast<const char*>(m.luma[i].data()), static_cast<std::streamsize>(m.luma[i].size()));
    }
  }
}

}  // namespace
}  // namespace media_test
