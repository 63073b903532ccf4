// The mixer on its own: voices, volume curve, stop and playing, clipping,
// streams.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/audio/audio_mixer.h"

namespace {

using kit::AudioMixer;

// Drives AudioMixer directly, with no device or file: a test adds interleaved stereo samples with
// a limit on voices, or pushes them to a stream, and pulls frames with Mix. Playback moves on only
// as frames are pulled, so positions are exact. Constant clips show the gain and how many voices
// sum, while Ramp clips show where the voices stand.
std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames * 2, value); }

// Frame f holds the value f in both channels, so a mixed sample is the sum of the voices'
// positions. Beyond 32768 frames the values would no longer fit int16_t.
std::vector<int16_t> Ramp(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    for (size_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = int16_t(f);
    return out;
}

std::vector<int16_t> Mix(AudioMixer& mixer, size_t frames) {
    // Filled with a nonzero value so that silence has to be written by the mixer; frames it left
    // alone would show 12345.
    std::vector<int16_t> out(frames * 2, 12345);
    mixer.Mix(out.data(), frames);
    return out;
}

TEST(VolumeCurve, AttenuationAndGain) {
    struct Case {
        int volume;
        int hundredths;   // 1000 * log10(v / 255), truncated toward zero
        int16_t mixed;    // 10000 * 10^(hundredths / 2000)
    };
    // Volumes outside 0 to 255 are clamped, so 300 acts as 255 and -5 as 0. For 128, 1000 *
    // log10(128 / 255) = -299.3 becomes -299, and 10000 * 10^(-0.1495) is about 7087.
    const Case cases[] = {
        {255, 0, 10000}, {128, -299, 7087}, {64, -600, 5012}, {1, -2406, 626}, {0, -10000, 0},
        {300, 0, 10000}, {-5, -10000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kit::VolumeAttenuation(c.volume), c.hundredths) << c.volume;
        AudioMixer mixer;
        int h = mixer.AddSound(Constant(100, 10000), 3);
        mixer.SetVolume(h, c.volume);
        mixer.Play(h, false);
        auto out = Mix(mixer, 10);
        EXPECT_NEAR(out[0], c.mixed, 1) << c.volume;
        EXPECT_EQ(out[0], out[1]);
    }
}

TEST(Mixer, VolumeAppliesAtOnceToWhatIsPlaying) {
    AudioMixer mixer;
    int h = mixer.AddSound(Constant(1000, 20000), 1);
    mixer.Play(h, true);
    EXPECT_EQ(Mix(mixer, 4)[0], 20000);
    mixer.SetVolume(h, 128);
    EXPECT_NEAR(Mix(mixer, 4)[0], 14175, 1);
    mixer.SetVolume(h, 0);
    EXPECT_EQ(Mix(mixer, 4)[0], 0);
    EXPECT_EQ(mixer.Playing(h), 1);   // silent, but still playing
}

TEST(Mixer, EachPlayTakesTheNextVoiceFromItsStart) {
    AudioMixer mixer;
    int h = mixer.AddSound(Ramp(1000), 3);
    mixer.Play(h, false);
    Mix(mixer, 100);
    mixer.Play(h, false);
    Mix(mixer, 100);
    mixer.Play(h, false);
    // Voices at 200, 100 and 0.
    EXPECT_EQ(Mix(mixer, 1)[0], 200 + 100 + 0);
    // A fourth play restarts the oldest voice (the one at 201).
    mixer.Play(h, false);
    EXPECT_EQ(Mix(mixer, 1)[0], 0 + 101 + 1);
}

TEST(Mixer, OnceEndsLoopWrapsStopAndInvalidHandles) {
    AudioMixer mixer;
    int once = mixer.AddSound(Ramp(10), 3);
    int looped = mixer.AddSound(Ramp(10), 3);
    EXPECT_EQ(mixer.Playing(once), 0);
    mixer.Play(once, false);
    mixer.Play(looped, true);
    EXPECT_EQ(mixer.Playing(once), 1);
    auto out = Mix(mixer, 15);
    // Frame 12: the one-shot has ended, the loop is at 2 again.
    EXPECT_EQ(out[2 * 9], 9 + 9);
    EXPECT_EQ(out[2 * 12], 2);
    EXPECT_EQ(mixer.Playing(once), 0);
    EXPECT_EQ(mixer.Playing(looped), 1);
    mixer.Stop(looped);
    EXPECT_EQ(mixer.Playing(looped), 0);
    EXPECT_EQ(Mix(mixer, 3), std::vector<int16_t>(6, 0));

    const int bad[] = {-1, 99, once + 1000};
    for (int h : bad) {
        EXPECT_FALSE(mixer.Play(h, false));
        EXPECT_FALSE(mixer.Stop(h));
        EXPECT_FALSE(mixer.SetVolume(h, 10));
        EXPECT_FALSE(mixer.Release(h));
        EXPECT_EQ(mixer.Playing(h), -1);
    }
    EXPECT_TRUE(mixer.Release(once));
    EXPECT_EQ(mixer.Playing(once), -1);
    EXPECT_FALSE(mixer.Play(once, false));
    // A released handle is not handed out again.
    EXPECT_NE(mixer.AddSound(Ramp(10), 1), once);
}

TEST(Mixer, SumsClipInsteadOfWrapping) {
    AudioMixer mixer;
    int up = mixer.AddSound(Constant(10, 30000), 3);
    int down = mixer.AddSound(Constant(10, -30000), 3);
    mixer.Play(up, false);
    mixer.Play(up, false);
    // The sum is 60000, which would wrap to -5536 in 16 bits.
    EXPECT_EQ(Mix(mixer, 1)[0], 32767);
    // Stops both voices of the sound; left running, they would cancel the two negative ones to 0.
    mixer.Stop(up);
    mixer.Play(down, false);
    mixer.Play(down, false);
    EXPECT_EQ(Mix(mixer, 1)[0], -32768);
}

TEST(Mixer, EmptyClipNeverPlays) {
    AudioMixer mixer;
    int h = mixer.AddSound({}, 3);
    // The handle is valid, so Play succeeds even though there is no frame to sound or to loop
    // over.
    EXPECT_TRUE(mixer.Play(h, true));
    EXPECT_EQ(mixer.Playing(h), 0);
    EXPECT_EQ(Mix(mixer, 5), std::vector<int16_t>(10, 0));
}

TEST(Mixer, StreamPlaysWhatIsPushedInOrderOnce) {
    AudioMixer mixer;
    int s = mixer.OpenStream();
    std::vector<int16_t> data = {1, 2, 3, 4, 5, 6};
    mixer.PushStream(s, data);
    // The push takes samples but the queue counts stereo frames, so six values make three.
    EXPECT_EQ(mixer.StreamQueuedFrames(s), 3u);
    auto out = Mix(mixer, 2);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, 4}));
    out = Mix(mixer, 2);
    EXPECT_EQ(out, (std::vector<int16_t>{5, 6, 0, 0}));
    EXPECT_EQ(mixer.StreamQueuedFrames(s), 0u);
    mixer.PushStream(s, data);
    // Closed with three frames still queued: they are dropped, not played out.
    mixer.CloseStream(s);
    EXPECT_EQ(Mix(mixer, 1), (std::vector<int16_t>{0, 0}));
}

}  // namespace
