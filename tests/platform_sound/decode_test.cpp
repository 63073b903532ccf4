// Whole-file decoding of each format to the right length and sample values.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "audio_fixtures.h"
#include "platform/audio/decode_audio.h"

namespace {

using fixtures::Bytes;
using kit::DecodedAudio;

// Frequency of the first channel from its zero crossings.
double MeasuredHz(const DecodedAudio& a) {
    int crossings = 0;
    for (size_t f = 1; f < a.Frames(); ++f) {
        int16_t prev = a.samples[(f - 1) * a.channels], now = a.samples[f * a.channels];
        if ((prev < 0) != (now < 0)) ++crossings;
    }
    return crossings / 2.0 / (double(a.Frames()) / a.rate);
}

double Rms(const DecodedAudio& a, int channel) {
    double sum = 0;
    for (size_t f = 0; f < a.Frames(); ++f) sum += std::pow(a.samples[f * a.channels + channel], 2);
    return std::sqrt(sum / double(a.Frames()));
}

TEST(DecodeWav, Pcm16KeepsEverySample) {
    for (int channels : {1, 2}) {
        auto samples = fixtures::Sine(22050, channels, 1001);
        samples[0] = -32768;
        samples[1] = 32767;
        DecodedAudio out;
        ASSERT_TRUE(kit::DecodeWav(fixtures::WavPcm16(22050, channels, samples), out)) << channels;
        EXPECT_EQ(out.rate, 22050);
        EXPECT_EQ(out.channels, channels);
        EXPECT_EQ(out.samples, samples);
    }
}

TEST(DecodeWav, Pcm8IsUnsignedAroundTheMiddle) {
    DecodedAudio out;
    ASSERT_TRUE(kit::DecodeWav(fixtures::WavPcm8(8000, 1, {0, 128, 255, 129, 127}), out));
    EXPECT_EQ(out.samples, (std::vector<int16_t>{-32768, 0, 32512, 256, -256}));
    EXPECT_EQ(out.rate, 8000);
}

// The IMA block layout: header sample and step index, then nibbles low first.
// pred 0, index 0, byte 0x71: nibble 1 adds 7>>3 + 7>>2 = 1; nibble 7 then adds
// 0 + 1 + 3 + 7 = 11 (index still 0) and moves the index to 8.
TEST(DecodeWav, ImaAdpcmNibbleOrderByHand) {
    std::vector<int16_t> ignored;
    Bytes file = fixtures::WavImaAdpcm(8000, 1, 8, std::vector<int16_t>(9, 0), ignored);
    // Header at the start of the data chunk: predictor 0, index 0.
    size_t data = file.size() - 8;
    file[data + 2] = 0;   // step index
    file[data + 4] = 0x71;
    DecodedAudio out;
    ASSERT_TRUE(kit::DecodeWav(file, out));
    ASSERT_EQ(out.samples.size(), 9u);
    EXPECT_EQ(out.samples[0], 0);
    EXPECT_EQ(out.samples[1], 1);
    EXPECT_EQ(out.samples[2], 12);
}

struct AdpcmCase {
    const char* name;
    bool ima;
    int channels;
    int block_align;
    size_t frames;
};

class AdpcmDecode : public testing::TestWithParam<AdpcmCase> {};

TEST_P(AdpcmDecode, GivesTheEncodersReconstructionAndFollowsTheSine) {
    const AdpcmCase& c = GetParam();
    auto samples = fixtures::Sine(22050, c.channels, c.frames);
    std::vector<int16_t> expected;
    Bytes file = c.ima ? fixtures::WavImaAdpcm(22050, c.channels, c.block_align, samples, expected)
                       : fixtures::WavMsAdpcm(22050, c.channels, c.block_align, samples, expected);
    DecodedAudio out;
    ASSERT_TRUE(kit::DecodeWav(file, out));
    EXPECT_EQ(out.channels, c.channels);
    ASSERT_EQ(out.Frames(), c.frames);   // cut to the fact chunk's length
    ASSERT_EQ(out.samples, expected);
    // And the reconstruction really is the sine (the coder needs a few
    // samples to adapt its step, so the error is judged as a whole).
    double error = 0;
    for (size_t i = 0; i < samples.size(); ++i) error += std::pow(double(out.samples[i]) - samples[i], 2);
    EXPECT_LT(std::sqrt(error / double(samples.size())), 600);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AdpcmDecode,
                         testing::Values(AdpcmCase{"ImaMono", true, 1, 256, 3000},
                                         AdpcmCase{"ImaStereo", true, 2, 512, 2999},
                                         AdpcmCase{"ImaOneBlockOnly", true, 1, 1024, 100},
                                         AdpcmCase{"MsMono", false, 1, 256, 3000},
                                         AdpcmCase{"MsStereo", false, 2, 512, 2001}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeVorbis, DecodesToTheEncodedLengthAndPitch) {
    for (int channels : {1, 2}) {
        auto samples = fixtures::Sine(44100, channels, 44100);
        Bytes file = fixtures::OggVorbis(44100, channels, samples);
        DecodedAudio out;
        ASSERT_TRUE(kit::DecodeAudioFile(file, out)) << channels;
        EXPECT_EQ(out.rate, 44100);
        EXPECT_EQ(out.channels, channels);
        EXPECT_EQ(out.Frames(), 44100u);
        EXPECT_NEAR(MeasuredHz(out), 440, 3);
        EXPECT_NEAR(Rms(out, 0), 12000 / std::sqrt(2.0), 400);
        if (channels == 2) {
            EXPECT_NEAR(Rms(out, 1), 6000 / std::sqrt(2.0), 300);
        }
    }
}

// Surround Vorbis in its own channel order comes out as stereo with each
// speaker where it stands: a tone in one channel only, the others silent.
TEST(DecodeVorbis, SurroundChannelsAreMixedDownBySpeakerPosition) {
    enum Side { Left, Right, Both, Neither };
    struct Case {
        int channels, tone_in;
        Side heard;
    } cases[] = {
        {3, 1, Both},      // L C R: the centre
        {4, 3, Right},     // FL FR RL RR: rear right
        {6, 0, Left},      // FL C FR RL RR LFE: front left
        {6, 1, Both},      // the centre
        {6, 3, Left},      // rear left
        {6, 5, Neither},   // the low-frequency channel
        {7, 5, Both},      // FL C FR SL SR RC LFE: rear centre
        {8, 4, Right},     // FL C FR SL SR RL RR LFE: side right
        {8, 7, Neither},   // the low-frequency channel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, tone in channel " << c.tone_in);
        auto mono = fixtures::Sine(44100, 1, 22050);
        std::vector<int16_t> samples(mono.size() * size_t(c.channels), 0);
        for (size_t f = 0; f < mono.size(); ++f) samples[f * size_t(c.channels) + size_t(c.tone_in)] = mono[f];
        DecodedAudio out;
        ASSERT_TRUE(kit::DecodeAudioFile(fixtures::OggVorbis(44100, c.channels, samples), out));
        ASSERT_EQ(out.channels, 2);
        EXPECT_EQ(out.Frames(), 22050u);
        const double left = Rms(out, 0), right = Rms(out, 1), loud = 1000;
        EXPECT_EQ(left > loud, c.heard == Left || c.heard == Both) << left;
        EXPECT_EQ(right > loud, c.heard == Right || c.heard == Both) << right;
        const double quiet = 100;
        switch (c.heard) {
        case Both:
            EXPECT_NEAR(left / right, 1.0, 0.05);
            EXPECT_NEAR(MeasuredHz(out), 440, 3);   // of the left channel
            break;
        case Left:
            EXPECT_LT(right, quiet);
            EXPECT_NEAR(MeasuredHz(out), 440, 3);
            break;
        case Right: EXPECT_LT(left, quiet); break;
        case Neither: EXPECT_LT(std::max(left, right), quiet); break;
        }
    }
}

TEST(DecodeVorbis, MoreThanEightChannelsAreRefusedWithTheReason) {
    DecodedAudio out;
    EXPECT_FALSE(kit::DecodeAudioFile(fixtures::OggVorbis(22050, 9, std::vector<int16_t>(9 * 2048, 0)), out));
    EXPECT_EQ(out.error, "Ogg Vorbis with 9 channels at 22050 Hz");
}

TEST(DecodeMp3, DecodesToTheEncodedLengthAndPitch) {
    for (int channels : {1, 2}) {
        auto samples = fixtures::Sine(44100, channels, 44100);
        Bytes file = fixtures::Mp3(44100, channels, samples);
        DecodedAudio out;
        ASSERT_TRUE(kit::DecodeAudioFile(file, out)) << channels;
        EXPECT_EQ(out.rate, 44100);
        EXPECT_EQ(out.channels, channels);
        // The encoder's tag lets the decoder drop its delay and padding.
        EXPECT_NEAR(double(out.Frames()), 44100, 1152);
        EXPECT_NEAR(MeasuredHz(out), 440, 5);
        EXPECT_NEAR(Rms(out, 0), 12000 / std::sqrt(2.0), 600);
    }
}

// Damaged files are refused or read as far as they are whole, never past
// their end (the sanitizer build checks the reads).
TEST(DecodeDamaged, EveryTruncationOfEveryFormatIsSafe) {
    std::vector<int16_t> ignored;
    auto mono = fixtures::Sine(8000, 1, 600);
    auto stereo = fixtures::Sine(8000, 2, 600);
    std::vector<Bytes> files = {
        fixtures::WavPcm16(8000, 2, stereo),
        fixtures::WavImaAdpcm(8000, 2, 64, stereo, ignored),
        fixtures::WavMsAdpcm(8000, 2, 64, stereo, ignored),
        fixtures::OggVorbis(8000, 1, mono),
        fixtures::Mp3(8000, 1, mono),
    };
    for (const Bytes& whole : files) {
        for (size_t len = 0; len < whole.size(); len += (len < 200 ? 1 : 37)) {
            Bytes cut(whole.begin(), whole.begin() + len);
            DecodedAudio out;
            if (kit::DecodeAudioFile(cut, out)) {
                EXPECT_GT(out.Frames(), 0u);
                EXPECT_EQ(out.samples.size() % out.channels, 0u);
            }
        }
    }
}

TEST(DecodeDamaged, BadFormatFieldsAreRefused) {
    std::vector<int16_t> ignored;
    struct Case {
        const char* name;
        size_t offset;   // into the fmt chunk body
        uint16_t value;
        bool adpcm;
    };
    const Case cases[] = {
        {"no channels", 2, 0, false},
        {"nine channels", 2, 9, false},
        {"33-bit PCM", 14, 33, false},
        {"0-bit PCM", 14, 0, false},
        {"unknown tag", 0, 0x55, false},
        {"zero block align", 12, 0, true},
        {"block smaller than its header", 12, 3, true},
    };
    for (const Case& c : cases) {
        Bytes file = c.adpcm ? fixtures::WavImaAdpcm(8000, 1, 64, fixtures::Sine(8000, 1, 200), ignored)
                             : fixtures::WavPcm16(8000, 1, fixtures::Sine(8000, 1, 200));
        size_t fmt = 20;   // RIFF header 12 + chunk header 8
        file[fmt + c.offset] = uint8_t(c.value);
        file[fmt + c.offset + 1] = uint8_t(c.value >> 8);
        DecodedAudio out;
        EXPECT_FALSE(kit::DecodeWav(file, out)) << c.name;
        EXPECT_FALSE(out.error.empty()) << c.name;
    }
    // An MS ADPCM block naming a coefficient pair the file does not have.
    Bytes ms = fixtures::WavMsAdpcm(8000, 1, 64, fixtures::Sine(8000, 1, 200), ignored);
    size_t data = 0;
    for (size_t i = 12; i + 4 <= ms.size(); ++i)
        if (std::equal(ms.begin() + i, ms.begin() + i + 4, "data")) data = i + 8;
    ASSERT_GT(data, 0u);
    ms[data] = 7;
    DecodedAudio out;
    EXPECT_FALSE(kit::DecodeWav(ms, out));
    EXPECT_FALSE(kit::DecodeAudioFile(Bytes{}, out));
    // Rates no sound card plays are refused before conversion to the mixer's
    // rate (a rate of 1 would make each frame 44100 frames).
    for (int rate : {1, 999, 384001}) {
        EXPECT_FALSE(kit::DecodeAudioFile(fixtures::WavPcm16(rate, 1, fixtures::Sine(8000, 1, 200)), out)) << rate;
    }
    EXPECT_TRUE(kit::DecodeAudioFile(fixtures::WavPcm16(1000, 1, fixtures::Sine(8000, 1, 200)), out));
    EXPECT_FALSE(kit::DecodeAudioFile(Bytes(1000, 0x55), out));
}

// Deltas and coefficients come from the file: a block that drives them to
// extremes saturates the samples instead of overflowing.
TEST(DecodeWav, MsAdpcmExtremeBlockSaturates) {
    std::vector<int16_t> ignored;
    fixtures::Bytes file = fixtures::WavMsAdpcm(8000, 1, 64, std::vector<int16_t>(116, 0), ignored);
    size_t data = 0;
    for (size_t i = 12; i + 4 <= file.size(); ++i)
        if (std::equal(file.begin() + i, file.begin() + i + 4, "data")) data = i + 8;
    ASSERT_GT(data, 0u);
    file[data] = 1;                                     // coefficients 512, -256
    file[data + 1] = 0xFF, file[data + 2] = 0x7F;       // delta 32767
    file[data + 3] = 0xFF, file[data + 4] = 0x7F;       // first sample 32767
    file[data + 5] = 0x00, file[data + 6] = 0x80;       // second sample -32768
    for (size_t i = data + 7; i < data + 64; ++i) file[i] = 0x77;   // the largest step up, every time
    DecodedAudio out;
    ASSERT_TRUE(kit::DecodeWav(file, out));
    ASSERT_EQ(out.Frames(), 116u);
    EXPECT_EQ(out.samples[0], -32768);
    EXPECT_EQ(out.samples[1], 32767);
    EXPECT_EQ(out.samples.back(), 32767);
}

TEST(DecodeWav, OverstatedDataChunkIsReadAsFarAsItGoes) {
    auto samples = fixtures::Sine(8000, 1, 100);
    Bytes file = fixtures::WavPcm16(8000, 1, samples);
    file[40] = 0xFF, file[41] = 0xFF, file[42] = 0xFF, file[43] = 0x7F;   // data size
    DecodedAudio out;
    ASSERT_TRUE(kit::DecodeWav(file, out));
    EXPECT_EQ(out.samples, samples);
}

TEST(Resample, RateAndChannelConversion) {
    DecodedAudio mono;
    mono.rate = 22050;
    mono.channels = 1;
    mono.samples = {0, 1000, 2000, 3000};
    auto stereo = kit::ToStereoAtRate(mono, 44100);
    // Twice the frames, both channels equal, halfway points interpolated.
    ASSERT_EQ(stereo.size(), 16u);
    EXPECT_EQ(stereo[0], 0);
    EXPECT_EQ(stereo[1], 0);
    EXPECT_EQ(stereo[2], 500);
    EXPECT_EQ(stereo[4], 1000);
    EXPECT_EQ(stereo[6], 1500);
    EXPECT_EQ(stereo[14], 3000);   // the last frame holds its value

    auto sine = fixtures::Sine(48000, 2, 48000);
    DecodedAudio at48;
    at48.rate = 48000, at48.channels = 2, at48.samples = sine;
    DecodedAudio result;
    result.rate = 44100, result.channels = 2, result.samples = kit::ToStereoAtRate(at48, 44100);
    EXPECT_EQ(result.Frames(), 44100u);
    EXPECT_NEAR(MeasuredHz(result), 440, 2);
}

}  // namespace
