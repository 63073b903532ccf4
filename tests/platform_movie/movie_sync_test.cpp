// The movie's sound against ffmpeg's own decode of the same file, and its
// pictures against its sound: short marker movies (a white picture and a
// click each second) in several encodings, played on the headless drive with
// the output captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "av_check.h"
#include "movie_fixture.h"
#include "platform/kit_headless.h"
#include "platform/kit_input.h"
#include "platform/kit_movie.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"
#include "platform/movie/movie_decoder.h"

namespace {

struct Playback {
    std::vector<int16_t> capture;
    avcheck::MovieLog log;
    int returned_ms = 0;
};

class MovieSync : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessel_movie_sync_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Plays the movie to its end (or until `keys` skip it), then lets the
    // kit run on for `after_ms` before stopping it.
    Playback Play(const std::string& movie, const char* keys = "", int after_ms = 0) {
        const std::string capture = dir_ + "/capture.wav";
        FILE* sound_log = std::tmpfile();
        KitHeadlessOptions options;
        options.audio_out = capture.c_str();
        options.sound_log = sound_log;
        KitUseHeadless(options);
        Playback result;
        if (KitStart() != 0) return result;
        KitSleepMs(50);   // the capture runs before the movie starts
        if (*keys) {
            KitHeadlessSetKey(0x2D, 1);   // held X: its first release does not skip
            KitHeadlessTypeText(keys);
            char state[256];
            KitGetKeyState(state);
        }
        EXPECT_EQ(KitPlayMovie(movie.c_str(), 1, 1), 0);
        result.returned_ms = KitNowMs();
        KitSleepMs(after_ms);
        KitStop();
        std::string text;
        std::rewind(sound_log);
        for (int c; (c = std::fgetc(sound_log)) != EOF;) text += char(c);
        std::fclose(sound_log);
        result.log = avcheck::ParseMovieLog(text);
        result.capture = avcheck::ReadCapture(capture);
        return result;
    }
    std::string dir_;
};

TEST_F(MovieSync, SoundIsWholeAndPicturesFollowIt) {
    const avcheck::Encoding cases[] = {
        {12, 160, 120, "wmv2", "wmav1", 1, 22050},
        {25, 320, 240, "wmv2", "wmav2", 2, 44100},
        {30, 176, 144, "wmv1", "wmav2", 1, 44100},
        {50, 160, 120, "msmpeg4", "wmav1", 2, 22050},
    };
    for (const avcheck::Encoding& encoding : cases) {
        SCOPED_TRACE(encoding.Describe());
        const std::string movie = dir_ + "/marker.wmv";
        ASSERT_TRUE(avcheck::MakeMarkerMovie(movie, encoding, 3.5));
        const std::vector<int16_t> reference = avcheck::ReferenceSound(movie);
        ASSERT_GT(reference.size(), 3u * 2 * avcheck::CaptureRate);
        const std::vector<double> whites = avcheck::WhitePictureTimes(movie);
        ASSERT_EQ(whites.size(), 3u) << "a white picture at 1, 2 and 3 s";

        const Playback run = Play(movie);
        ASSERT_GE(run.log.sound_ms, 50);
        ASSERT_GT(run.log.stop_ms, run.log.sound_ms);
        const size_t start = size_t(run.log.sound_ms) * avcheck::CaptureRate / 1000;
        // Within 10 ms: a sound placed further off would not reach 0.99 anyway.
        const avcheck::SoundComparison sound =
            avcheck::CompareSound(run.capture, start, reference, avcheck::CaptureRate / 100);
        // The sound starts with the movie, with ffmpeg's first sample, and
        // runs without a gap to ffmpeg's last.
        EXPECT_LE(std::abs(sound.offset), 2);
        EXPECT_LT(sound.start_silence, 8u);
        EXPECT_GE(sound.compared + 2, reference.size() / 2);
        EXPECT_GE(sound.correlation, 0.99);
        for (const avcheck::Run16& gap : sound.gaps)
            ADD_FAILURE() << "silent for " << gap.length << " frames at frame " << gap.start;
        // Each white picture is shown within one movie frame of its click.
        const avcheck::SyncReport sync = avcheck::CheckMarkers(run.capture, run.log, whites);
        EXPECT_EQ(sync.markers, 3);
        EXPECT_EQ(sync.unmatched, 0);
        EXPECT_LE(sync.worst_ms, 1000.0 / encoding.fps);
    }
}

TEST_F(MovieSync, SkippingSilencesTheSoundAtOnce) {
    const std::string movie = dir_ + "/marker.wmv";
    ASSERT_TRUE(avcheck::MakeMarkerMovie(movie, {25, 160, 120, "wmv2", "wmav2", 2, 44100}, 3.5));
    // The first X only releases the held key; the second skips, at the
    // second picture, with a lead of decoded sound still queued.
    const Playback run = Play(movie, "xx", 500);
    ASSERT_GE(run.log.sound_ms, 0);
    EXPECT_LT(run.returned_ms - run.log.sound_ms, 200);
    const size_t stop = size_t(run.returned_ms) * avcheck::CaptureRate / 1000;
    ASSERT_GE(run.capture.size() / 2, stop + avcheck::CaptureRate / 2 - 2);
    // Sound up to the skip, none from the frame after it.
    int loud_before = 0;
    for (size_t f = stop - 400; f < stop - 1; ++f) loud_before = std::max(loud_before, std::abs(int(run.capture[f * 2])));
    EXPECT_GT(loud_before, 1000);
    for (size_t i = (stop + 1) * 2; i < run.capture.size(); ++i) ASSERT_EQ(run.capture[i], 0) << "frame " << i / 2;
}

