// Ogg Vorbis decoding with libvorbisfile over the file image in memory; three
// to eight channels are mixed down to stereo by speaker position.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/audio/decode_audio.h"

namespace kit {
namespace {

struct MemoryReader {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

size_t ReadMemory(void* dest, size_t size, size_t count, void* source) {
    auto* reader = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    size_t items = std::min(count, (reader->data.size() - reader->pos) / size);
    std::memcpy(dest, reader->data.data() + reader->pos, items * size);
    reader->pos += items * size;
    return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(reader->pos)
                                                                   : ogg_int64_t(reader->data.size());
    ogg_int64_t target = base + offset;
    if (target < 0 || target > ogg_int64_t(reader->data.size())) return -1;
    reader->pos = size_t(target);
    return 0;
}

long TellMemory(void* source) { return long(static_cast<MemoryReader*>(source)->pos); }

// Vorbis orders three to eight channels its own way (the centre second, the
// low-frequency channel last); these are the WAV speaker bits of each count,
// and for each WAV position the Vorbis channel that holds it, so that the
// WAV mix-down places them.
struct VorbisLayout {
    uint32_t speakers;
    std::array<uint8_t, 8> source;
};
constexpr std::array<VorbisLayout, 9> VorbisLayouts = {{
    {}, {}, {},
    {0x7, {0, 2, 1}},                       // L C R
    {0x33, {0, 1, 2, 3}},                   // FL FR RL RR
    {0x37, {0, 2, 1, 3, 4}},                // FL C FR RL RR
    {0x3F, {0, 2, 1, 5, 3, 4}},             // FL C FR RL RR LFE
    {0x70F, {0, 2, 1, 6, 5, 3, 4}},         // FL C FR SL SR RC LFE
    {0x63F, {0, 2, 1, 7, 5, 6, 3, 4}},      // FL C FR SL SR RL RR LFE
}};

// Puts the channels of 3 to 8 into WAV order and mixes them down to stereo.
void MixDownVorbis(DecodedAudio& audio) {
    const VorbisLayout& layout = VorbisLayouts[size_t(audio.channels)];
    const size_t ch = size_t(audio.channels);
    std::array<int16_t, 8> frame;
    for (size_t f = 0; f < audio.Frames(); ++f) {
        int16_t* samples = &audio.samples[f * ch];
        std::copy_n(samples, ch, frame.begin());
        for (size_t c = 0; c < ch; ++c) samples[c] = frame[layout.source[c]];
    }
    audio.speakers = layout.speakers;
    MixDownToStereo(audio);
}

}  // namespace

bool DecodeVorbis(std::span<const uint8_t> file, DecodedAudio& out) {
    out = {};
    MemoryReader reader{file};
    ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->channels >= int(VorbisLayouts.size()) || info->rate < 1) {
        if (info) out.error = "Ogg Vorbis with " + std::to_string(info->channels) + " channels at " +
                              std::to_string(info->rate) + " Hz";
        ov_clear(&vf);
        return false;
    }
    out.rate = int(info->rate);
    out.channels = info->channels;
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0) out.samples.reserve(size_t(total) * out.channels);

    char chunk[16384];
    int first_section = -1;
    for (;;) {
        int section = 0;
        long got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section);
        if (got == OV_HOLE) continue;   // a gap in the stream: go on after it
        if (got <= 0) break;             // end of stream, or damage past repair
        if (first_section < 0) first_section = section;
        if (section != first_section) {
            // A chained stream may switch format; keep only what matches.
            vorbis_info* now = ov_info(&vf, section);
            if (!now || now->channels != out.channels || now->rate != out.rate) break;
        }
        size_t count = size_t(got) / 2;
        size_t old = out.samples.size();
        out.samples.resize(old + count);
        std::memcpy(&out.samples[old], chunk, count * 2);
    }
    ov_clear(&vf);
    out.samples.resize(out.Frames() * out.channels);
    if (out.samples.empty()) {
        out = {};
        return false;
    }
    if (out.channels > 2) MixDownVorbis(out);
    return true;
}

}  // namespace kit
