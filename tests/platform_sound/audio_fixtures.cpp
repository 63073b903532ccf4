/*
 * Builds complete audio files as byte vectors. The WAV builders turn samples into the body of a
 * data chunk and hand it to Riff, which writes the headers and patches the total size last. For
 * ADPCM, an encoder struct updates its state from the nibble it has just chosen, as a decoder
 * would, and that state is copied out as the expected output. Vorbis and MP3 data goes through the
 * encoder library piece by piece and ends with a flush. Samples are interleaved, and lengths are
 * counted in frames of one sample per channel.
 */
#include "audio_fixtures.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fixtures {
namespace {

// Low byte first, as RIFF needs: 0x1234 becomes 34 12. Bits above the sixteenth are dropped, so
// callers cast negative values through int16_t to keep their two's complement form.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

// RIFF/WAVE with a fmt chunk (plus extra bytes), an optional fact chunk, and data.
Bytes Riff(uint16_t tag, int rate, int channels, int block_align, int bits, const Bytes& extra, int64_t fact,
           const Bytes& data) {
    Bytes fmt;
    Put16(fmt, tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    // For PCM a block is one frame, so the product is the exact byte rate: 22050 Hz in 16-bit
    // stereo gives 22050 * 4 = 88200.
    Put32(fmt, uint32_t(tag == 1 ? rate * block_align : rate * block_align / 2));
    Put16(fmt, block_align);
    Put16(fmt, bits);
    fmt.insert(fmt.end(), extra.begin(), extra.end());
    Bytes out;
    PutTag(out, "RIFF");
    // Holds the place of the RIFF size, which is known only once all the chunks are written.
    Put32(out, 0);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, uint32_t(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    if (fmt.size() & 1) out.push_back(0);
    // A negative value means no fact chunk. Otherwise it carries the true frame count, which tells
    // a decoder where the padding of the last ADPCM block begins.
    if (fact >= 0) {
        PutTag(out, "fact");
        Put32(out, 4);
        Put32(out, uint32_t(fact));
    }
    PutTag(out, "data");
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks start at even offsets. The pad byte counts towards the RIFF size below but not
    // towards the data size already written.
    if (data.size() & 1) out.push_back(0);
    uint32_t riff = uint32_t(out.size() - 8);
    // The size leaves out the 8 bytes of the RIFF tag and the size field itself. It is copied in
    // host byte order, which matches the format on a little-endian machine.
    std::memcpy(&out[4], &riff, 4);
    return out;
}

// Indexed by the whole nibble. Bit 3 is only the sign, so both halves are equal: magnitudes 0 to 3
// shrink the step slowly, 4 to 7 grow it fast.
constexpr std::array<int, 16> ImaIndexStep = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr std::array<int, 89> ImaStep = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307,
    337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899,
    15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// After each Encode, predictor is exactly the sample a decoder would output for that nibble.
// Coding against it, not against the true previous sample, keeps rounding errors from adding up.
struct ImaEncoder {
    int predictor = 0, index = 0;
    int Encode(int sample) {
        int step = ImaStep[index];
        int diff = sample - predictor;
        int nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // Bits 2, 1 and 0 stand for a whole, half and quarter step. With index 40 (step 337),
        // predictor 0 and sample 500: bit 2 leaves 163, which is below 168 but not below 84, so
        // the nibble is 5. The decoder's delta is 42 + 337 + 84 = 463, and the index moves to 44.
        if (diff >= step) { nibble |= 4; diff -= step; }
        if (diff >= step / 2) { nibble |= 2; diff -= step / 2; }
        if (diff >= step / 4) { nibble |= 1; }
        // Reconstruct exactly as a decoder does.
        int delta = step >> 3;
        if (nibble & 4) delta += step;
        if (nibble & 2) delta += step >> 1;
        if (nibble & 1) delta += step >> 2;
        predictor = std::clamp(predictor + ((nibble & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + ImaIndexStep[nibble], 0, 88);
        return nibble;
    }
};

// Factors in 256ths, indexed by the nibble's low four bits, so entry 8 belongs to -8. Small
// nibbles shrink delta to about 0.9 of its size; -8 triples it.
constexpr std::array<int, 16> MsAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                              768, 614, 512, 409, 307, 230, 230, 230};
// Weights of the last two samples in 256ths. {512, -256} gives 2 * s1 - s2, a straight line
// continued.
constexpr std::array<std::array<int, 2>, 7> MsCoefs = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};

// s1 is the latest reconstructed sample and s2 the one before it. The caller must load both, the
// coefficients and delta from the values it writes in the block header.
struct MsEncoder {
    int c1 = 0, c2 = 0, delta = 16, s1 = 0, s2 = 0;
    int Encode(int sample) {
        int predicted = (s1 * c1 + s2 * c2) >> 8;
        // With a prediction of 0, delta 16 and sample 100, 6.25 rounds to 6, the value becomes 96
        // and delta grows to 512 * 16 / 256 = 32.
        int nibble = int(std::lround(double(sample - predicted) / delta));
        nibble = std::clamp(nibble, -8, 7);
        int value = std::clamp(predicted + nibble * delta, -32768, 32767);
        s2 = s1;
        s1 = value;
        // The floor of 16 keeps delta from shrinking to zero, which would stop adaptation for good
        // and break the division above.
        delta = std::max((MsAdaptation[nibble & 15] * delta) >> 8, 16);
        return nibble & 15;
    }
};

}  // namespace

std::vector<int16_t> Sine(int rate, int channels, size_t frames, double hz, double amplitude) {
    std::vector<int16_t> out(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // At the default 440 Hz and amplitude 12000, the second channel is 660 Hz at 6000. Any
            // further channels repeat the second.
            double freq = c == 0 ? hz : hz * 1.5;
            double amp = c == 0 ? amplitude : amplitude / 2;
            out[f * channels + c] = int16_t(std::lround(amp * std::sin(2 * M_PI * freq * double(f) / rate)));
        }
    return out;
}

Bytes WavPcm16(int rate, int channels, const std::vector<int16_t>& samples) {
    Bytes data;
    for (int16_t s : samples) Put16(data, uint16_t(s));
    return Riff(1, rate, channels, 2 * channels, 16, {}, -1, data);
}

Bytes WavPcm8(int rate, int channels, const std::vector<uint8_t>& samples) {
    return Riff(1, rate, channels, channels, 8, {}, -1, Bytes(samples.begin(), samples.end()));
}

Bytes WavOf(uint16_t tag, int bits, int rate, int channels, const Bytes& data) {
    return Riff(tag, rate, channels, channels * bits / 8, bits, {}, -1, data);
}

Bytes WavImaAdpcm(int rate, int channels, int block_align, const std::vector<int16_t>& samples,
                  std::vector<int16_t>& decoded) {
    const size_t frames = samples.size() / channels;
    // Each channel has a 4-byte header holding one sample; every other byte holds two. Mono blocks
    // of 256 bytes give 252 * 2 + 1 = 505 frames. The count less one must be a multiple of 8,
    // because the nibbles are written in whole groups of eight per channel.
    const size_t per_block = size_t(block_align - 4 * channels) * 2 / channels + 1;
    // Start with a middling step, as an encoder that looks ahead would; the
    // headers then carry a step index other than 0.
    std::array<ImaEncoder, 2> enc{ImaEncoder{0, 40}, ImaEncoder{0, 40}};
    Bytes data;
    decoded.clear();
    // Frames past the end read as silence, so the last block is always full size.
    auto at = [&](size_t f, int c) { return f < frames ? int(samples[f * channels + c]) : 0; };
    for (size_t start = 0; start < frames; start += per_block) {
        for (int c = 0; c < channels; ++c) {
            // Each block restarts from the true sample, stored uncompressed in its header, while
            // the step index carries on from the previous block.
            enc[c].predictor = at(start, c);
            Put16(data, uint16_t(int16_t(enc[c].predictor)));
            data.push_back(uint8_t(enc[c].index));
            data.push_back(0);
        }
        std::vector<std::vector<int16_t>> recon(channels);
        for (int c = 0; c < channels; ++c) recon[c].push_back(int16_t(enc[c].predictor));
        // Channels alternate every 4 bytes, that is every 8 samples, not every sample. The
        // reconstruction is therefore gathered per channel and interleaved afterwards.
        for (size_t group = 0; group < (per_block - 1) / 8; ++group)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 4; ++i) {
                    size_t f = start + 1 + group * 8 + 2 * i;
                    // The earlier sample must be encoded first, since each call moves the state
                    // the next one starts from. It goes into the low nibble.
                    int lo = enc[c].Encode(at(f, c));
                    recon[c].push_back(int16_t(enc[c].predictor));
                    int hi = enc[c].Encode(at(f + 1, c));
                    recon[c].push_back(int16_t(enc[c].predictor));
                    data.push_back(uint8_t(lo | hi << 4));
                }
        for (size_t i = 0; i < per_block; ++i)
            for (int c = 0; c < channels; ++c) decoded.push_back(recon[c][i]);
    }
    // Drops the silence that filled the last block, so the length agrees with the fact chunk.
    decoded.resize(frames * channels);
    Bytes extra;
    Put16(extra, 2);
    Put16(extra, uint16_t(per_block));
    return Riff(0x11, rate, channels, block_align, 4, extra, int64_t(frames), data);
}

Bytes WavMsAdpcm(int rate, int channels, int block_align, const std::vector<int16_t>& samples,
                 std::vector<int16_t>& decoded) {
    const size_t frames = samples.size() / channels;
    // The header takes 7 bytes per channel and holds two samples. A mono block of 64 bytes gives
    // 57 * 2 + 2 = 116 frames.
    const size_t per_block = size_t(block_align - 7 * channels) * 2 / channels + 2;
    Bytes data;
    decoded.clear();
    auto at = [&](size_t f, int c) { return f < frames ? int(samples[f * channels + c]) : 0; };
    size_t block_number = 0;
    for (size_t start = 0; start < frames; start += per_block, ++block_number) {
        // New encoders for each block: the header carries the whole state, so nothing passes from
        // one block to the next.
        std::array<MsEncoder, 2> enc;
        std::array<int, 2> predictor{};
        for (int c = 0; c < channels; ++c) {
            // Every block uses another coefficient pair, so each is exercised.
            predictor[c] = int((block_number + c) % MsCoefs.size());
            enc[c].c1 = MsCoefs[predictor[c]][0];
            enc[c].c2 = MsCoefs[predictor[c]][1];
            enc[c].delta = 16 + 8 * c;
            // s2 is the earlier of the two header samples, so it takes the block's first frame.
            enc[c].s2 = at(start, c);
            enc[c].s1 = at(start + 1, c);
        }
        // The header is grouped by field, not by channel. It stores the later sample s1 before s2,
        // but playback order is s2 first, hence the reversed order in decoded.
        for (int c = 0; c < channels; ++c) data.push_back(uint8_t(predictor[c]));
        for (int c = 0; c < channels; ++c) Put16(data, uint16_t(int16_t(enc[c].delta)));
        for (int c = 0; c < channels; ++c) Put16(data, uint16_t(int16_t(enc[c].s1)));
        for (int c = 0; c < channels; ++c) Put16(data, uint16_t(int16_t(enc[c].s2)));
        for (int c = 0; c < channels; ++c) decoded.push_back(int16_t(enc[c].s2));
        for (int c = 0; c < channels; ++c) decoded.push_back(int16_t(enc[c].s1));
        // Nibbles high first; in stereo the high one is the left channel.
        std::vector<int> nibbles;
        for (size_t f = start + 2; f < start + per_block; ++f)
            for (int c = 0; c < channels; ++c) {
                nibbles.push_back(enc[c].Encode(at(f, c)));
                decoded.push_back(int16_t(enc[c].s1));
            }
        for (size_t i = 0; i + 1 < nibbles.size() + 1; i += 2)
            data.push_back(uint8_t(nibbles[i] << 4 | (i + 1 < nibbles.size() ? nibbles[i + 1] : 0)));
    }
    decoded.resize(frames * channels);
    Bytes extra;
    // The size of what follows this field: two 16-bit values and seven 4-byte coefficient pairs,
    // 32 bytes.
    Put16(extra, uint16_t(4 + 4 * MsCoefs.size()));
    Put16(extra, uint16_t(per_block));
    Put16(extra, uint16_t(MsCoefs.size()));
    for (auto& pair : MsCoefs) {
        Put16(extra, uint16_t(int16_t(pair[0])));
        Put16(extra, uint16_t(int16_t(pair[1])));
    }
    return Riff(2, rate, channels, block_align, 4, extra, int64_t(frames), data);
}

Bytes OggVorbis(int rate, int channels, const std::vector<int16_t>& samples, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) throw std::runtime_error("vorbisenc");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    Bytes out;
    auto put_page = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comment, code;
    // A Vorbis stream opens with these three packets. Flushing the pages right after them makes
    // the audio start on a page of its own.
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) put_page(page);

    const size_t frames = samples.size() / channels;
    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 44100 frames go in as ten chunks of 4096 and one of 3140. The next chunk is 0, and
        // writing 0 frames tells the encoder the input is over; it then marks its last packet,
        // whose page ends the loop.
        size_t chunk = std::min<size_t>(4096, frames - pos);
        if (chunk == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(chunk));
            // The encoder wants one float array per channel, scaled to -1 to 1.
            for (size_t i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(pos + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, int(chunk));
            pos += chunk;
        }
        // Each stage may hold data back or release several pieces at once, so every inner loop
        // drains its stage before more input is fed.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    put_page(page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // vi goes last because the encoder state and block refer to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

