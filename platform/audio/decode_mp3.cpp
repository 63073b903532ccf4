// MP3 decoding with libmpg123, fed from the file image in memory.
#include <mpg123.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/audio/decode_audio.h"

namespace kit {

bool DecodeMp3(std::span<const uint8_t> file, DecodedAudio& out) {
    out = {};
    static std::once_flag init_once;
    std::call_once(init_once, [] { mpg123_init(); });
    int err = 0;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> mh(mpg123_new(nullptr, &err), &mpg123_delete);
    if (!mh) return false;
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Signed 16-bit output at the stream's own rate and channel count.
    mpg123_format_none(mh.get());
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh.get()) != MPG123_OK) return false;
    if (!file.empty() && mpg123_feed(mh.get(), file.data(), file.size()) != MPG123_OK) return false;

    std::vector<unsigned char> chunk(65536);
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(mh.get(), chunk.data(), chunk.size(), &done);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh.get(), &rate, &channels, &encoding);
            // A stream that changes its format midway is cut at the change.
            if (out.channels != 0 && (out.channels != channels || out.rate != rate)) break;
            out.rate = int(rate);
            out.channels = channels;
        }
        if (done > 0 && out.channels > 0) {
            size_t count = done / 2;
            size_t old = out.samples.size();
            out.samples.resize(old + count);
            std::memcpy(&out.samples[old], chunk.data(), count * 2);
        }
        if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
        break;   // MPG123_NEED_MORE: all input consumed; MPG123_DONE; or an error
    }
    out.samples.resize(out.Frames() * out.channels);
    if (out.channels < 1 || out.channels > 2 || out.rate < 1 || out.samples.empty()) {
        out = {};
        return false;
    }
    return true;
}

}  // namespace kit
