// The kit's replays: the recording in memory, its file, the playback's
// reading side and the folder's cap.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/plain_file_ops.h"
#include "platform/kit_replay.h"
#include "platform/replay/replay_format.h"
#include "tessel_version.h"

namespace {

// A take in progress and the last one finished are kept apart: starting a new take resets `replay`
// but not `finished`, so the earlier one can still be saved until the next KitReplayEndRecording
// replaces it.
struct Recording {
    bool running = false;
    kit::Replay replay;
    // Must stay equal to the sum of the runs' frames, because DecodeReplay refuses a file where
    // the two differ.
    uint32_t frames = 0;
    std::vector<uint8_t> finished;   // the last recording ended, encoded
};
Recording recording;

// The position is a run index plus the frames already taken from that run, so playback walks the
// compressed runs without expanding them.
struct Playback {
    bool loaded = false;
    kit::Replay replay;
    size_t run = 0;            // the run the next frame comes from
    uint32_t used_of_run = 0;  // frames of it already given
};
Playback playback;

// Reads a whole regular file of at most `limit` bytes.
bool ReadWholeFile(const char* path, size_t limit, std::vector<uint8_t>& bytes, std::string& why) {
    std::FILE* file = OpenRegularForReading(path);
    if (!file) {
        why = std::string("cannot read it: ") + (errno ? std::strerror(errno) : "not a regular file");
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before the append, so `bytes` never grows past `limit`, even if the file grows
        // while it is read; a file of exactly `limit` bytes passes.
        if (bytes.size() + got > limit) {
            std::fclose(file);
            why = "damaged: larger than any replay";
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // fread returns 0 both at the end and on an error, so the stream must be asked before it is
    // closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) why = "cannot read it";
    return !failed;
}

// The largest file a replay of ReplayMaxFrames frames can need: one run per
// frame (each at most 7 bytes) and its checks.
constexpr size_t kMaxReplayBytes = kit::ReplayHeaderSize + 64 + size_t{7} * kit::ReplayMaxFrames +
                                   size_t{4} * KitReplayCheckParts * (kit::ReplayMaxFrames / KitReplayCheckInterval);

// Makes only the last folder of the path: for "a/b/c" it creates "a/b" and fails if "a" is
// missing. A bare name, or a file directly under the root, needs no folder.
bool MakeFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return true;
    return false;
}

}  // namespace

// Each byte is xored in and then multiplied, as in FNV-1a. Passing the previous result as `hash`
// chains pieces, giving the same value as hashing them joined; a size of 0 returns `hash`
// unchanged.
uint32_t KitReplayHash(uint32_t hash, const void* bytes, int size) {
    const auto* byte = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < size; ++i) hash = (hash ^ byte[i]) * 16777619u;
    return hash;
}

// `start` is copied and must not be null. A take still running is dropped without being encoded.
void KitReplayBeginRecording(const KitReplayStart* start) {
    recording.replay = kit::Replay{};
    recording.replay.start = *start;
    recording.replay.runs.reserve(1024);
    recording.replay.checks.reserve(256);
    recording.frames = 0;
    recording.running = true;
}

// Replaces the layout copied at the start, so it has an effect only between the beginning and the
// end of a recording.
void KitReplaySetLayout(const int layout[KitReplayCells]) {
    if (recording.running) std::copy(layout, layout + KitReplayCells, recording.replay.start.layout);
}

// Call once per frame, since each call counts as one. Keys 1, 1, 1, 0 become the runs {3, 1} and
// {1, 0}.
void KitReplayRecordKeys(uint16_t keys) {
    if (!recording.running) return;
    std::vector<kit::KeyRun>& runs = recording.replay.runs;
    if (!runs.empty() && runs.back().keys == keys) {
        ++runs.back().frames;
    } else {
        runs.push_back({1, keys});
    }
    ++recording.frames;
}

// Nothing here counts frames: the caller must add one check per KitReplayCheckInterval frames, or
// the decoder refuses the number of checks.
void KitReplayRecordCheck(const uint32_t parts[KitReplayCheckParts]) {
    if (!recording.running) return;
    kit::ReplayCheck check;
    std::copy(parts, parts + KitReplayCheckParts, check.parts.begin());
    recording.replay.checks.push_back(check);
}

int KitReplayRecording() { return recording.running ? 1 : 0; }

int KitReplayEndRecording(const KitReplayEnd* end) {
    if (!recording.running) return -1;
    recording.running = false;
    recording.replay.end = *end;
    // The count kept here overrides whatever frame count the caller passed in.
    recording.replay.end.frames = recording.frames;
    recording.finished = kit::EncodeReplay(recording.replay);
    return 0;
}

