// The generated pictures: sizes and placement on the 640 x 480 screen, RGBA,
// transparency where the game relies on it, and legibility of what it tints.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/media/media_reading.h"

namespace media_test {
namespace {

Picture Load(const std::string& name) { return ReadPng(MediaDir() / "image" / name); }

// Where the game draws each picture and the box it must stay inside.
struct Placement {
  const char* name;
  int x, y;                 // drawing position on the screen
  int exact_w, exact_h;     // 0: not fixed
  int right, bottom;        // the picture must end at or before these
};

const Placement kPlacements[] = {
    {"logo.png", 0, 213, 0, 0, 640, 267},
    {"title.png", 0, 164, 0, 0, 640, 480},
    {"subtitle.png", 320, 367, 0, 0, 640, 465},  // above "PRESS SPACE KEY" at y 465
    {"num.png", 0, 0, 300, 60, 300, 60},
    {"frame.png", 0, 0, 640, 480, 640, 480},
    {"block3.png", 0, 0, 240, 240, 240, 240},
    {"ball0.png", 0, 0, 16, 16, 16, 16},
    {"ball1.png", 0, 0, 16, 16, 16, 16},
    {"bar0.png", 0, 0, 48, 8, 48, 8},
    {"bar1.png", 0, 0, 48, 8, 48, 8},
    {"win.png", 5, 192, 0, 0, 395, 475},
    {"lose.png", 5, 192, 0, 0, 395, 475},
    {"draw.png", 5, 192, 0, 0, 395, 475},
    {"pause.png", 5, 193, 0, 0, 395, 475},
    {"battle.png", 0, 0, 60, 60, 60, 60},
};

TEST(Pictures, EveryPictureIsRgbaOfTheRightSizeAndPlace) {
  for (const auto& p : kPlacements) {
    SCOPED_TRACE(p.name);
    const Picture pic = Load(p.name);
    ASSERT_EQ(pic.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(pic.bit_depth, 8);
    if (p.exact_w) {
      EXPECT_EQ(pic.width, p.exact_w);
    }
    if (p.exact_h) {
      EXPECT_EQ(pic.height, p.exact_h);
    }
    EXPECT_GT(pic.width, 0);
    EXPECT_GT(pic.height, 0);
    EXPECT_LE(p.x + pic.width, p.right);
    EXPECT_LE(p.y + pic.height, p.bottom);
    // Nothing is blank: every picture shows something.
    size_t opaque = 0;
    for (size_t i = 3; i < pic.rgba.size(); i += 4) opaque += pic.rgba[i] == 255;
    EXPECT_GT(opaque, pic.rgba.size() / 4 / 20);
  }
}

TEST(Pictures, ResultBannersFitBothHalvesOfTheFieldInBattleMode) {
  // Drawn at y 74 and 309 for the two players: they must not overlap and the
  // lower one must end inside the field.
  for (const char* name : {"win.png", "lose.png"}) {
    SCOPED_TRACE(name);
    const Picture pic = Load(name);
    EXPECT_LE(74 + pic.height, 309);
    EXPECT_LE(309 + pic.height, 475);
    EXPECT_LE(5 + pic.width, 395);
  }
}

TEST(Pictures, TitleLeavesTheCreditLineFree) {
  // The game writes its credit line at y 316..331 over the title picture drawn at y 164.
  const Picture pic = Load("title.png");
  ASSERT_EQ(pic.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
  for (int y = 316 - 164; y < std::min(pic.height, 332 - 164); ++y)
    for (int x = 0; x < pic.width; ++x) ASSERT_EQ(pic.At(x, y)[3], 0) << x << "," << y;
}

TEST(Pictures, FrameIsOpenOverTheFieldAndSolidAroundIt) {
  const Picture pic = Load("frame.png");
  ASSERT_EQ(pic.rgba.size(), 640u * 480 * 4);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool field = x >= 5 && x < 395 && y >= 5 && y < 475;
      ASSERT_EQ(pic.At(x, y)[3], field ? 0 : 255) << x << "," << y;
    }
}

// Digits are drawn multiplied by pure red, green or blue. In each channel
// alone every digit must show a bright shape of its own.
TEST(Pictures, DigitsStayLegibleUnderEachTint) {
  const Picture pic = Load("num.png");
  ASSERT_EQ(pic.rgba.size(), 300u * 60 * 4);
  for (int channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    std::set<std::vector<bool>> shapes;
    for (int d = 0; d < 10; ++d) {
      std::vector<bool> bright(30 * 60);
      int lit = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 30; ++x) {
          const uint8_t* px = pic.At(d * 30 + x, y);
          const bool on = px[3] == 255 && px[channel] >= 180;
          bright[y * 30 + x] = on;
          lit += on;
        }
      EXPECT_GT(lit, 150) << "digit " << d;  // a stroke, not a speck
      shapes.insert(bright);
    }
    EXPECT_EQ(shapes.size(), 10u);
  }
}

TEST(Pictures, BattleMarkShowsUnderTheGreenTint) {
  const Picture pic = Load("battle.png");
  ASSERT_EQ(pic.rgba.size(), 60u * 60 * 4);
  int bright = 0, dark = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const uint8_t* px = pic.At(x, y);
      if (px[3] != 255) continue;
      bright += px[1] >= 180;
      dark += px[1] <= 60;
    }
  EXPECT_GT(bright, 200);
  EXPECT_GT(dark, 200);
}

std::vector<uint8_t> Tile(const Picture& sheet, int kind) {
  std::vector<uint8_t> t;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const uint8_t* px = sheet.At((kind % 10) * 24 + x, (kind / 10) * 24 + y);
      t.insert(t.end(), px, px + 4);
    }
  return t;
}

