// Sound effects and music by handle, and sounds played straight from a file.
#include "platform/kit_sound.h"

#include <strings.h>

#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/decode_audio.h"
#include "platform/kit_files.h"
#include "platform/kit_internal.h"
#include "platform/kit_system.h"

namespace {

// The one sound started by KitPlaySoundFile; -1 when none.
int file_sound = -1;

void LogOperation(const char* op, const char* subject) {
    if (FILE* log = kit::HeadlessSoundLog()) {
        std::fprintf(log, "%d %s %s\n", kit::HeadlessFrame(), op, subject);
        std::fflush(log);
    }
}

void LogOperation(const char* op, int handle) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", handle);
    LogOperation(op, text);
}

// One line in the kit's error log; the game itself goes on without the sound.
void LogFailedLoad(const char* path, const char* reason) {
    char line[1024];   // no allocation: this also reports running out of memory
    std::snprintf(line, sizeof line, "sound %s not loaded: %s", path, reason);
    KitErrorLog(line);
}

// The game keeps its music in the folder media\bgm and its effects beside
// it; the player's music volume is for what lies in a folder of that name.
kit::SoundKind KindOfPath(const char* path) {
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            if (p - component == 3 && strncasecmp(component, "bgm", 3) == 0 && *p) return kit::SoundKind::Music;
            if (*p == '\0') return kit::SoundKind::Effects;
            component = p + 1;
        }
    }
}

// Reads and decodes the whole file before taking the mixer's lock, so the
// audio thread never waits on a load.
int LoadSound(const char* path, int voices) {
    if (!path) return -1;
    try {
        std::vector<uint8_t> file;
        if (!KitReadWholeFile(path, file)) {
            LogFailedLoad(path, "the file cannot be read");
            return -1;
        }
        kit::DecodedAudio decoded;
        if (!kit::DecodeAudioFile(file, decoded)) {
            LogFailedLoad(path, decoded.error.c_str());
            return -1;
        }
        file = {};
        return kit::Mixer().AddSound(kit::ToStereoAtRate(std::move(decoded), kit::MixerRate), voices, KindOfPath(path));
    } catch (const std::bad_alloc&) {
        LogFailedLoad(path, "too large to hold decoded");
        return -1;   // a file too large to hold decoded is a failed load
    }
}

}  // namespace

int KitLoadSound(const char* path, int voices) {
    LogOperation("load", path ? path : "");
    return LoadSound(path, voices);
}

int KitPlaySound(int handle, int mode) {
    LogOperation(mode == KitPlayLoop ? "loop" : "play", handle);
    return kit::Mixer().Play(handle, mode == KitPlayLoop) ? 0 : -1;
}

int KitStopSound(int handle) {
    LogOperation("stop", handle);
    return kit::Mixer().Stop(handle) ? 0 : -1;
}

int KitSoundPlaying(int handle) { return kit::Mixer().Playing(handle); }

int KitSetSoundVolume(int volume, int handle) {
    if (FILE* log = kit::HeadlessSoundLog()) {
        std::fprintf(log, "%d volume %d %d\n", kit::HeadlessFrame(), handle, volume);
        std::fflush(log);
    }
    return kit::Mixer().SetVolume(handle, volume) ? 0 : -1;
}

int KitReleaseSound(int handle) {
    LogOperation("release", handle);
    if (handle == file_sound) file_sound = -1;
    return kit::Mixer().Release(handle) ? 0 : -1;
}

int KitPlaySoundFile(const char* path, int mode) {
    LogOperation("play_file", path ? path : "");
    // Whatever file played before stops, also when the new one fails to load.
    if (file_sound >= 0) kit::Mixer().Release(file_sound);
    file_sound = LoadSound(path, 1);
    if (file_sound < 0) return -1;
    kit::Mixer().Play(file_sound, mode == KitPlayLoop);
    return 0;
}