// Writes the last finished take, never the one still running, and may be called again for another
// path.
int KitReplaySaveLast(const char* path) {
    if (!path || recording.finished.empty()) return -1;
    const std::string target = path;
    if (!MakeFolderOf(target)) return -1;
    // No writing in place: a replay cut short is worth less than the old one.
    return ReplaceRegularFile(path, recording.finished.data(), recording.finished.size(), ReplaceFallback::KeepOld)
               ? 0
               : -1;
}

// Decodes the whole file to reach its end record, and writes `*end` only when every check has
// passed.
int KitReplayReadEnd(const char* path, KitReplayEnd* end) {
    std::vector<uint8_t> bytes;
    std::string why;
    kit::Replay replay;
    if (!path || !ReadWholeFile(path, kMaxReplayBytes, bytes, why) ||
        kit::DecodeReplay(bytes, TESSEL_VERSION, replay, why) != kit::ReplayVerdict::Good)
        return -1;
    *end = replay.end;
    return 0;
}

// Deletes the oldest files until both limits hold. With sizes 5, 4 and 3, oldest first, and
// `max_bytes` 8, the total of 12 drops to 7 after one deletion and the loop stops. Kept files
// count towards both limits, so the folder can stay above them.
void KitReplayTrimFolder(const char* folder, int max_files, int64_t max_bytes, const char* const* keep,
                         int keep_count) {
    struct Entry {
        std::string path;
        int64_t bytes;
        timespec modified;
        bool kept;
    };
    DIR* dir = opendir(folder);
    if (!dir) return;
    std::vector<Entry> entries;
    int64_t total = 0;
    while (dirent* found = readdir(dir)) {
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = std::string(folder) + "/" + name;
        struct stat info;
        // lstat does not follow links, so a symbolic link is neither counted nor deleted.
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        bool kept = false;
        // rfind at position 0 is a prefix test: a `keep` entry "ab" also protects "abc".
        for (int i = 0; i < keep_count; ++i) kept = kept || name.rfind(keep[i], 0) == 0;
        entries.push_back({path, static_cast<int64_t>(info.st_size), info.st_mtim, kept});
        total += info.st_size;
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.path < b.path;
    });
    int64_t files = static_cast<int64_t>(entries.size());
    for (const Entry& entry : entries) {
        if (files <= max_files && total <= max_bytes) break;
        // A file that cannot be deleted stays in the counts, so the next oldest goes instead.
        if (entry.kept || unlink(entry.path.c_str()) != 0) continue;
        --files;
        total -= entry.bytes;
    }
}

// The previous playback is gone even when the load fails. Decoding goes straight into
// `playback.replay`, so a failure resets it again to drop half-read fields.
int KitReplayLoad(const char* path, char* why, int why_size) {
    playback = Playback{};
    std::vector<uint8_t> bytes;
    std::string reason;
    bool good = path && ReadWholeFile(path, kMaxReplayBytes, bytes, reason) &&
                kit::DecodeReplay(bytes, TESSEL_VERSION, playback.replay, reason) == kit::ReplayVerdict::Good;
    if (!good) {
        playback = Playback{};
        if (why && why_size > 0) std::snprintf(why, static_cast<size_t>(why_size), "%s", reason.c_str());
        return -1;
    }
    playback.loaded = true;
    return 0;
}

int KitReplayLoaded() { return playback.loaded ? 1 : 0; }

// Points into the shared playback, whose contents change with the next load.
const KitReplayStart* KitReplayStartOf() { return playback.loaded ? &playback.replay.start : nullptr; }

const KitReplayEnd* KitReplayEndOf() { return playback.loaded ? &playback.replay.end : nullptr; }

// Runs {2, 5} and {1, 0} give 5, 5, 0, and after the last run the answer stays 0, the same as for
// no keys.
uint16_t KitReplayNextKeys() {
    const std::vector<kit::KeyRun>& runs = playback.replay.runs;
    if (!playback.loaded || playback.run >= runs.size()) return 0;
    const kit::KeyRun& run = runs[playback.run];
    if (++playback.used_of_run >= run.frames) {
        ++playback.run;
        playback.used_of_run = 0;
    }
    return run.keys;
}

int KitReplayCheckCount() { return playback.loaded ? static_cast<int>(playback.replay.checks.size()) : 0; }

// On -1 `parts` is left untouched.
int KitReplayCheckAt(int index, uint32_t parts[KitReplayCheckParts]) {
    if (!playback.loaded || index < 0 || static_cast<size_t>(index) >= playback.replay.checks.size()) return -1;
    std::copy(playback.replay.checks[index].parts.begin(), playback.replay.checks[index].parts.end(), parts);
    return 0;
}