// The clock's origin: the sound's first sample, which the codecs' start-up
// delay puts a little after the first picture; a sound starting well after
// the pictures waits in silence, and without sound the first picture is 0.
TEST_F(MovieSync, ClockStartsWithTheSoundUnlessItStartsWellAfterThePictures) {
    struct Case {
        const char* name;
        double sound_delay;
        bool starts_with_sound;
    };
    const Case cases[] = {{"sound with the pictures", 0, true}, {"sound 0.6 s late", 0.6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string movie = dir_ + "/delayed.wmv";
        ASSERT_TRUE(avcheck::MakeMarkerMovie(movie, {25, 160, 120, "wmv2", "wmav2", 2, 44100}, 2, c.sound_delay));
        const double picture = avcheck::FirstFrameSeconds(movie, 'v');
        const double sound = avcheck::FirstFrameSeconds(movie, 'a');
        ASSERT_FALSE(std::isnan(picture) || std::isnan(sound));
        ASSERT_GT(sound, picture);

        kit::MovieDecoder decoder;
        ASSERT_TRUE(decoder.Open(movie.c_str(), 1));
        kit::MovieFrame frame;
        ASSERT_TRUE(decoder.NextFrame(frame));
        std::vector<int16_t> samples;
        ASSERT_EQ(decoder.ReadSound(samples, avcheck::CaptureRate), size_t(avcheck::CaptureRate));
        size_t silent = 0;
        while (silent * 2 < samples.size() && samples[silent * 2] == 0 && samples[silent * 2 + 1] == 0) ++silent;
        if (c.starts_with_sound) {
            EXPECT_NEAR(frame.seconds, picture - sound, 0.001);
            EXPECT_LT(silent, 8u);
        } else {
            EXPECT_NEAR(frame.seconds, 0, 0.001);
            EXPECT_NEAR(double(silent) / avcheck::CaptureRate, sound - picture, 0.002);
        }
    }

    const std::string silent_movie = dir_ + "/silent.wmv";
    fixtures::MovieSpec spec;
    spec.colours.assign(3, {200, 200, 200});
    spec.with_sound = false;
    ASSERT_TRUE(fixtures::WriteTestMovie(silent_movie, spec));
    kit::MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(silent_movie.c_str(), 1));
    EXPECT_FALSE(decoder.HasSound());
    EXPECT_TRUE(decoder.SoundEnded());
    kit::MovieFrame frame;
    ASSERT_TRUE(decoder.NextFrame(frame));
    EXPECT_EQ(frame.seconds, 0);
    std::vector<int16_t> none;
    EXPECT_EQ(decoder.ReadSound(none, 100), 0u);
}

// MP3 frames may switch between mono and stereo: each part is converted
// as it is, none read as the other.
TEST_F(MovieSync, SoundWhoseChannelsChangeMidwayPlaysOn) {
    const std::string stereo = dir_ + "/stereo.mp3", mono = dir_ + "/mono.mp3", both = dir_ + "/both.mp3";
    const std::string movie = dir_ + "/switch.wmv";
    auto tone = [&](const std::string& path, int hz, int channels) {
        return avcheck::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=" + std::to_string(hz) + ":sample_rate=44100:duration=1", "-ac",
                             std::to_string(channels), "-c:a", "libmp3lame", path});
    };
    ASSERT_TRUE(tone(stereo, 440, 2));
    ASSERT_TRUE(tone(mono, 660, 1));
    {
        std::ofstream out(both, std::ios::binary);
        out << std::ifstream(stereo, std::ios::binary).rdbuf() << std::ifstream(mono, std::ios::binary).rdbuf();
    }
    ASSERT_TRUE(avcheck::Run({"ffmpeg", "-v", "quiet", "-y", "-f", "lavfi", "-i", "color=c=gray:s=160x120:r=25:d=2",
                              "-i", both, "-c:v", "wmv2", "-c:a", "copy", "-f", "asf", movie}));

    kit::MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(movie.c_str(), 1));
    std::vector<int16_t> sound;
    while (decoder.ReadSound(sound, 4096) > 0) {
    }
    EXPECT_TRUE(decoder.SoundEnded());
    // Both seconds, each loud (a sine of 0.125 peaks near 4096) in both channels.
    ASSERT_NEAR(double(sound.size()) / 2 / avcheck::CaptureRate, 2.0, 0.1);
    for (double at : {0.5, 1.5}) {
        int peak_left = 0, peak_right = 0;
        for (size_t f = size_t(at * avcheck::CaptureRate); f < size_t((at + 0.1) * avcheck::CaptureRate); ++f) {
            peak_left = std::max(peak_left, std::abs(int(sound[f * 2])));
            peak_right = std::max(peak_right, std::abs(int(sound[f * 2 + 1])));
        }
        EXPECT_GT(peak_left, 2000) << at;
        EXPECT_GT(peak_right, 2000) << at;
    }
}

}  // namespace
