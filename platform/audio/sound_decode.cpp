// Choosing a decoder by signature, and conversion to the mixer's format.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/audio/decode_audio.h"

namespace kit {

// Picks a decoder from the first four bytes and turns its result into interleaved stereo at a
// requested rate. Data without a RIFF or OggS mark goes to the MP3 decoder, which makes it the
// fallback. The rate check must come before resampling, because the output length grows as the
// source rate falls.
bool DecodeAudioFile(std::span<const uint8_t> file, DecodedAudio& out) {
    bool ok;
    if (file.size() >= 4 && std::memcmp(file.data(), "RIFF", 4) == 0) {
        ok = DecodeWav(file, out);
    } else if (file.size() >= 4 && std::memcmp(file.data(), "OggS", 4) == 0) {
        ok = DecodeVorbis(file, out);
        // A reason the decoder gave itself, such as an unsupported channel count, is kept.
        if (!ok && out.error.empty()) out.error = "not a playable Ogg Vorbis stream";
    } else {
        ok = DecodeMp3(file, out);
        if (!ok) out.error = "neither WAV, Ogg Vorbis nor a playable MP3 stream";
    }
    // A damaged header can claim any rate; one far outside what sound cards
    // play would make the conversion to the mixer's rate explode in size.
    if (ok && (out.rate < MinSoundRate || out.rate > MaxSoundRate)) {
        // Copied first, since clearing `out` wipes the rate the message needs.
        const int rate = out.rate;
        out = {};
        out.error = "a rate of " + std::to_string(rate) + " Hz (" + std::to_string(MinSoundRate) + " to " +
                    std::to_string(MaxSoundRate) + " are played)";
        return false;
    }
    return ok;
}

std::vector<int16_t> ToStereoAtRate(DecodedAudio in, int rate) {
    const size_t frames = in.Frames();
    const int ch = in.channels;
    // Clamping the channel makes mono feed both sides.
    auto at = [&](size_t frame, int channel) { return int32_t(in.samples[frame * ch + std::min(channel, ch - 1)]); };
    std::vector<int16_t> out;
    if (frames == 0 || rate <= 0 || in.rate <= 0) return out;
    if (in.rate == rate) {
        if (ch == 2) {
            in.samples.resize(frames * 2);
            return std::move(in.samples);
        }
        out.resize(frames * 2);
        for (size_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = in.samples[f];
        return out;
    }
    // Linear interpolation in 32.32 fixed point.
    const uint64_t step = (uint64_t(in.rate) << 32) / uint64_t(rate);
    // Rounded up, so a partial last frame is kept: 3 frames from 44100 to 48000 Hz give 4.
    const size_t out_frames = size_t((uint64_t(frames) * uint64_t(rate) + uint64_t(in.rate) - 1) / uint64_t(in.rate));
    out.resize(out_frames * 2);
    uint64_t pos = 0;
    for (size_t f = 0; f < out_frames; ++f, pos += step) {
        size_t i = size_t(pos >> 32);
        // The top 16 fraction bits: from 22050 to 44100 Hz, frame 1 has 0x8000, halfway, so 100
        // and 200 give 150.
        int64_t frac = int64_t((pos >> 16) & 0xFFFF);
        // Past the last frame there is no neighbour, so its value is held.
        size_t j = std::min(i + 1, frames - 1);
        i = std::min(i, frames - 1);
        for (int c = 0; c < 2; ++c) {
            int64_t a = at(i, c), b = at(j, c);
            out[2 * f + c] = int16_t(a + (((b - a) * frac) >> 16));
        }
    }
    return out;
}

}  // namespace kit
