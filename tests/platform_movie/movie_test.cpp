// The movie player: decoding through the file table, frame count and frame
// pictures, and playback on the headless drive (clock, sound, skipping).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "movie_fixture.h"
#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_movie.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/movie/movie_decoder.h"
#include "archive/file_ops.h"
#include "tests/archive/test_archive_writer.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb Red{230, 20, 20}, Green{20, 200, 40}, Blue{20, 30, 220};

std::string TempDir() {
    char pattern[] = "/tmp/tessel_movie_XXXXXX";
    return mkdtemp(pattern);
}

// RGB565 to 8-bit channels.
Rgb Expand(uint16_t p) {
    return {uint8_t((p >> 11) * 255 / 31), uint8_t(((p >> 5) & 63) * 255 / 63), uint8_t((p & 31) * 255 / 31)};
}

void ExpectColour(uint16_t pixel, Rgb want, const char* where) {
    Rgb got = Expand(pixel);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 24) << where << " channel " << c;
}

class Movie : public testing::Test {
protected:
    void SetUp() override {
        dir_ = TempDir();
        path_ = dir_ + "/staff.wmv";
        spec_.colours = {Red};
        for (int i = 0; i < 10; ++i) spec_.colours.push_back(Green);
        spec_.colours.push_back(Blue);   // 12 frames at 10 a second
        ASSERT_TRUE(fixtures::WriteTestMovie(path_, spec_));
    }
    void StartKit(const char* audio_out = nullptr) {
        KitHeadlessOptions options;
        options.audio_out = audio_out;
        KitUseHeadless(options);
        ASSERT_EQ(KitStart(), 0);
        started_ = true;
    }
    void TearDown() override {
        if (started_) KitStop();
        std::filesystem::remove_all(dir_);
    }
    uint16_t Pixel(int x, int y) { return KitBackBufferPixels()[y * 640 + x]; }
    void Type(const char* keys) {
        KitHeadlessTypeText(keys);
        char state[256];
        KitGetKeyState(state);
    }
    std::string dir_, path_;
    fixtures::MovieSpec spec_;
    bool started_ = false;
};

TEST_F(Movie, DecoderGivesEveryFrameInOrderWithItsSound) {
    StartKit();   // the file table in force comes with the kit
    kit::MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(path_.c_str(), 1));
    EXPECT_EQ(decoder.Width(), 64);
    EXPECT_EQ(decoder.Height(), 48);
    EXPECT_NEAR(decoder.FrameSeconds(), 0.1, 1e-6);
    std::vector<kit::MovieFrame> frames;
    kit::MovieFrame frame;
    while (decoder.NextFrame(frame)) frames.push_back(frame);
    ASSERT_EQ(frames.size(), 12u);
    // The clock starts with the sound's first sample. WMA's decoder gives
    // nothing for the first block (1024 samples at 22.05 kHz), so the first
    // picture comes 46 ms before it.
    const double first_block = 1024.0 / 22050;
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].seconds, 0.1 * double(i) - first_block, 0.002) << i;
    ExpectColour(frames.front().pixels[24 * 64 + 32], Red, "first frame");
    ExpectColour(frames[5].pixels[0], Green, "middle frame");
    ExpectColour(frames.back().pixels[47 * 64 + 63], Blue, "last frame");
    std::vector<int16_t> sound;
    while (decoder.ReadSound(sound, 1000) > 0) {
    }
    EXPECT_TRUE(decoder.SoundEnded());
    double sound_energy = 0;
    for (int16_t v : sound) sound_energy += double(v) * v;
    const size_t sound_samples = sound.size();
    // 1.2 s of stereo at 44.1 kHz less the first block, within a codec
    // frame; a 0.4 sine is about -11 dBFS.
    EXPECT_NEAR(double(sound_samples) / 2, (1.2 - first_block) * 44100, 2048);
    double rms = std::sqrt(sound_energy / double(std::max<size_t>(sound_samples, 1)));
    EXPECT_NEAR(rms, 0.4 * 32768 / std::sqrt(2.0), 1500);

    kit::MovieDecoder doubled;
    ASSERT_TRUE(doubled.Open(path_.c_str(), 2));
    EXPECT_EQ(doubled.Width(), 128);
    ASSERT_TRUE(doubled.NextFrame(frame));
    EXPECT_EQ(frame.pixels.size(), 128u * 96u);
}

