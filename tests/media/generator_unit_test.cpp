// The generator's building blocks: note names, the looping renderer, the
// finishing of sounds, sample conversion, PNG writing and the lettering.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "tests/media/media_reading.h"
#include "tools/mediagen/audio_files.h"
#include "tools/mediagen/lettering.h"
#include "tools/mediagen/png_file.h"
#include "tools/mediagen/sequencer.h"
#include "tools/mediagen/synth.h"

namespace {

using namespace mediagen;

TEST(Generator, NoteNames) {
  // Numbers follow 12 * (octave + 1) + semitone: C4 is 12 * 5 + 0 = 60 and Bb3 is 12 * 4 + 10 =
  // 58.
  const struct { const char* name; int midi; } good[] = {
      {"C4", 60}, {"A4", 69}, {"C#4", 61}, {"Bb3", 58}, {"B0", 23}, {"C0", 12}, {"G8", 115}, {"E2", 40}};
  for (const auto& g : good) EXPECT_EQ(ParseNote(g.name), g.midi) << g.name;
  // Lower case and two-digit octaves are refused, and so is C9, although its 120 would still be a
  // valid MIDI number.
  for (const char* bad : {"", "C", "H4", "c4", "C#", "C44", "C9", "Cx4", "-"})
    EXPECT_THROW(ParseNote(bad), std::invalid_argument) << bad;
}

// Builds a 16-row song with one sine track. Each token covers 4 rows, so the pattern needs exactly
// four tokens; at 120 bpm and 4 rows per beat the bar lasts 2 seconds.
Song OneBar(const std::string& pattern, double release) {
  Song song;
  song.bpm = 120;
  song.rows_per_beat = 4;
  song.rows = 16;
  Track t;
  t.instrument.tone.wave = Wave::Sine;
  t.instrument.tone.env = {0.001, 0.05, 0.8, release};
  t.instrument.tone.volume = 0.5;
  t.rows_per_token = 4;
  t.pattern = pattern;
  song.tracks.push_back(t);
  return song;
}

TEST(Generator, LoopedSongFoldsItsTailOntoTheStart) {
  // A note in the last beat with a long release rings past the end.
  const Song song = OneBar("- - - A4", 0.4);
  const Stereo plain = RenderSong(song, false);
  const Stereo loop = RenderSong(song, true);
  const size_t length = static_cast<size_t>(song.rows) * SamplesPerRow(song);
  ASSERT_EQ(loop.size(), length);
  ASSERT_GT(plain.size(), length);  // the tail exists
  for (size_t i = 0; i < length; ++i) {
    // The loop must equal the plain render plus whatever sounds one loop length later; past the
    // end of the tail nothing is added.
    const float expected = plain.left[i] + (i + length < plain.size() ? plain.left[i + length] : 0.0f);
    ASSERT_FLOAT_EQ(loop.left[i], expected) << i;
  }
  // So the jump from the last sample to the first is as small as any step of the note.
  EXPECT_LT(std::abs(loop.left.front() - loop.left.back()), 0.05f);
}

TEST(Generator, SongRejectsTracksOfTheWrongLengthAndBadTokens) {
  // Three tokens make 12 rows and five make 20, neither of them 16; the third pattern has the
  // right length but no valid note in X4.
  EXPECT_THROW(RenderSong(OneBar("A4 . .", 0.1), true), std::invalid_argument);
  EXPECT_THROW(RenderSong(OneBar("A4 . . . .", 0.1), true), std::invalid_argument);
  EXPECT_THROW(RenderSong(OneBar("A4 . X4 .", 0.1), true), std::invalid_argument);
  Song drums = OneBar("A4 . . .", 0.1);
  drums.tracks[0].drums['k'].tone.held = 0.05;
  drums.tracks[0].rows_per_token = 4;
  drums.tracks[0].pattern = "k . q .";
  EXPECT_THROW(RenderSong(drums, true), std::invalid_argument);
}

TEST(Generator, FinishRemovesOffsetFadesTheEndsAndSetsThePeak) {
  Samples s(4410);
  // The input runs from -0.2 to 0.8, so its peak already looks right; once the 0.3 offset is gone
  // it swings only 0.5 and has to be scaled up.
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.3f + 0.5f * static_cast<float>(std::sin(i * 0.05));
  Finish(s, 0.8, 1.0, 5.0);
  double mean = 0, peak = 0;
  for (float v : s) {
    mean += v;
    peak = std::max(peak, static_cast<double>(std::abs(v)));
  }
  EXPECT_NEAR(mean / s.size(), 0.0, 0.005);
  EXPECT_NEAR(peak, 0.8, 1e-5);
  EXPECT_EQ(s.front(), 0.0f);
  EXPECT_NEAR(s.back(), 0.0f, 0.01f);
}

TEST(Generator, SamplesConvertTo16BitRoundedAndClamped) {
  const Samples in = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -1.5f};
  // The scale is 32767 with halves rounded away from zero: 0.5 gives 16383.5, then 16384. So -1.0
  // becomes -32767, and -32768 appears here only through clamping -1.5.
  const std::vector<int16_t> expected = {0, 16384, -16384, 32767, -32767, 32767, -32768};
  EXPECT_EQ(ToPcm16(in), expected);
}

TEST(Generator, PngKeepsEveryPixelAndItsAlpha) {
  // Unequal sides expose swapped axes, and column 0 has alpha 0 with non-zero blue, so colour
  // under full transparency must survive too.
  Image img(7, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x)
      img.Set(x, y, {static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 80), 7, static_cast<uint8_t>(x * 40)});
  media_test::TempDir dir;
  const auto path = dir.path() / "t.png";
  WritePng(path.string(), img);
  const auto pic = media_test::ReadPng(path);
  ASSERT_EQ(pic.width, 7);
  ASSERT_EQ(pic.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      const Rgba c = img.At(x, y);
      const uint8_t* p = pic.At(x, y);
      EXPECT_TRUE(p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a) << x << "," << y;
    }
  EXPECT_THROW(WritePng((dir.path() / "no" / "such" / "dir.png").string(), img), std::runtime_error);
}

TEST(Generator, LetteringMeasuresAndRefusesUnknownCharacters) {
  EXPECT_EQ(TextWidth("", 3), 0);
  EXPECT_EQ(TextWidth("A", 1), 5);
  // Glyphs are 5 wide with a gap of 1 between them and none at the end: (5 + 1 + 5) * 2 = 22.
  EXPECT_EQ(TextWidth("AB", 2), 22);
  EXPECT_THROW(GlyphPixel('~', 0, 0), std::invalid_argument);
  // Every glyph in use is lit somewhere, except the space.
  for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:-!?()/'&")) {
    bool lit = false;
    for (int r = 0; r < kGlyphRows; ++r)
      for (int c = 0; c < kGlyphWidth; ++c) lit = lit || GlyphPixel(ch, c, r);
    EXPECT_TRUE(lit) << ch;
  }
}

}  // namespace
