// Every WAV encoding sox writes, decoded and held to sox's own decode of the
// same file (both made at build time), and the downmix of more channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio_fixtures.h"
#include "platform/audio/decode_audio.h"

namespace {

using fixtures::Bytes;
using kit::DecodedAudio;

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint16_t Le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The file with its plain format chunk rewritten as WAVE_FORMAT_EXTENSIBLE
// around the same format, naming no speakers; empty when it has no plain one.
Bytes AsExtensible(const Bytes& file) {
    const size_t fmt = 12;   // sox writes the format chunk first
    if (std::memcmp(&file[fmt], "fmt ", 4) != 0 || Le16(file, fmt + 8) == 0xFFFE) return {};
    const uint32_t old_size = uint32_t(file[fmt + 4] | file[fmt + 5] << 8);
    Bytes body(file.begin() + fmt + 8, file.begin() + fmt + 8 + 16);
    const uint16_t tag = Le16(body, 0), bits = Le16(body, 14);
    body[0] = 0xFE, body[1] = 0xFF;
    const uint8_t extension[24] = {22, 0, uint8_t(bits), uint8_t(bits >> 8), 0, 0, 0, 0,
                                   uint8_t(tag), uint8_t(tag >> 8), 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), extension, extension + 24);
    Bytes out(file.begin(), file.begin() + fmt);
    const uint8_t header[8] = {'f', 'm', 't', ' ', uint8_t(body.size()), 0, 0, 0};
    out.insert(out.end(), header, header + 8);
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), file.begin() + fmt + 8 + old_size + (old_size & 1), file.end());
    return out;
}

struct SoxCase {
    const char* name;
    int rate;
    int channels;
    int tolerance;   // largest difference from sox's decode, in 16-bit steps
};

class SoxFixture : public testing::TestWithParam<SoxCase> {};

