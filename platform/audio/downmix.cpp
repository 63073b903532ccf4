// Three to eight channels mixed down to stereo by speaker position: each
// left-side speaker goes to the left, each right-side one to the right, the
// centre ones to both at -3 dB, the surrounds at -3 dB and the low-frequency
// channel not at all (it carries nothing a stereo pair could place). The mix
// is then scaled so that a full-scale signal in every channel cannot clip.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "platform/audio/decode_audio.h"
#include "platform/audio/wav_format.h"

namespace kit {
namespace {

constexpr float Half = 0.5f;
constexpr float Minus3dB = 0.70710678f;

struct Gains {
    float left, right;
};

// Indexed by the speaker bit (front left, front right, front centre, LFE,
// back left, back right, front left/right of centre, back centre, side left,
// side right, top centre, top front left/centre/right, top back
// left/centre/right).
constexpr std::array<Gains, 18> SpeakerGains = {{
    {1, 0}, {0, 1}, {Minus3dB, Minus3dB}, {0, 0},
    {Minus3dB, 0}, {0, Minus3dB}, {1, 0}, {0, 1},
    {Half, Half}, {Minus3dB, 0}, {0, Minus3dB}, {Half, Half},
    {Minus3dB, 0}, {Half, Half}, {0, Minus3dB}, {Minus3dB, 0},
    {Half, Half}, {0, Minus3dB},
}};

// The usual layout for a channel count when the file names none.
constexpr std::array<uint32_t, wav::MaxChannels + 1> DefaultSpeakers = {
    0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F};

}  // namespace

void MixDownToStereo(DecodedAudio& audio) {
    const int ch = audio.channels;
    if (ch <= 2 || ch > wav::MaxChannels) return;
    // A mask naming fewer speakers than there are channels cannot be
    // trusted; one naming more is taken for its first ones, as Windows does.
    uint32_t speakers = audio.speakers & ((1u << SpeakerGains.size()) - 1);
    if (std::popcount(speakers) < ch) speakers = DefaultSpeakers[ch];
    std::array<Gains, wav::MaxChannels> gains{};
    float left_sum = 0, right_sum = 0;
    for (int c = 0; c < ch; ++c) {
        const int bit = std::countr_zero(speakers);
        speakers &= speakers - 1;
        gains[c] = SpeakerGains[bit];
        left_sum += gains[c].left;
        right_sum += gains[c].right;
    }
    const float scale = 1.0f / std::max({left_sum, right_sum, 1.0f});
    const size_t frames = audio.Frames();
    // In place: frame f's stereo pair lands at or before where frame f began.
    for (size_t f = 0; f < frames; ++f) {
        const int16_t* in = &audio.samples[f * ch];
        float left = 0, right = 0;
        for (int c = 0; c < ch; ++c) {
            left += gains[c].left * in[c];
            right += gains[c].right * in[c];
        }
        audio.samples[2 * f] = int16_t(std::clamp(std::lrint(left * scale), -32768L, 32767L));
        audio.samples[2 * f + 1] = int16_t(std::clamp(std::lrint(right * scale), -32768L, 32767L));
    }
    audio.samples.resize(frames * 2);
    audio.samples.shrink_to_fit();
    audio.channels = 2;
    audio.speakers = 0x3;
}

}  // namespace kit
