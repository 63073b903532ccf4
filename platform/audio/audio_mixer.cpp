// Mixing of sound voices and streams into 16-bit stereo.
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace kit {

// Holds sounds and streams in maps keyed by handle and mixes them on demand into clamped 16-bit
// stereo. Play, Stop and the volume setters only change state under the mutex; Mix takes the same
// mutex, reads that state and advances voices and stream queues. Gains are fixed-point with 65536
// as full level, and volumes reach them through a decibel scale or as a plain percentage.
int VolumeAttenuation(int volume) {
    if (volume <= 0) return -10000;
    if (volume >= 255) return 0;
    // Volume 128 gives -299, or -2.99 dB, which VolumeToGain turns into about 0.709 of full
    // amplitude.
    int hundredths = int(1000.0 * std::log10(volume / 255.0));   // truncates toward zero
    return std::max(hundredths, -10000);
}

int32_t VolumeToGain(int volume) {
    // Zero needs its own case: -100 dB would still round to a gain of 1 instead of silence.
    if (volume <= 0) return 0;
    double db = VolumeAttenuation(volume) / 100.0;
    return int32_t(std::lround(65536.0 * std::pow(10.0, db / 20.0)));
}

int32_t PercentToGain(int percent) { return int32_t(std::clamp(percent, 0, 100) * 65536 / 100); }

AudioMixer& Mixer() {
    // Never destroyed: an audio thread still running at exit must not find
    // the mixer gone.
    static AudioMixer* mixer = new AudioMixer;
    return *mixer;
}

int AudioMixer::AddSound(std::vector<int16_t> stereo_clip, int voices, SoundKind kind) {
    std::lock_guard lock(mutex_);
    Sound sound;
    sound.kind = kind;
    sound.clip = std::make_shared<const std::vector<int16_t>>(std::move(stereo_clip));
    // At least one voice must exist, because Play indexes the list and takes a remainder by its
    // size.
    sound.voices.resize(std::clamp(voices, 1, 16));
    // Numbers only count up, even across Clear, so a released handle does not come to name a later
    // sound.
    int handle = next_handle_++;
    sounds_.emplace(handle, std::move(sound));
    return handle;
}

bool AudioMixer::Valid(int handle) const {
    std::lock_guard lock(mutex_);
    return sounds_.count(handle) != 0;
}

bool AudioMixer::Play(int handle, bool loop) {
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return false;
    Sound& sound = it->second;
    // Voices are taken in turn even if still busy: with three voices, a fourth Play restarts the
    // first.
    Voice& voice = sound.voices[sound.next_voice];
    sound.next_voice = (sound.next_voice + 1) % sound.voices.size();
    // An empty clip is never marked as playing; looped, it would keep Mix in its inner loop for
    // ever, since each run would be 0 frames.
    voice = {0, !sound.clip->empty(), loop};
    return true;
}

bool AudioMixer::Stop(int handle) {
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return false;
    for (Voice& voice : it->second.voices) voice.playing = false;
    return true;
}

int AudioMixer::Playing(int handle) const {
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return -1;
    for (const Voice& voice : it->second.voices)
        if (voice.playing) return 1;
    return 0;
}

bool AudioMixer::SetVolume(int handle, int volume) {
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return false;
    it->second.gain = VolumeToGain(volume);
    return true;
}

bool AudioMixer::Release(int handle) {
    // Must stay declared above the lock: locals are destroyed in reverse order, so the mutex is
    // released before this reference goes.
    std::shared_ptr<const std::vector<int16_t>> clip;   // freed outside the lock
    std::lock_guard lock(mutex_);
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return false;
    clip = std::move(it->second.clip);
    sounds_.erase(it);
    return true;
}

void AudioMixer::SetPlayerVolumes(int music_percent, int effects_percent, bool mute) {
    std::lock_guard lock(mutex_);
    player_gain_[int(SoundKind::Music)] = mute ? 0 : PercentToGain(music_percent);
    player_gain_[int(SoundKind::Effects)] = mute ? 0 : PercentToGain(effects_percent);
}

int AudioMixer::OpenStream() {
    std::lock_guard lock(mutex_);
    int id = next_stream_++;
    // The bare index expression creates the empty stream under its new id.
    streams_[id];
    return id;
}

void AudioMixer::PushStream(int stream, std::span<const int16_t> stereo) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(stream);
    // Samples for an unknown or closed stream are dropped silently.
    if (it != streams_.end()) it->second.queue.insert(it->second.queue.end(), stereo.begin(), stereo.end());
}

size_t AudioMixer::StreamQueuedFrames(int stream) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(stream);
    return it == streams_.end() ? 0 : it->second.queue.size() / 2;
}

void AudioMixer::CloseStream(int stream) {
    std::lock_guard lock(mutex_);
    streams_.erase(stream);
}

void AudioMixer::Clear() {
    std::lock_guard lock(mutex_);
    sounds_.clear();
    streams_.clear();
}

void AudioMixer::Mix(int16_t* out, size_t frames) {
    std::lock_guard lock(mutex_);
    const size_t count = frames * 2;
    // Sums are kept in 32 bits and clamped only at the end, so a loud voice and an opposing one
    // can cancel before anything is cut off.
    accum_.assign(count, 0);
    for (auto& [handle, sound] : sounds_) {
        const std::vector<int16_t>& clip = *sound.clip;
        const size_t clip_frames = clip.size() / 2;
        // Below 100 percent the player's volume scales the game's own gain;
        // at 100 percent the game's gain stands alone, so the mix is as before.
        const int32_t player_gain = player_gain_[int(sound.kind)];
        const int64_t gain = player_gain == 65536 ? sound.gain : (int64_t(sound.gain) * player_gain) >> 16;
        for (Voice& voice : sound.voices) {
            size_t done = 0;
            while (voice.playing && done < frames) {
                // A looped clip may wrap several times in one call: 300 frames long, at position
                // 200 and asked for 512, it runs 100, 300 and 112 frames.
                size_t run = std::min(frames - done, clip_frames - voice.pos);
                const int16_t* src = &clip[voice.pos * 2];
                int32_t* dst = &accum_[done * 2];
                if (gain == 65536) {
                    for (size_t i = 0; i < run * 2; ++i) dst[i] += src[i];
                } else {
                    for (size_t i = 0; i < run * 2; ++i) dst[i] += int32_t((src[i] * gain) >> 16);
                }
                done += run;
                voice.pos += run;
                if (voice.pos >= clip_frames) {
                    voice.pos = 0;
                    voice.playing = voice.loop;
                }
            }
        }
    }
    const int64_t stream_gain = player_gain_[int(SoundKind::Music)];
    for (auto& [id, stream] : streams_) {
        // Counts samples, not frames. A queue that runs short adds nothing to the rest, which
        // stays silent unless sounds fill it.
        size_t run = std::min(count, stream.queue.size());
        if (stream_gain == 65536) {
            for (size_t i = 0; i < run; ++i) accum_[i] += stream.queue[i];
        } else {
            for (size_t i = 0; i < run; ++i) accum_[i] += int32_t((stream.queue[i] * stream_gain) >> 16);
        }
        // What was mixed is removed even at gain 0, so a muted stream keeps its pace.
        stream.queue.erase(stream.queue.begin(), stream.queue.begin() + run);
    }
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(std::clamp(accum_[i], -32768, 32767));
}

}  // namespace kit