TEST_P(SoxFixture, DecodesAsSoxDoes) {
    const SoxCase& c = GetParam();
    const std::filesystem::path dir = SOX_FIXTURE_DIR;
    const Bytes file = ReadBytes(dir / (std::string(c.name) + ".wav"));
    const Bytes raw = ReadBytes(dir / (std::string(c.name) + ".raw"));
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(raw.empty());
    std::vector<int16_t> expected(raw.size() / 2);
    std::memcpy(expected.data(), raw.data(), expected.size() * 2);

    const Bytes extensible = AsExtensible(file);
    for (const Bytes* variant : {&file, &extensible}) {
        if (variant->empty()) continue;
        SCOPED_TRACE(variant == &file ? "as sox wrote it" : "wrapped as extensible");
        DecodedAudio out;
        ASSERT_TRUE(kit::DecodeWavChannels(*variant, out)) << out.error;
        EXPECT_EQ(out.rate, c.rate);
        ASSERT_EQ(out.channels, c.channels);
        // Every fixture lasts 0.1 s. Sox decodes ADPCM to the end of the last
        // block; the decoder stops where the fact chunk says the sound ends.
        ASSERT_EQ(out.Frames(), size_t(c.rate + 5) / 10);
        ASSERT_LE(out.samples.size(), expected.size());
        int worst = 0;
        size_t worst_at = 0;
        for (size_t i = 0; i < out.samples.size(); ++i) {
            int diff = std::abs(out.samples[i] - expected[i]);
            if (diff > worst) worst = diff, worst_at = i;
        }
        EXPECT_LE(worst, c.tolerance) << "at sample " << worst_at;

        // What the mixer gets: the same frames, in one or two channels.
        DecodedAudio played;
        ASSERT_TRUE(kit::DecodeAudioFile(*variant, played));
        EXPECT_EQ(played.channels, std::min(c.channels, 2));
        EXPECT_EQ(played.Frames(), out.Frames());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SoxFixture,
    testing::Values(SoxCase{"pcm8-mono", 11025, 1, 0}, SoxCase{"pcm16-stereo", 44100, 2, 0},
                    SoxCase{"pcm24-stereo", 48000, 2, 1}, SoxCase{"pcm24-plain-mono", 22050, 1, 1},
                    SoxCase{"pcm32-stereo", 96000, 2, 1}, SoxCase{"float32-stereo", 44100, 2, 1},
                    SoxCase{"float64-mono", 48000, 1, 1}, SoxCase{"alaw-mono", 8000, 1, 0}, SoxCase{"alaw-every-code", 8000, 1, 0},
                    SoxCase{"ulaw-every-code", 8000, 1, 0},
                    SoxCase{"ulaw-stereo", 8000, 2, 0}, SoxCase{"ima-stereo", 22050, 2, 0},
                    SoxCase{"ms-mono", 22050, 1, 0}, SoxCase{"ima-6ch", 8000, 6, 0}, SoxCase{"ms-3ch", 8000, 3, 0},
                    SoxCase{"pcm16-5.1", 44100, 6, 0}, SoxCase{"pcm16-7ch", 44100, 7, 0},
                    SoxCase{"pcm24-7.1", 48000, 8, 1}, SoxCase{"float32-quad", 44100, 4, 1},
                    SoxCase{"ulaw-5ch", 8000, 5, 0}, SoxCase{"pcm16-1kHz", 1000, 1, 0},
                    SoxCase{"pcm16-384kHz", 384000, 2, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Where each channel ends up: L only left, R only right, C both alike, - nowhere.
struct LayoutCase {
    int channels;
    uint32_t speakers;
    const char* placement;
};

// Float samples at the edges: NaN is silence, beyond full scale clips, and
// halves round to the even step. Each value is decoded once among a run
// long enough for the vector loop and once alone (the scalar tail), in
// 32- and 64-bit files.
TEST(FloatSamples, SpecialValuesClipAndRoundToEven) {
    const double step = 1.0 / 32768;
    const struct {
        double value;
        int16_t expected;
    } cases[] = {
        {std::nan(""), 0},  {INFINITY, 32767},     {-INFINITY, -32768},  {1.5, 32767},
        {-1.5, -32768},     {1.0, 32767},          {-1.0, -32768},       {0.5 * step, 0},
        {1.5 * step, 2},    {2.5 * step, 2},       {-2.5 * step, -2},    {32766.5 * step, 32766},
        {-0.25, -8192},
    };
    for (int bits : {32, 64}) {
        auto file_of = [bits](const std::vector<double>& values) {
            Bytes data;
            for (double v : values) {
                uint8_t bytes[8];
                if (bits == 32) {
                    const float f = float(v);
                    std::memcpy(bytes, &f, 4);
                } else {
                    std::memcpy(bytes, &v, 8);
                }
                data.insert(data.end(), bytes, bytes + bits / 8);
            }
            return fixtures::WavOf(3, bits, 8000, 1, data);
        };
        std::vector<double> run;
        for (int copy = 0; copy < 3; ++copy)
            for (const auto& c : cases) run.push_back(c.value);
        DecodedAudio all;
        ASSERT_TRUE(kit::DecodeWav(file_of(run), all)) << all.error;
        ASSERT_EQ(all.samples.size(), run.size());
        for (size_t i = 0; i < run.size(); ++i) {
            const auto& c = cases[i % std::size(cases)];
            EXPECT_EQ(all.samples[i], c.expected) << bits << "-bit " << c.value << " at " << i;
            if (i < std::size(cases)) {
                DecodedAudio alone;
                ASSERT_TRUE(kit::DecodeWav(file_of({c.value}), alone)) << alone.error;
                EXPECT_EQ(alone.samples.at(0), c.expected) << bits << "-bit " << c.value << " alone";
            }
        }
    }
}

TEST(MixDownToStereo, PlacesEachSpeakerAndNeverClips) {
    const LayoutCase cases[] = {
        {3, 0, "LRC"},        {4, 0, "LRLR"},         {5, 0, "LRCLR"},        {6, 0, "LRC-LR"},
        {7, 0, "LRC-CLR"},    {8, 0, "LRC-LRLR"},     {4, 0xF, "LRC-"},       {4, 0x603, "LRLR"},
        {6, 0x3, "LRC-LR"},   // a mask naming too few speakers is not trusted
        {3, 0x107, "LRC"},    // one naming more is read for its first ones
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.placement);
        // Frame k sounds channel k alone; the last frame sounds all at full scale.
        DecodedAudio audio;
        audio.rate = 1000;
        audio.channels = c.channels;
        audio.speakers = c.speakers;
        audio.samples.resize(size_t(c.channels) * (c.channels + 1));
        for (int k = 0; k < c.channels; ++k) audio.samples[size_t(k) * c.channels + k] = 20000;
        for (int k = 0; k < c.channels; ++k) audio.samples[size_t(c.channels) * c.channels + k] = 32767;
        kit::MixDownToStereo(audio);
        ASSERT_EQ(audio.channels, 2);
        ASSERT_EQ(audio.Frames(), size_t(c.channels) + 1);
        for (int k = 0; k < c.channels; ++k) {
            const int left = audio.samples[2 * k], right = audio.samples[2 * k + 1];
            switch (c.placement[k]) {
                case 'L': EXPECT_TRUE(left > 0 && right == 0) << k; break;
                case 'R': EXPECT_TRUE(right > 0 && left == 0) << k; break;
                case 'C': EXPECT_TRUE(left > 0 && left == right) << k; break;
                default: EXPECT_TRUE(left == 0 && right == 0) << k;
            }
        }
        // Full scale everywhere reaches full scale on the louder side, no further.
        const int left = audio.samples[2 * c.channels], right = audio.samples[2 * c.channels + 1];
        EXPECT_GE(std::max(left, right), 32700);
        EXPECT_LE(std::max(left, right), 32767);
    }
}

// A file sox wrote in 5.1: the front pair keeps its sides, the centre tone
// is heard equally in both, the low-frequency tone in neither.
TEST(MixDownToStereo, SoxSurroundFileKeepsItsTonesInPlace) {
    DecodedAudio all, mixed;
    const Bytes file = ReadBytes(std::filesystem::path(SOX_FIXTURE_DIR) / "pcm16-5.1.wav");
    ASSERT_TRUE(kit::DecodeWavChannels(file, all));
    ASSERT_TRUE(kit::DecodeWav(file, mixed));
    ASSERT_EQ(mixed.channels, 2);
    // The fixture gives channel k a tone of 300 + 170 k Hz.
    auto level = [&](int side, double hz) {
        double re = 0, im = 0;
        for (size_t f = 0; f < mixed.Frames(); ++f) {
            const double phase = 2 * M_PI * hz * double(f) / mixed.rate;
            re += mixed.samples[2 * f + side] * std::cos(phase);
            im += mixed.samples[2 * f + side] * std::sin(phase);
        }
        return std::hypot(re, im) / double(mixed.Frames());
    };
    const double front = level(0, 300);
    EXPECT_GT(front, 500);
    EXPECT_LT(level(1, 300), front / 100);           // front left stays left
    EXPECT_LT(level(0, 470), front / 100);           // front right stays right
    EXPECT_NEAR(level(0, 640), level(1, 640), front / 100);   // centre in both
    EXPECT_GT(level(0, 640), front / 2);
    EXPECT_LT(level(0, 810) + level(1, 810), front / 100);    // LFE in neither
}

// The fuzz seeds are small sound files of every kind the decoder reads.
TEST(WavFuzzSeeds, EverySeedDecodes) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(WAV_FUZZ_SEEDS)) {
        DecodedAudio out;
        EXPECT_TRUE(kit::DecodeWav(ReadBytes(entry.path()), out)) << entry.path() << ": " << out.error;
        EXPECT_LE(out.channels, 2);
        ++count;
    }
    EXPECT_GT(count, 10);
}

}  // namespace
