// Holding a captured movie playback against ffmpeg: movies made and decoded
// by the ffmpeg command-line tool, and the runner's capture and sound log
// compared with them (gaps, likeness, picture against sound).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avcheck {

constexpr int CaptureRate = 44100;   // the kit's mixer and capture

struct Encoding {
    int fps = 25;
    int width = 320, height = 240;
    std::string video_codec = "wmv2";
    std::string audio_codec = "wmav2";
    int channels = 2;
    int sample_rate = 44100;
    std::string Describe() const;
};

// Runs a program with its arguments (no shell); its standard output goes to
// `out` when given. True when it exits with status 0.
bool Run(const std::vector<std::string>& args, std::string* out = nullptr);

// A marker movie: dark pictures with a white one at each whole second, and a
// quiet gliding chord (so no two stretches sound alike) with a click at each
// whole second.
// With `sound_delay`, the sound starts that many seconds after the pictures.
bool MakeMarkerMovie(const std::string& path, const Encoding& encoding, double seconds, double sound_delay = 0);
// `source` re-encoded with `encoding`.
bool Reencode(const std::string& source, const std::string& path, const Encoding& encoding);

// ffprobe's time of the first decoded frame of the movie's first video
// ('v') or audio ('a') stream, in seconds; NaN when there is none.
double FirstFrameSeconds(const std::string& movie, char stream);
// ffmpeg's decode of a movie's sound as 16-bit stereo at the capture rate.
std::vector<int16_t> ReferenceSound(const std::string& movie);
// The samples of a 16-bit stereo WAV capture, interleaved.
std::vector<int16_t> ReadCapture(const std::string& wav);

// The movie's lines of a sound log: when its sound started and stopped and
// when each picture was shown, in the kit's clock ms.
struct MovieLog {
    int sound_ms = -1, stop_ms = -1;
    struct Picture {
        double movie_ms;
        int shown_ms;
    };
    std::vector<Picture> pictures;
};
MovieLog ParseMovieLog(const std::string& sound_log);

struct Run16 {
    size_t start, length;   // in stereo frames
};

struct SoundComparison {
    long offset = 0;             // capture frame of the reference's first, minus where the movie started
    double correlation = 0;      // over the whole reference, after that offset
    size_t compared = 0;         // frames compared
    std::vector<Run16> gaps;     // silent runs the reference lacks (capture frames from the movie's start)
    size_t start_silence = 0;    // silent frames at the movie's start
};
// Compares the capture from frame `movie_start` on with the reference,
// looking for the best offset within +-`search` frames.
SoundComparison CompareSound(const std::vector<int16_t>& capture, size_t movie_start,
                             const std::vector<int16_t>& reference, long search = CaptureRate / 10);

// Times (on the movie clock, ms) of the movie's white pictures, as the kit's
// decoder gives them.
std::vector<double> WhitePictureTimes(const std::string& movie);

struct SyncReport {
    int markers = 0;          // white pictures matched with a click
    int unmatched = 0;        // white pictures not shown, or without a click near; clicks without a picture
    double worst_ms = 0;      // largest |picture shown - click heard|
    double first_ms = 0, last_ms = 0;   // picture minus click at the first and last marker
};
SyncReport CheckMarkers(const std::vector<int16_t>& capture, const MovieLog& log,
                        const std::vector<double>& white_times);

}  // namespace avcheck
