/*
 * Builds test movies with ffmpeg and measures how closely a captured playback follows them. Every
 * external tool goes through Run, which hands back its standard output for the functions that need
 * text or raw samples. Reference and capture both end up as interleaved 16-bit stereo at
 * CaptureRate, so CompareSound can line them up frame by frame. CheckMarkers joins three sources:
 * the white pictures' times from the decoder, the moments they were shown from the parsed log, and
 * the clicks found in the capture. The functions keep no state between calls.
 */
#include "av_check.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/movie/movie_decoder.h"

// POSIX leaves this declaration to the program. Passing it on gives the tools the same environment
// as the test.
extern char** environ;

namespace avcheck {
namespace {

std::string Fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// Options for the output file: ffmpeg applies options to the next file named, so these must follow
// the inputs and stand before the output path. The container is forced to ASF whatever the path's
// extension.
std::vector<std::string> EncodeArgs(const Encoding& e) {
    return {"-c:v", e.video_codec, "-q:v", "4", "-c:a", e.audio_codec, "-ac", std::to_string(e.channels),
            "-ar", std::to_string(e.sample_rate), "-f", "asf"};
}

double Mean(const int16_t* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += s[i];
    return n ? sum / double(n) : 0;
}

// Pearson correlation of a[i] and b[i + shift] over the samples both have.
double Correlation(const std::vector<int16_t>& a, size_t a_from, const std::vector<int16_t>& b, size_t b_from,
                   size_t samples) {
    // The offsets count samples, not frames. Each is capped at its vector's size before
    // subtracting, so the unsigned result can't wrap: with 10 samples and an offset of 12 it is 0,
    // and the function returns before using a pointer.
    samples = std::min({samples, a.size() - std::min(a.size(), a_from), b.size() - std::min(b.size(), b_from)});
    if (samples == 0) return 0;
    const int16_t* x = a.data() + a_from;
    const int16_t* y = b.data() + b_from;
    double mx = Mean(x, samples), my = Mean(y, samples);
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < samples; ++i) {
        double dx = x[i] - mx, dy = y[i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    // A constant stretch, such as pure silence, has no variance and gives 0 instead of a division
    // by zero.
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

bool FrameSilent(const std::vector<int16_t>& s, size_t frame, int tolerance) {
    return std::abs(s[frame * 2]) <= tolerance && std::abs(s[frame * 2 + 1]) <= tolerance;
}

// Frames where a click starts: the first to pass `level` after a quiet half second.
std::vector<size_t> ClickOnsets(const std::vector<int16_t>& s, int level) {
    std::vector<size_t> onsets;
    size_t last_loud = 0;
    bool any = false;
    for (size_t f = 0; f < s.size() / 2; ++f) {
        if (std::abs(s[f * 2]) < level && std::abs(s[f * 2 + 1]) < level) continue;
        // The gap is measured from the last loud frame, so the swings within one click count once.
        // With 22050 frames as half a second, clicks at frames 44100 and 88200 are two onsets.
        // `any` lets the very first loud frame count, however early it comes.
        if (!any || f - last_loud > CaptureRate / 2) onsets.push_back(f);
        last_loud = f;
        any = true;
    }
    return onsets;
}

}  // namespace

std::string Encoding::Describe() const {
    return std::to_string(fps) + "fps " + std::to_string(width) + "x" + std::to_string(height) + " " +
           video_codec + " " + audio_codec + " " + (channels == 1 ? "mono" : "stereo") + " " +
           std::to_string(sample_rate) + "Hz";
}

// Starts the program, reads its output to the end, then collects its exit status. `args` must not
// be empty, since its first entry is the program, looked up in PATH.
bool Run(const std::vector<std::string>& args, std::string* out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in the order added: the pipe becomes standard output before
    // its original descriptors are closed. Reading from /dev/null keeps ffmpeg from taking input
    // meant for the terminal.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end before reading. While any write end is open, read
    // would wait for more and never report the end.
    close(pipe_fds[1]);
    if (spawned == 0) {
        char buffer[65536];
        // The pipe is drained even when the caller wants no output; otherwise a child that filled
        // it would block and never exit.
        for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (out) out->append(buffer, size_t(got));
        }
    }
    close(pipe_fds[0]);
    if (spawned != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure, like a nonzero status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeMarkerMovie(const std::string& path, const Encoding& e, double seconds, double sound_delay) {
    const std::string size = std::to_string(e.width) + "x" + std::to_string(e.height);
    const std::string fps = std::to_string(e.fps);
    // Markers from the first second on (the codecs' start-up delay may take
    // the very first samples). The white picture is the one at the whole
    // second; frame times are n / fps.
    const std::string picture = "color=c=0x303030:s=" + size + ":r=" + fps + ":d=" + Fixed(seconds) +
                                ",format=yuv420p,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='gte(t\\,0.5)*lt(mod(t+" +
                                Fixed(0.25 / e.fps) + "\\,1)\\," + Fixed(0.5 / e.fps) + ")'";
    // Lasts 4 ms, six periods of 1500 Hz. Its 0.7 of full scale peaks near 22900, above the 16000
    // CheckMarkers listens for, while the chord's 0.12 + 0.08 stays below 6600.
    const std::string click = "if(gte(t\\,0.5)*lt(mod(t\\,1)\\,0.004)\\,0.7*sin(2*PI*1500*t)\\,0)";
    // The squared term makes the pitch rise: the left tone is at 220 + 30t Hz, so 280 Hz after two
    // seconds, and the right one at 277 + 22t. A stretch therefore matches only its own place when
    // CompareSound searches for the offset.
    const std::string left = "0.12*sin(2*PI*(220*t+15*t*t))+0.08*sin(2*PI*331*t)+" + click;
    const std::string right = "0.12*sin(2*PI*(277*t+11*t*t))+0.08*sin(2*PI*415*t)+" + click;
    const std::string sound = "aevalsrc='" + left + "|" + right + "':s=" + std::to_string(e.sample_rate) +
                              ":d=" + Fixed(seconds);
    // -itsoffset affects only the input after it, so the sound is delayed and the pictures are
    // not.
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", picture,
                                     "-itsoffset", Fixed(sound_delay), "-f", "lavfi", "-i", sound};
    for (const std::string& a : EncodeArgs(e)) args.push_back(a);
    args.push_back(path);
    return Run(args);
}

bool Reencode(const std::string& source, const std::string& path, const Encoding& e) {
    const std::string fps = std::to_string(e.fps);
    // Placed after the input, -r and -s describe the output: pictures are dropped or repeated to
    // meet the new rate.
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-i", source, "-r", fps,
                                     "-s", std::to_string(e.width) + "x" + std::to_string(e.height)};
    for (const std::string& a : EncodeArgs(e)) args.push_back(a);
    args.push_back(path);
    return Run(args);
}

double FirstFrameSeconds(const std::string& movie, char stream) {
    std::string text;
    if (!Run({"ffprobe", "-v", "error", "-select_streams", std::string(1, stream) + ":0", "-read_intervals", "%+#4",
              "-show_entries", "frame=pts_time", "-of", "csv=p=0", movie},
             &text) ||
        text.empty())
        return NAN;
    // The output has one line per frame, and atof stops at the end of the first number, so the
    // later frames are ignored.
    return std::atof(text.c_str());
}

std::vector<int16_t> ReferenceSound(const std::string& movie) {
    std::string bytes;
    if (!Run({"ffmpeg", "-v", "error", "-i", movie, "-vn", "-ac", "2", "-ar", std::to_string(CaptureRate), "-f",
              "s16le", "-"},
             &bytes))
        return {};
    // ffmpeg's raw little-endian samples are copied without conversion, which needs a
    // little-endian machine.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> ReadCapture(const std::string& wav) {
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 44) return {};
    // Takes the samples to begin right after a 44-byte header. Dividing by 4 first keeps whole
    // stereo frames only: 7 bytes of sound give one frame, two samples.
    std::vector<int16_t> samples((bytes.size() - 44) / 4 * 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

MovieLog ParseMovieLog(const std::string& sound_log) {
    MovieLog log;
    std::istringstream lines(sound_log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int frame = 0;
        std::string op;
        // The leading frame number is read only to get past it. On a line that doesn't start with
        // a number the stream fails, `op` stays empty and the line is skipped.
        words >> frame >> op;
        if (op == "movie_sound") {
            words >> log.sound_ms;
        } else if (op == "movie_stop") {
            words >> log.stop_ms;
        } else if (op == "movie_picture") {
            MovieLog::Picture picture{};
            if (words >> picture.movie_ms >> picture.shown_ms) log.pictures.push_back(picture);
        }
    }
    return log;
}

SoundComparison CompareSound(const std::vector<int16_t>& capture, size_t movie_start,
                             const std::vector<int16_t>& reference, long search) {
    SoundComparison result;
    const size_t ref_frames = reference.size() / 2;
    const size_t cap_frames = capture.size() / 2;
    // With nothing to compare, `compared` stays 0, which tells this apart from a real correlation
    // of 0.
    if (ref_frames == 0 || movie_start >= cap_frames) return result;

    // The offset: the best match of the loudest quarter second of the reference.
    const size_t window = std::min<size_t>(CaptureRate / 4, ref_frames);
    size_t best_window = 0;
    double best_energy = -1;
    for (size_t from = 0; from + window <= ref_frames; from += window / 2) {
        double energy = 0;
        for (size_t i = from * 2; i < (from + window) * 2; ++i) energy += double(reference[i]) * reference[i];
        if (energy > best_energy) best_energy = energy, best_window = from;
    }
    // Below any possible correlation, so the first offset tried is always taken; on a tie the
    // lower offset stays.
    double best = -2;
    for (long offset = -search; offset <= search; ++offset) {
        long at = long(movie_start) + long(best_window) + offset;
        // A window starting before the capture is skipped. One running past its end is shortened
        // by Correlation.
        if (at < 0) continue;
        double c = Correlation(capture, size_t(at) * 2, reference, best_window * 2, window * 2);
        if (c > best) best = c, result.offset = offset;
    }

    // The whole reference at that offset: likeness, and silences it lacks.
    long first = long(movie_start) + result.offset;
    // A negative `first` puts the reference's start before the capture's. With movie_start 100 and
    // offset -150 it is -50, so 50 reference frames are skipped and the capture is read from frame
    // 0.
    size_t ref_from = first < 0 ? size_t(-first) : 0;
    size_t cap_from = size_t(std::max(first, 0L));
    size_t frames = std::min(ref_frames - std::min(ref_frames, ref_from), cap_frames - cap_from);
    result.compared = frames;
    result.correlation = Correlation(capture, cap_from * 2, reference, ref_from * 2, frames * 2);
    // From the movie's start (not the reference's): a late start is a gap too.
    for (size_t f = movie_start; f < cap_from + frames;) {
        if (!FrameSilent(capture, f, 0)) {
            ++f;
            continue;
        }
        size_t end = f;
        while (end < cap_from + frames && FrameSilent(capture, end, 0)) ++end;
        if (f == movie_start) result.start_silence = end - f;
        // Runs under 8 frames, less than 0.2 ms, are passed over: a wave can touch zero that
        // briefly without a dropout.
        if (end - f >= 8) {
            bool reference_silent = true;
            for (size_t g = f; g < end && reference_silent; ++g) {
                long r = long(g) - first;
                // A frame before the reference's start counts as not silent, so a late start is
                // reported as a gap. The reference may stray by 2 from zero and still be silence.
                reference_silent = r >= 0 && size_t(r) < ref_frames && FrameSilent(reference, size_t(r), 2);
            }
            if (!reference_silent) result.gaps.push_back({f - movie_start, end - f});
        }
        f = end;
    }
    return result;
}

std::vector<double> WhitePictureTimes(const std::string& movie) {
    std::vector<double> times;
    kit::MovieDecoder decoder;
    if (!decoder.Open(movie.c_str(), 1)) return times;
    kit::MovieFrame frame;
    while (decoder.NextFrame(frame)) {
        double green = 0;   // the 6-bit channel of RGB565
        for (uint16_t p : frame.pixels) green += (p >> 5) & 63;
        // The average lies between 0 and 63. White comes near 63 and the marker movie's dark grey
        // near 12, so 50 separates them clearly. The max avoids dividing by zero for a frame
        // without pixels.
        if (green / double(std::max<size_t>(frame.pixels.size(), 1)) > 50) times.push_back(frame.seconds * 1000);
    }
    return times;
}

SyncReport CheckMarkers(const std::vector<int16_t>& capture, const MovieLog& log,
                        const std::vector<double>& white_times) {
    SyncReport report;
    std::vector<double> clicks;   // kit clock ms
    for (size_t onset : ClickOnsets(capture, 16000)) {
        // Takes capture frame 0 as the kit clock's 0, so frame 22050 is 500 ms. Clicks outside the
        // movie's sound are dropped; a stop_ms of -1 means no stop was logged and sets no upper
        // limit.
        double ms = double(onset) * 1000 / CaptureRate;
        if (ms >= log.sound_ms && (log.stop_ms < 0 || ms <= log.stop_ms)) clicks.push_back(ms);
    }
    std::vector<bool> click_used(clicks.size());
    bool first = true;
    for (double white : white_times) {
        auto shown = std::find_if(log.pictures.begin(), log.pictures.end(),
                                  [&](const MovieLog::Picture& p) { return std::abs(p.movie_ms - white) < 0.5; });
        if (shown == log.pictures.end()) {
            ++report.unmatched;
            continue;
        }
        // An index past the end stands for "no click found yet".
        size_t nearest = clicks.size();
        for (size_t i = 0; i < clicks.size(); ++i)
            if (nearest == clicks.size() || std::abs(clicks[i] - shown->shown_ms) < std::abs(clicks[nearest] - shown->shown_ms))
                nearest = i;
        // A click more than half a second away belongs to another marker.
        if (nearest == clicks.size() || std::abs(clicks[nearest] - shown->shown_ms) > 500) {
            ++report.unmatched;
            continue;
        }
        click_used[nearest] = true;
        // Positive when the picture came after its click: shown at 2033 with the click at 2010
        // gives 23 ms.
        double error = shown->shown_ms - clicks[nearest];
        ++report.markers;
        report.worst_ms = std::max(report.worst_ms, std::abs(error));
        if (first) report.first_ms = error;
        report.last_ms = error;
        first = false;
    }
    // Clicks that no picture claimed are failures too, so an extra or misplaced click can't go
    // unnoticed.
    report.unmatched += int(std::count(click_used.begin(), click_used.end(), false));
    return report;
}

}  // namespace avcheck
