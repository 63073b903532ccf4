// Audio output: the SDL device pulling the mixer, or, under the headless
// drive, a capture written as a 16-bit stereo WAV file at the mixer's rate.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/kit_internal.h"
#include "platform/kit_language.h"
#include "platform/language/language.h"

namespace {

SDL_AudioDeviceID device = 0;
constexpr int DeviceBufferFrames = 1024;
bool dummy_driver = false;   // started by SDL_AudioInit, outside the subsystem count
FILE* capture = nullptr;
uint64_t captured_frames = 0;
std::vector<int16_t> headless_buffer;

void AudioCallback(void*, Uint8* stream, int len) {
    kit::Mixer().Mix(reinterpret_cast<int16_t*>(stream), size_t(len) / 4);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void WriteWavHeader(FILE* file, uint64_t frames) {
    uint64_t data_bytes64 = frames * 4;
    uint32_t data_bytes = data_bytes64 > 0xFFFFFFF0u - 36 ? 0xFFFFFFF0u - 36 : uint32_t(data_bytes64);
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                     16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0,
                     'd', 'a', 't', 'a', 0, 0, 0, 0};
    PutLe32(h + 4, 36 + data_bytes);
    PutLe32(h + 24, kit::MixerRate);
    PutLe32(h + 28, kit::MixerRate * 4);
    PutLe32(h + 40, data_bytes);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file);
}

// ALSA reports every device it fails to open on stderr, eight lines on a
// machine without a sound card, before SDL says anything. SDL loads the same
// library later, so its error handler, set here to say nothing, holds for
// SDL's calls too. The kit's own line below still says what happened.
[[maybe_unused]] void SayNothing(const char*, int, const char*, int, const char*, ...) {}

void QuietenSoundLibraries() {
#if defined(__linux__)   // ALSA is Linux's; a browser page has no libraries to load
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);   // kept open for the process
    if (!alsa) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set_handler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(SayNothing);
#endif
}

bool OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = kit::MixerRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DeviceBufferFrames;
    want.callback = AudioCallback;
    // SDL converts the mixer's rate to whatever rate the device runs at.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) return false;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

}  // namespace

namespace kit {

int StartAudio() {
    if (Headless()) {
        captured_frames = 0;
        if (const char* path = HeadlessAudioOut()) {
            capture = std::fopen(path, "wb");
            if (capture) WriteWavHeader(capture, 0);
        }
        return 0;
    }
    QuietenSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenDevice()) return 0;
    // Without a usable sound device the game still runs: the dummy driver
    // consumes the mix in real time, so sounds end when they should.
    std::fprintf(stderr, "%s\n", kit::FormatText(KitText("no sound device (%s); running silent"), SDL_GetError()).c_str());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_AudioInit("dummy") == 0) {
        dummy_driver = true;
        OpenDevice();
    }
    return 0;
}

void StopAudio() {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    if (dummy_driver) {
        SDL_AudioQuit();
        dummy_driver = false;
    } else if (SDL_WasInit(SDL_INIT_AUDIO)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (capture) {
        WriteWavHeader(capture, captured_frames);
        std::fclose(capture);
        capture = nullptr;
    }
    Mixer().Clear();
}

void PauseAudioOutput(bool paused) {
    if (device != 0) SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

int AudioOutputBufferFrames() { return device != 0 ? DeviceBufferFrames : 0; }

void MixHeadlessAudio(int samples) {
    if (samples <= 0) return;
    headless_buffer.resize(size_t(samples) * 2);
    Mixer().Mix(headless_buffer.data(), size_t(samples));
    if (capture) {
        std::fseek(capture, 0, SEEK_END);
        std::fwrite(headless_buffer.data(), sizeof(int16_t), headless_buffer.size(), capture);
        captured_frames += uint64_t(samples);
    }
}

}  // namespace kit
