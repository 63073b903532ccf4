// The kit's software mixer: sound handles of decoded stereo clips with a few
// voices each, and streams fed while playing (the movie's sound). The output
// is 16-bit stereo at one fixed rate; the device layer (or the headless
// capture) pulls it. All members lock, so the audio thread may mix while the
// game thread plays and stops sounds.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace kit {

constexpr int MixerRate = 44100;

// Gain in 1/65536 steps for a kit volume 0..255: 0 is silent; otherwise the
// attenuation is 1000 * log10(v / 255) hundredths of a decibel, truncated
// toward zero and never below -10000.
int VolumeAttenuation(int volume);   // hundredths of a decibel, 0 .. -10000
int32_t VolumeToGain(int volume);
// Gain in 1/65536 steps for a player's volume of 0..100 percent of the amplitude.
int32_t PercentToGain(int percent);

// What a sound counts as for the player's volumes: the game's music (and the
// movie's sound) or its effects.
enum class SoundKind { Effects, Music };

class AudioMixer {
public:
    // A clip is interleaved stereo at MixerRate. Returns the new handle.
    int AddSound(std::vector<int16_t> stereo_clip, int voices, SoundKind kind = SoundKind::Effects);
    bool Valid(int handle) const;
    bool Play(int handle, bool loop);   // false for an invalid handle
    bool Stop(int handle);
    int Playing(int handle) const;      // 1, 0, or -1 for an invalid handle
    bool SetVolume(int handle, int volume);
    bool Release(int handle);

    // The player's volumes, 0 to 100 percent of the amplitude, and mute. At
    // 100 percent a kind plays exactly as the game asks.
    void SetPlayerVolumes(int music_percent, int effects_percent, bool mute);

    // A stream plays what is pushed into it, in order, once; it counts as music.
    int OpenStream();
    void PushStream(int stream, std::span<const int16_t> stereo);
    size_t StreamQueuedFrames(int stream) const;
    void CloseStream(int stream);

    // Mixes `frames` stereo frames into out (2 * frames samples), replacing
    // its contents, and advances every voice.
    void Mix(int16_t* out, size_t frames);
    // Releases every sound and stream.
    void Clear();

private:
    struct Voice {
        size_t pos = 0;
        bool playing = false;
        bool loop = false;
    };
    struct Sound {
        std::shared_ptr<const std::vector<int16_t>> clip;
        std::vector<Voice> voices;
        size_t next_voice = 0;
        int32_t gain = 65536;
        SoundKind kind = SoundKind::Effects;
    };
    struct Stream {
        std::deque<int16_t> queue;
    };
    mutable std::mutex mutex_;
    std::map<int, Sound> sounds_;
    std::map<int, Stream> streams_;
    int next_handle_ = 0;
    int next_stream_ = 0;
    // The player's volume of each kind in 1/65536 steps, indexed by SoundKind.
    int32_t player_gain_[2] = {65536, 65536};
    std::vector<int32_t> accum_;
};

// The one mixer of the kit.
AudioMixer& Mixer();

}  // namespace kit