Bytes Mp3(int rate, int channels, const std::vector<int16_t>& samples) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_set_bWriteVbrTag(lame, 1);   // the tag tells a decoder the exact length
    if (lame_init_params(lame) < 0) throw std::runtime_error("lame");
    const size_t frames = samples.size() / channels;
    // LAME's worst case for one encode call is 1.25 bytes per sample plus 7200; the remainder
    // leaves room for the flush, which is appended to the same buffer.
    Bytes out(frames * 5 / 4 + 7200 + 16384);
    // The interleaved call takes only two-channel input, so mono goes through the planar one with
    // the same pointer for both sides.
    int written = channels == 2
                      ? lame_encode_buffer_interleaved(lame, const_cast<short*>(samples.data()), int(frames),
                                                       out.data(), int(out.size()))
                      : lame_encode_buffer(lame, samples.data(), samples.data(), int(frames), out.data(),
                                           int(out.size()));
    if (written < 0) throw std::runtime_error("lame encode");
    int flushed = lame_encode_flush(lame, out.data() + written, int(out.size()) - written);
    out.resize(size_t(written + std::max(flushed, 0)));
    // The tag frame is written last, over the first frame's place.
    std::vector<unsigned char> tag(4096);
    // Must come after the flush, when the totals are final, and before lame_close. A size of 0
    // means there is no tag.
    size_t tag_size = lame_get_lametag_frame(lame, tag.data(), tag.size());
    if (tag_size > 0 && tag_size <= out.size()) std::memcpy(out.data(), tag.data(), tag_size);
    lame_close(lame);
    return out;
}

std::string TempDir() {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a string
    // literal. The directory is left for the caller to remove.
    char pattern[] = "/tmp/tessel_sound_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) throw std::runtime_error("mkdtemp");
    return dir;
}

// The directory must already exist; a file of the same name is replaced.
std::string WriteFile(const std::string& dir, const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

}  // namespace fixtures

// libvorbisenc keeps one allocation of its own when it sets up a 5.1
// encoder, however the caller frees what it was given; the sanitizer build's
// leak check is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }
