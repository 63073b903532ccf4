// The kit's sound calls on the headless drive: files read through the file
// table, mixed on the virtual clock into the captured WAV, and logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "audio_fixtures.h"
#include "platform/kit_headless.h"
#include "platform/kit_sound.h"
#include "platform/kit_system.h"
#include "platform/kit_time.h"
#include "platform/kit_window.h"

namespace {

// Plays generated sound files through the kit and checks the result as numbers in the WAV it
// captures. Most clips hold one constant level, so a captured sample equals the sum of the voices
// sounding at that moment, and KitSleepMs decides how many frames are captured. The order is
// fixed: SetUp selects the headless options before KitStart, a test loads, plays and sleeps, then
// Finish stops the kit and parses the WAV. The log stays open past Finish until TearDown, so Log
// can be read last.
struct Capture {
    int rate = 0, channels = 0, bits = 0;
    uint32_t riff_size = 0, data_size = 0;
    std::vector<int16_t> samples;
    size_t file_size = 0;
    // The division comes before the doubling, so the index is even and hits a left sample: 25 ms
    // gives 11025 / 10 = 1102 frames, index 2204. There is no bounds check, so ms must lie inside
    // the captured time.
    int16_t LeftAtMs(int ms) const { return samples[size_t(ms) * 441 / 10 * 2]; }
};

Capture ReadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Capture c;
    c.file_size = bytes.size();
    // A missing file, or one shorter than the 44-byte header, comes back with no samples and zero
    // header fields instead of being read past its end.
    if (bytes.size() < 44) return c;
    auto le16 = [&](size_t p) { return uint16_t(bytes[p] | bytes[p + 1] << 8); };
    auto le32 = [&](size_t p) { return uint32_t(le16(p) | uint32_t(le16(p + 2)) << 16); };
    c.riff_size = le32(4);
    c.channels = le16(22);
    c.rate = int(le32(24));
    c.bits = le16(34);
    c.data_size = le32(40);
    c.samples.resize((bytes.size() - 44) / 2);
    if (!c.samples.empty()) std::memcpy(c.samples.data(), bytes.data() + 44, c.samples.size() * 2);
    return c;
}

std::vector<int16_t> Level(size_t frames, int16_t value) { return std::vector<int16_t>(frames * 2, value); }