// The movie file on disk comes first; only when there is none does the
// media archive standing for its folder serve it.
TEST_F(Movie, TheLooseFileComesBeforeTheArchive) {
    fixtures::MovieSpec blue = spec_;
    blue.colours.assign(3, Blue);
    const std::string archived = dir_ + "/archived.wmv";
    ASSERT_TRUE(fixtures::WriteTestMovie(archived, blue));
    std::ifstream in(archived, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    testarchive::Options options;
    options.key_string = "movie-key";
    const std::vector<uint8_t> archive =
        testarchive::Build(testarchive::Dir("", {testarchive::File("staff.wmv", bytes)}), options);
    std::ofstream(dir_ + "/media.K-VA", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    std::filesystem::create_directory(dir_ + "/media");
    std::filesystem::copy_file(path_, dir_ + "/media/staff.wmv");   // red first

    StartKit();
    SetArchiveExtension("K-VA");
    SetArchiveKeyString("movie-key");
    SetArchiveUse(1);
    const std::string game_path = dir_ + "/media\\staff.wmv";
    auto first_colour = [&](Rgb want, const char* where) {
        kit::MovieDecoder decoder;
        ASSERT_TRUE(decoder.Open(game_path.c_str(), 1)) << where;
        kit::MovieFrame frame;
        ASSERT_TRUE(decoder.NextFrame(frame)) << where;
        ExpectColour(frame.pixels[0], want, where);
    };
    first_colour(Red, "loose file present");
    std::filesystem::remove(dir_ + "/media/staff.wmv");
    first_colour(Blue, "only the archive");
    SetArchiveUse(0);
}

TEST_F(Movie, UnreadableFilesReturnAtOnce) {
    StartKit();
    std::ofstream(dir_ + "/junk.wmv") << std::string(5000, 'x');
    std::ofstream(dir_ + "/empty.wmv");
    int start = KitNowMs();
    for (const std::string& p : {dir_ + "/missing.wmv", dir_ + "/junk.wmv", dir_ + "/empty.wmv"})
        EXPECT_EQ(KitPlayMovie(p.c_str(), 1, 1), -1) << p;
    EXPECT_EQ(KitPlayMovie(nullptr, 1, 1), -1);
    EXPECT_EQ(KitNowMs(), start);
}

TEST_F(Movie, PlaysToTheEndCentredOnBlackWithSound) {
    std::string capture = dir_ + "/out.wav";
    StartKit(capture.c_str());
    int start = KitNowMs();
    EXPECT_EQ(KitPlayMovie(path_.c_str(), 1, 1), 0);
    int elapsed = KitNowMs() - start;
    // Twelve frames of 100 ms from the sound's first sample, 46 ms into the
    // first picture; the sound ends with the last.
    EXPECT_GE(elapsed, 1150);
    EXPECT_LE(elapsed, 1500);
    // The last frame stays in the back buffer, centred: (288, 216) to (352, 264).
    ExpectColour(Pixel(288, 216), Blue, "top left of the movie");
    ExpectColour(Pixel(351, 263), Blue, "bottom right of the movie");
    EXPECT_EQ(Pixel(287, 240), 0);
    EXPECT_EQ(Pixel(352, 240), 0);
    EXPECT_EQ(Pixel(320, 215), 0);
    EXPECT_EQ(Pixel(320, 264), 0);
    EXPECT_EQ(Pixel(0, 0), 0);
    KitStop();
    started_ = false;
    std::ifstream in(capture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 44u + 44100 * 115 / 100 * 4);
    const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data() + 44);
    // From 0.1 s to 1.1 s the tone plays: a 0.4 sine is about 9300 RMS.
    double energy = 0;
    for (size_t i = 4410 * 2; i < 48510 * 2; ++i) energy += double(s[i]) * s[i];
    EXPECT_NEAR(std::sqrt(energy / (44100 * 2)), 0.4 * 32768 / std::sqrt(2.0), 1500);
}

TEST_F(Movie, StopsOnAFreshPressOrAClosedWindow) {
    struct Case {
        const char* name;
        const char* keys;
        int held_key;     // down before the movie starts, or -1
        int skippable;
        bool quit;
        int max_ms;       // how long it may run
        int min_ms;
        Rgb shown;        // frame left in the back buffer
    };
    const Case cases[] = {
        {"key press skips after the first frame", "x", -1, 1, false, 100, 0, Red},
        {"held key counts only after release", "x", 0x2D, 1, false, 1500, 1150, Blue},
        {"released and pressed again", "xx", 0x2D, 1, false, 200, 50, Green},
        {"not skippable", "x", -1, 0, false, 1500, 1150, Blue},
        {"closed window", "", -1, 0, true, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        StartKit();
        KitClearScreen();
        if (c.held_key >= 0) KitHeadlessSetKey(c.held_key, 1);
        Type(c.keys);
        if (c.quit) KitHeadlessRequestQuit();
        int start = KitNowMs();
        EXPECT_EQ(KitPlayMovie(path_.c_str(), 1, c.skippable), 0) << c.name;
        int elapsed = KitNowMs() - start;
        EXPECT_LE(elapsed, c.max_ms) << c.name;
        EXPECT_GE(elapsed, c.min_ms) << c.name;
        ExpectColour(Pixel(320, 240), c.shown, c.name);
        KitStop();
        started_ = false;
    }
}

}  // namespace
