// movie_av_check: makes marker movies and re-encodes with ffmpeg, and holds
// a runner's capture of a movie against ffmpeg's decode of it. Used by
// scripts/check-movie-sound.sh.
//
//   movie_av_check marker OUT SECONDS FPS WxH VCODEC ACODEC CHANNELS RATE
//   movie_av_check reencode SOURCE OUT FPS WxH VCODEC ACODEC CHANNELS RATE
//   movie_av_check check MOVIE CAPTURE.wav SOUND_LOG [markers]
//
// `check` prints one line of figures and exits 1 when the capture has a gap
// ffmpeg's decode lacks, correlates below 0.99, or (with markers) shows a
// white picture more than one frame away from its click.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "av_check.h"
#include "platform/movie/movie_decoder.h"

namespace {

bool ParseEncoding(char** a, avcheck::Encoding& e) {
    e.fps = std::atoi(a[0]);
    if (std::sscanf(a[1], "%dx%d", &e.width, &e.height) != 2) return false;
    e.video_codec = a[2];
    e.audio_codec = a[3];
    e.channels = std::atoi(a[4]);
    e.sample_rate = std::atoi(a[5]);
    return e.fps > 0 && e.channels > 0 && e.sample_rate > 0;
}

int Check(const std::string& movie, const std::string& capture_path, const std::string& log_path, bool markers) {
    std::ifstream in(log_path);
    const avcheck::MovieLog log = avcheck::ParseMovieLog(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::vector<int16_t> capture = avcheck::ReadCapture(capture_path);
    const std::vector<int16_t> reference = avcheck::ReferenceSound(movie);
    if (log.sound_ms < 0 || capture.empty() || reference.empty()) {
        std::fprintf(stderr, "movie_av_check: no movie in the log, no capture, or no reference decode\n");
        return 2;
    }
    const size_t start = size_t(log.sound_ms) * avcheck::CaptureRate / 1000;
    const avcheck::SoundComparison sound = avcheck::CompareSound(capture, start, reference);
    bool ok = sound.gaps.empty() && sound.correlation >= 0.99;
    std::printf("offset %ld frames, start silence %zu frames, correlation %.5f over %.2f s, gaps %zu",
                sound.offset, sound.start_silence, sound.correlation,
                double(sound.compared) / avcheck::CaptureRate, sound.gaps.size());
    for (size_t i = 0; i < sound.gaps.size() && i < 5; ++i)
        std::printf(" [%.1f ms at %.3f s]", sound.gaps[i].length * 1000.0 / avcheck::CaptureRate,
                    double(sound.gaps[i].start) / avcheck::CaptureRate);
    if (markers) {
        kit::MovieDecoder decoder;
        const double frame_ms = decoder.Open(movie.c_str(), 1) ? decoder.FrameSeconds() * 1000 : 0;
        const avcheck::SyncReport sync = avcheck::CheckMarkers(capture, log, avcheck::WhitePictureTimes(movie));
        std::printf(", markers %d (unmatched %d), picture-sound first %+.1f ms, last %+.1f ms, worst %.1f ms of %.1f",
                    sync.markers, sync.unmatched, sync.first_ms, sync.last_ms, sync.worst_ms, frame_ms);
        ok = ok && sync.markers > 0 && sync.unmatched == 0 && sync.worst_ms <= frame_ms;
    }
    std::printf(" %s\n", ok ? "ok" : "FAIL");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    avcheck::Encoding e;
    if (command == "marker" && argc == 10 && ParseEncoding(argv + 4, e))
        return avcheck::MakeMarkerMovie(argv[2], e, std::atof(argv[3])) ? 0 : 1;
    if (command == "reencode" && argc == 10 && ParseEncoding(argv + 4, e))
        return avcheck::Reencode(argv[2], argv[3], e) ? 0 : 1;
    if (command == "check" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "markers")))
        return Check(argv[2], argv[3], argv[4], argc == 6);
    std::fprintf(stderr,
                 "usage: movie_av_check marker OUT SECONDS FPS WxH VCODEC ACODEC CHANNELS RATE\n"
                 "       movie_av_check reencode SOURCE OUT FPS WxH VCODEC ACODEC CHANNELS RATE\n"
                 "       movie_av_check check MOVIE CAPTURE.wav SOUND_LOG [markers]\n");
    return 2;
}