class KitSound : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fixtures::TempDir();
        capture_path_ = dir_ + "/out.wav";
        log_path_ = dir_ + "/sound.log";
        log_ = std::fopen(log_path_.c_str(), "w");
        KitHeadlessOptions options;
        options.sound_log = log_;
        options.audio_out = capture_path_.c_str();
        KitUseHeadless(options);
        KitSetLogFile(0);   // failed loads write no kit_log.txt into the working folder
        ASSERT_EQ(KitStart(), 0);
    }
    void TearDown() override {
        if (log_) std::fclose(log_);
        std::filesystem::remove_all(dir_);
    }
    std::string Wav(const std::string& name, int16_t level, size_t frames = 44100) {
        return fixtures::WriteFile(dir_, name, fixtures::WavPcm16(44100, 2, Level(frames, level)));
    }
    // The capture is read only once the kit has stopped, so this belongs after a test's last play
    // and sleep.
    Capture Finish() {
        KitStop();
        return ReadCapture(capture_path_);
    }
    std::string Log() {
        // The kit logs through this same FILE, whose buffer must reach the disk before the second
        // reader opens the path.
        std::fflush(log_);
        std::ifstream in(log_path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string dir_, capture_path_, log_path_;
    FILE* log_ = nullptr;
};

TEST_F(KitSound, VolumeCurveInTheCapturedOutput) {
    int h = KitLoadSound(Wav("level.wav", 10000).c_str(), 3);
    ASSERT_GE(h, 0);
    KitPlaySound(h, KitPlayLoop);
    const int volumes[] = {255, 128, 1, 0};
    for (int v : volumes) {
        KitSetSoundVolume(v, h);
        KitSleepMs(100);
    }
    Capture c = Finish();
    // An assert, because a shorter capture would be indexed past its end below.
    ASSERT_EQ(c.samples.size(), 4u * 4410 * 2);
    EXPECT_EQ(c.LeftAtMs(50), 10000);
    EXPECT_NEAR(c.LeftAtMs(150), 7087, 1);   // -2.99 dB
    EXPECT_NEAR(c.LeftAtMs(250), 626, 1);    // -24.06 dB
    EXPECT_EQ(c.LeftAtMs(350), 0);
    // The change takes effect on the very next sample.
    EXPECT_EQ(c.samples[2 * 4409], 10000);
    EXPECT_NEAR(c.samples[2 * 4410], 7087, 1);
}

TEST_F(KitSound, CaptureIsA16BitStereoWavOfTheVirtualTime) {
    KitSleepMs(1000);
    KitSleepMs(20);
    Capture c = Finish();
    EXPECT_EQ(c.rate, 44100);
    EXPECT_EQ(c.channels, 2);
    EXPECT_EQ(c.bits, 16);
    const uint32_t frames = 44100 + 882;   // 1020 ms at 44.1 samples per ms
    EXPECT_EQ(c.data_size, frames * 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes, plus 44982
    // * 4 = 179928 bytes of samples.
    EXPECT_EQ(c.riff_size, 36 + frames * 4);
    EXPECT_EQ(c.file_size, 44 + size_t(frames) * 4);
}

// The levels tell the sources apart when summed: 100 for the music, 1000 and 3000 for the files.
// The file clips last a full second, so one that was not stopped would still be heard in the next
// step, giving 4100 instead of 3100 at 150 ms.
TEST_F(KitSound, PlayingAFileStopsTheFileBeforeButNotPreloadedSounds) {
    int music = KitLoadSound(Wav("music.wav", 100).c_str(), 3);
    KitPlaySound(music, KitPlayLoop);
    std::string first = Wav("first.wav", 1000), second = Wav("second.wav", 3000);
    KitPlaySoundFile(first.c_str(), KitPlayBack);
    KitSleepMs(100);
    KitPlaySoundFile(second.c_str(), KitPlayBack);
    KitSleepMs(100);
    // The same file again restarts it; a missing file still stops the one before.
    KitPlaySoundFile(second.c_str(), KitPlayBack);
    KitSleepMs(100);
    EXPECT_EQ(KitPlaySoundFile((dir_ + "/missing.wav").c_str(), KitPlayBack), -1);
    KitSleepMs(100);
    EXPECT_EQ(KitSoundPlaying(music), 1);
    Capture c = Finish();
    EXPECT_EQ(c.LeftAtMs(50), 1100);
    EXPECT_EQ(c.LeftAtMs(150), 3100);
    EXPECT_EQ(c.LeftAtMs(250), 3100);
    EXPECT_EQ(c.LeftAtMs(350), 100);
}

TEST_F(KitSound, VoicesPlayingStopAndRelease) {
    int h = KitLoadSound(Wav("short.wav", 1000, 4410).c_str(), 3);   // 100 ms
    ASSERT_GE(h, 0);
    EXPECT_EQ(KitSoundPlaying(h), 0);
    for (int i = 0; i < 4; ++i) KitPlaySound(h, KitPlayBack);   // three voices at most
    EXPECT_EQ(KitSoundPlaying(h), 1);
    KitSleepMs(50);
    // The turn has come to the second voice, as the fourth play restarted the first. The other two
    // end at 100 ms, this one at 150 ms.
    KitPlaySound(h, KitPlayBack);   // restarts one voice, which ends 50 ms later
    KitSleepMs(60);
    EXPECT_EQ(KitSoundPlaying(h), 1);
    KitSleepMs(50);
    EXPECT_EQ(KitSoundPlaying(h), 0);
    KitPlaySound(h, KitPlayLoop);
    // Three times the clip's length, so only a loop can still be playing. It begins at 160 ms in
    // the capture.
    KitSleepMs(300);
    EXPECT_EQ(KitSoundPlaying(h), 1);
    EXPECT_EQ(KitStopSound(h), 0);
    EXPECT_EQ(KitSoundPlaying(h), 0);
    EXPECT_EQ(KitReleaseSound(h), 0);
    EXPECT_EQ(KitSoundPlaying(h), -1);
    EXPECT_EQ(KitPlaySound(h, KitPlayBack), -1);
    Capture c = Finish();
    EXPECT_EQ(c.LeftAtMs(25), 3000);        // three voices, the fourth play took the first again
    EXPECT_EQ(c.LeftAtMs(75), 3000);        // two old voices and the restarted one
    EXPECT_EQ(c.LeftAtMs(105), 1000);       // only the restarted voice
    EXPECT_EQ(c.LeftAtMs(155), 0);
    EXPECT_EQ(c.LeftAtMs(300), 1000);       // the loop
}

// A sound the kit cannot load gives -1 and one line in the kit's error log
// naming the file and the reason; the sounds around it still play.
TEST_F(KitSound, FailedLoadsGiveMinusOneAndALogLine) {
    // This file and the next are valid WAVs with a single header byte changed: byte 22 belongs to
    // the channel count, byte 20 to the format tag.
    fixtures::Bytes nine_channels = fixtures::WavPcm16(8000, 1, fixtures::Sine(8000, 1, 90));
    nine_channels[22] = 9;
    fixtures::Bytes mpeg_in_wav = fixtures::WavPcm16(8000, 1, fixtures::Sine(8000, 1, 90));
    mpeg_in_wav[20] = 0x55;
    const std::string paths[] = {
        dir_ + "/missing.ogg",
        fixtures::WriteFile(dir_, "bad.wav", fixtures::Bytes(100, 0x41)),
        fixtures::WriteFile(dir_, "nine.wav", nine_channels),
        fixtures::WriteFile(dir_, "mpeg.wav", mpeg_in_wav),
    };
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir_);   // the log file is written in the working folder
    KitSetLogFile(0);
    KitSetLogFile(1);
    int good = KitLoadSound(Wav("good.wav", 500).c_str(), 3);
    for (const std::string& p : paths) EXPECT_EQ(KitLoadSound(p.c_str(), 3), -1) << p;
    // A null path fails too but adds no log line: the five lines expected below are four loads and
    // one KitPlaySoundFile.
    EXPECT_EQ(KitLoadSound(nullptr, 3), -1);
    EXPECT_EQ(KitPlaySoundFile(paths[3].c_str(), KitPlayBack), -1);
    KitPlaySound(good, KitPlayBack);
    KitSleepMs(100);
    KitSetLogFile(0);
    // TearDown deletes dir_, so it must not stay the working folder of the process.
    std::filesystem::current_path(was);
    EXPECT_EQ(Finish().LeftAtMs(50), 500);

    std::ifstream log(dir_ + "/kit_log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    std::set<std::string> reasons;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& path = paths[std::min<size_t>(i, 3)];
        EXPECT_NE(lines[i].find(path + " "), std::string::npos) << lines[i];
        const std::string reason = lines[i].substr(lines[i].find(path) + path.size());
        EXPECT_GT(reason.size(), 12u) << lines[i];
        reasons.insert(reason);
    }
    EXPECT_EQ(reasons.size(), 4u) << "each failure says its own reason";
}

TEST_F(KitSound, EveryOperationIsLogged) {
    std::string path = Wav("a.wav", 1);
    KitHeadlessSetFrame(7);
    int h = KitLoadSound(path.c_str(), 3);
    KitPlaySound(h, KitPlayBack);
    KitHeadlessSetFrame(8);
    KitPlaySound(h, KitPlayLoop);
    KitSetSoundVolume(128, h);
    KitStopSound(h);
    KitReleaseSound(h);
    KitHeadlessSetFrame(9);
    KitPlaySoundFile(path.c_str(), KitPlayBack);
    Finish();
    std::string hs = std::to_string(h);
    // Each line begins with the frame number set before the call. KitPlaySoundFile gives one
    // play_file line and no separate load, and KitStop adds nothing.
    EXPECT_EQ(Log(), "7 load " + path + "\n7 play " + hs + "\n8 loop " + hs + "\n8 volume " + hs + " 128\n8 stop " +
                         hs + "\n8 release " + hs + "\n9 play_file " + path + "\n");
}

TEST_F(KitSound, EachFormatLoadsThroughTheKit) {
    auto sine = fixtures::Sine(22050, 1, 22050);
    std::vector<int16_t> ignored;
    const std::pair<std::string, fixtures::Bytes> files[] = {
        {"a.ogg", fixtures::OggVorbis(22050, 1, sine)},
        {"b.mp3", fixtures::Mp3(22050, 1, sine)},
        {"c.wav", fixtures::WavImaAdpcm(22050, 1, 512, sine, ignored)},
        {"d.wav", fixtures::WavMsAdpcm(22050, 1, 512, sine, ignored)},
    };
    for (const auto& [name, bytes] : files) {
        int h = KitLoadSound(fixtures::WriteFile(dir_, name, bytes).c_str(), 3);
        ASSERT_GE(h, 0) << name;
        KitPlaySound(h, KitPlayBack);
        // Gives each file its own second of the capture, in list order, which is how the loop
        // below finds it by index.
        KitSleepMs(1000);
        EXPECT_EQ(KitSoundPlaying(h), 0) << name << " lasts one second at any rate";
        KitReleaseSound(h);
    }
    Capture c = Finish();
    // Each second of the capture holds the 440 Hz sine, at the output rate.
    for (int second = 0; second < 4; ++second) {
        int crossings = 0;
        // The window skips 1000 frames at the start and 2000 at the end, leaving 41100, and the
        // look back at the previous frame stays inside the samples. A sine crosses zero twice a
        // cycle: 440 Hz over 41100 / 44100 s is about 820 crossings, or 410 cycles.
        for (size_t f = second * 44100 + 1000; f < size_t(second + 1) * 44100 - 2000; ++f)
            if ((c.samples[2 * f] < 0) != (c.samples[2 * f - 2] < 0)) ++crossings;
        EXPECT_NEAR(crossings / 2.0 / (41100.0 / 44100.0), 440, 6) << files[second].first;
    }
}

}  // namespace
