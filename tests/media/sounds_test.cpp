// The generated sounds and music, measured: format, length, level, offset,
// clean ends, a clear attack, and loops that join without a jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/media/media_reading.h"

namespace media_test {
namespace {

constexpr double kFullScale = 32768.0;

int Peak(const std::vector<int16_t>& s) {
  int p = 0;
  for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

double Mean(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += v;
  return s.empty() ? 0 : sum / static_cast<double>(s.size());
}

const char* const kEffects[] = {"cursor2", "cursor5", "reflect", "cancel5", "cursor8", "cancel4",
                                "decide4", "decide10", "cursor6", "error1",  "error2",  "warp1",
                                "pi",      "se07",    "soft-c02", "soft-m02"};

TEST(Sounds, EffectsArePcm16At44100WithCleanLevels) {
  for (const char* name : kEffects) {
    SCOPED_TRACE(name);
    const Audio a = ReadWav(MediaDir() / "se" / (std::string(name) + ".wav"));
    ASSERT_EQ(a.rate, 44100);
    EXPECT_EQ(a.format, 1);
    EXPECT_EQ(a.bits, 16);
    ASSERT_GE(a.channels, 1);
    ASSERT_LE(a.channels, 2);
    EXPECT_GE(a.Seconds(), 0.02);
    EXPECT_LE(a.Seconds(), 6.0);
    for (int c = 0; c < a.channels; ++c) {
      const auto s = a.Channel(c);
      const int peak = Peak(s);
      EXPECT_LT(peak, 0.95 * kFullScale);  // below full scale, no clipping
      EXPECT_GT(peak, 0.3 * kFullScale);   // and not inaudible
      EXPECT_LT(std::abs(Mean(s)), 0.002 * kFullScale);
      // No click: both ends sit at (almost) zero.
      EXPECT_LT(std::abs(s.front()), 0.01 * kFullScale);
      EXPECT_LT(std::abs(s.back()), 0.01 * kFullScale);
      // A clear attack: the first 60 ms already reach a good share of the peak.
      const size_t head = std::min(s.size(), static_cast<size_t>(0.06 * a.rate));
      EXPECT_GE(Peak({s.begin(), s.begin() + head}), peak / 4);
    }
  }
}

TEST(Sounds, WinJingleIsAnMp3ThatDecodes) {
  const Audio a = DecodeMp3(MediaDir() / "se" / "clear1.mp3");
  ASSERT_EQ(a.rate, 44100);
  EXPECT_GE(a.Seconds(), 1.0);
  EXPECT_LE(a.Seconds(), 8.0);
  const int peak = Peak(a.samples);
  EXPECT_LT(peak, 0.97 * kFullScale);
  EXPECT_GT(peak, 0.3 * kFullScale);
  EXPECT_LT(std::abs(Mean(a.samples)), 0.002 * kFullScale);
}

// Played round and round, the last sample is followed by the first. A seam
// shows as a step that stands out from its neighbours: compare it with the
// largest step among the 64 samples on each side of it.
struct Seam {
  int step;
  int largest_neighbour;
};
Seam MeasureSeam(const std::vector<int16_t>& s) {
  constexpr size_t kSide = 64;
  std::vector<int> around(s.end() - kSide, s.end());
  around.insert(around.end(), s.begin(), s.begin() + kSide);
  Seam seam{std::abs(around[kSide] - around[kSide - 1]), 0};
  for (size_t i = 1; i < around.size(); ++i)
    if (i != kSide) seam.largest_neighbour = std::max(seam.largest_neighbour, std::abs(around[i] - around[i - 1]));
  return seam;
}

TEST(Sounds, MusicLoopsAreOggVorbisThatJoinWithoutAJump) {
  for (const char* name : {"tam-x04_loop.ogg", "Galaxy_loop.ogg"}) {
    SCOPED_TRACE(name);
    const Audio a = DecodeOgg(MediaDir() / "bgm" / name);
    ASSERT_EQ(a.rate, 44100);
    ASSERT_EQ(a.channels, 2);
    EXPECT_GE(a.Seconds(), 30.0);
    EXPECT_LE(a.Seconds(), 90.0);
    for (int c = 0; c < 2; ++c) {
      const auto s = a.Channel(c);
      const int peak = Peak(s);
      EXPECT_LT(peak, 0.95 * kFullScale);
      EXPECT_GT(peak, 0.3 * kFullScale);
      EXPECT_LT(std::abs(Mean(s)), 0.002 * kFullScale);
      const Seam seam = MeasureSeam(s);
      EXPECT_LE(seam.step, seam.largest_neighbour) << "the loop seam jumps";
    }
  }
}

}  // namespace
}  // namespace media_test