TEST(Pictures, EveryBlockKindLooksDifferentAndKindZeroIsPlain) {
  const Picture sheet = Load("block3.png");
  ASSERT_EQ(sheet.rgba.size(), 240u * 240 * 4);
  std::set<std::vector<uint8_t>> tiles;
  for (int kind = 0; kind < 100; ++kind) {
    const auto t = Tile(sheet, kind);
    for (size_t i = 3; i < t.size(); i += 4) ASSERT_EQ(t[i], 255) << "block " << kind << " is not solid";
    tiles.insert(t);
  }
  EXPECT_EQ(tiles.size(), 100u);

  // Same tens, different colour: the centre pixels of a row of the sheet
  // all differ. Same last digit, different pattern: the face of each tile in
  // a column holds a different set of colours.
  for (int tens = 0; tens < 10; ++tens) {
    std::set<std::array<uint8_t, 3>> colours;
    for (int unit = 0; unit < 10; ++unit) {
      const uint8_t* px = sheet.At(unit * 24 + 4, tens * 24 + 4);
      colours.insert({px[0], px[1], px[2]});
    }
    EXPECT_EQ(colours.size(), 10u) << "row " << tens;
  }
  // Kind 0 is plain: one colour across the inside of its face.
  const uint8_t* first = sheet.At(4, 4);
  for (int y = 4; y < 20; ++y)
    for (int x = 4; x < 20; ++x) {
      const uint8_t* px = sheet.At(x, y);
      ASSERT_TRUE(px[0] == first[0] && px[1] == first[1] && px[2] == first[2]) << x << "," << y;
    }
}

// Mean colour of the opaque pixels.
std::array<double, 3> MeanColour(const Picture& pic) {
  std::array<double, 3> sum{};
  int n = 0;
  for (size_t i = 0; i < pic.rgba.size(); i += 4)
    if (pic.rgba[i + 3] == 255) {
      for (int c = 0; c < 3; ++c) sum[c] += pic.rgba[i + c];
      ++n;
    }
  for (double& s : sum) s /= n ? n : 1;
  return sum;
}

TEST(Pictures, PlayerPiecesAreRedAndOpponentPiecesBlue) {
  for (const char* name : {"ball0.png", "bar0.png"}) {
    const auto c = MeanColour(Load(name));
    EXPECT_GT(c[0], c[2] + 40) << name;
  }
  for (const char* name : {"ball1.png", "bar1.png"}) {
    const auto c = MeanColour(Load(name));
    EXPECT_GT(c[2], c[0] + 40) << name;
  }
  // The ball is round: its corners are see-through.
  const Picture ball = Load("ball0.png");
  ASSERT_EQ(ball.rgba.size(), 16u * 16 * 4);
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) EXPECT_EQ(ball.At(x, y)[3], 0);
}

}  // namespace
}  // namespace media_test
