// Decoding of a movie file with FFmpeg, read through a file-operation table
// (a custom I/O context, no temporary file): video frames as
// RGB565 pictures with their times, and the sound as 16-bit stereo at the
// mixer's rate, handed to a callback as it is decoded.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct FileOps;

namespace kit {

struct MovieFrame {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;   // RGB565, row after row
    double seconds = 0;             // presentation time from the movie's start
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

    // Sound decoded on the way to the next frame goes here.
    std::function<void(std::span<const int16_t>)> on_audio;

    // Decodes the next video frame; false at the end of the movie.
    bool NextFrame(MovieFrame& frame);

private:
    struct State;
    bool OpenThrough(const FileOps& table, const char* path, int scale);
    std::unique_ptr<State> state_;
};

}  // namespace kit
