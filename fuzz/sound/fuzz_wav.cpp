// libFuzzer target: the WAV decoder on arbitrary bytes. Whatever it accepts
// must be whole frames of one or two channels (more are mixed down); whatever
// it refuses must say why, for the kit's error log.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/decode_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kit::DecodedAudio out;
    if (kit::DecodeWav(std::span<const uint8_t>(data, size), out)) {
        if (out.channels < 1 || out.channels > 2 || out.rate < 1 || out.samples.empty() ||
            out.samples.size() % size_t(out.channels) != 0)
            std::abort();
    } else if (out.error.empty() || !out.samples.empty()) {
        std::abort();
    }
    return 0;
}
