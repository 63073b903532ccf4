// Decoding of a movie file with FFmpeg, read through a file-operation table
// (a custom I/O context, no temporary file). The file is demuxed into one
// packet queue per stream, so pictures and sound are decoded each at their
// own pace: pictures as RGB565 with their times, sound as 16-bit stereo at
// the mixer's rate, as much as the player asks for.
//
// Both run on one movie clock whose time 0 is the sound's first sample (or
// the first picture, for a movie without sound or whose sound starts well
// after its pictures; the gap is then played as silence).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct FileOps;

namespace kit {

struct MovieFrame {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;   // RGB565, row after row
    double seconds = 0;             // on the movie clock; pictures before the sound may be negative
};

class MovieDecoder {
public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // The file on disk at `path` comes first, as a media framework handed the
    // path would open it; when that cannot be played the path is read through
    // the file-operation table in force, and so from the media archive.
    // False when neither opens with decodable video.
    bool Open(const char* path, int scale);
    int Width() const;    // as presented, after scaling
    int Height() const;
    double FrameSeconds() const;   // nominal duration of one frame
    bool HasSound() const;

    // Decodes the next picture; false at the end of the movie.
    bool NextFrame(MovieFrame& frame);

    // Appends up to `frames` stereo frames of sound to `out`, continuing where
    // the last call stopped, and returns how many it appended. Fewer than
    // asked only at the end of the sound, or while the file holds so many
    // pictures ahead of the next sound that reading on would take too much
    // memory (until those pictures are taken).
    size_t ReadSound(std::vector<int16_t>& out, size_t frames);
    // True once every sample of the sound has been read (or there is none).
    bool SoundEnded() const;

private:
    struct State;
    bool OpenThrough(const FileOps& table, const char* path, int scale);
    std::unique_ptr<State> state_;
};

}  // namespace kit
