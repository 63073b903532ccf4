/*
 * Runs the headless program as a shell command inside a temporary directory and turns the files it
 * leaves there into data the tests can query. Input files and the script are written first; Run
 * then builds the command line, waits for the program, and replaces `trace` and `sounds` with what
 * it logged. Frame numbers count from 1, while the vectors count from 0. Dumped pictures and
 * program output are read from disk on request, so they have to be fetched before the MatchRun is
 * destroyed and its directory removed.
 */
#include "tests/e2e_match/match_run.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Goes through Number, so a fraction is cut off: "127.5" gives 127.
int TraceFrame::Int(const std::string& key) const { return static_cast<int>(Number(key)); }

// Throws on a missing field, so a misspelt key or a frame of another scene ends the test instead
// of passing as an empty value.
const std::string& TraceFrame::Text(const std::string& key) const {
    auto found = fields.find(key);
    if (found == fields.end()) throw std::runtime_error("no trace field " + key);
    return found->second;
}

double TraceFrame::Number(const std::string& key) const { return std::stod(Text(key)); }

// The map keeps its keys sorted, so two frames with equal fields give equal text whatever order
// the trace wrote them in.
std::string TraceFrame::Line() const {
    std::string line;
    for (const auto& [key, value] : fields)
        if (key != "frame") line += key + "=" + value + " ";
    return line;
}

// The right and bottom edges are excluded, and the rectangle must lie within the picture, as At
// does not check it.
int Picture::Lit(int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = At(x, y);
            count += (p[0] | p[1] | p[2]) != 0;
        }
    return count;
}

int Picture::Tinted(int channel, int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = At(x, y);
            bool others_low = true;
            for (int c = 0; c < 3; ++c)
                if (c != channel && p[c] > 40) others_low = false;
            // A pixel counts from 160 up in its channel with the others at 40 or less: (200, 30,
            // 10) is red, (200, 60, 10) is not, and neither is white.
            count += p[channel] >= 160 && others_low;
        }
    return count;
}

bool MediaPresent() { return fs::is_directory(TESSEL_MEDIA_DIR); }

// `whole` is true only for a file of exactly the record's size. A short or missing file leaves
// zeros in the part that was not read.
SaveRecord ReadSave(const fs::path& path, bool* whole) {
    SaveRecord record{};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    *whole = in.gcount() == sizeof record && in.peek() == EOF;
    return record;
}

MatchRun::MatchRun(bool with_media) {
    std::string pattern = (fs::temp_directory_path() / "tessel-match-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real directory name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // The program runs in this directory and opens media by relative path. Being a link, it is
    // removed by the destructor without touching the media behind it.
    if (with_media && MediaPresent()) fs::create_directory_symlink(TESSEL_MEDIA_DIR, dir_ / "media");
    fs::create_directory(dir_ / "frames");
}

MatchRun::~MatchRun() {
    std::error_code ignored;
    // Setting TESSEL_KEEP_RUNS to any value keeps the directory for inspection. The error code
    // keeps a failed removal from throwing out of the destructor.
    if (!std::getenv("TESSEL_KEEP_RUNS")) fs::remove_all(dir_, ignored);
}

void MatchRun::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
}

std::string MatchRun::ReadFile(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MatchRun::Script(const std::vector<std::string>& lines) {
    std::ofstream out(dir_ / "input.txt");
    for (const std::string& line : lines) out << line << '\n';
}

// The `cd` affects only the child shell, so the test's own current directory stays put and the log
// names can be relative.
int MatchRun::Run(long frames, const std::string& dump_at, unsigned seed) {
    std::ostringstream command;
    command << "cd '" << dir_.string() << "' && '" << TESSEL_HEADLESS << "' --seed " << seed << " --frames "
            << frames << " --trace trace.txt --sound-log sounds.txt";
    if (fs::exists(dir_ / "input.txt")) command << " --script input.txt";
    if (!dump_at.empty()) command << " --dump frames --dump-at " << dump_at;
    if (!options_.empty()) command << " " << options_;
    command << " > output.txt 2>&1";
    int status = std::system(command.str().c_str());

    // Results of an earlier Run are dropped; references from At do not survive a second call.
    trace.clear();
    std::ifstream trace_in(dir_ / "trace.txt");
    for (std::string line; std::getline(trace_in, line);) {
        TraceFrame frame;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Splits at the first '=', so a value may itself contain one. Words without it are
            // ignored.
            size_t eq = word.find('=');
            if (eq != std::string::npos) frame.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        trace.push_back(std::move(frame));
    }
    sounds.clear();
    std::ifstream sound_in(dir_ / "sounds.txt");
    for (std::string line; std::getline(sound_in, line);) {
        SoundLine entry{};
        std::istringstream words(line);
        words >> entry.frame >> entry.op;
        // Takes the rest of the line, so a subject may contain spaces.
        std::getline(words >> std::ws, entry.subject);
        sounds.push_back(entry);
    }
    // Gives -1 if the shell could not be started or did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int MatchRun::FirstFrame(const std::string& key, const std::string& value, int from) const {
    // `from` counts from 1 and must not be lower; index i holds frame i + 1.
    for (size_t i = from - 1; i < trace.size(); ++i) {
        auto found = trace[i].fields.find(key);
        if (found != trace[i].fields.end() && found->second == value) return static_cast<int>(i + 1);
    }
    return 0;
}

std::vector<SoundLine> MatchRun::Sounds(const std::string& op, const std::string& subject) const {
    std::vector<SoundLine> found;
    for (const SoundLine& line : sounds)
        if (line.op == op && (subject.empty() || line.subject == subject)) found.push_back(line);
    return found;
}

std::string MatchRun::Output() const { return ReadFile("output.txt"); }

Picture MatchRun::Frame(int frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    fs::path path = dir_ / "frames" / name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path.string());
    // The format must be set before PNG_IMAGE_SIZE is used, since the size depends on it: three
    // bytes per pixel here, in packed rows as At expects.
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path.string());
    return picture;
}
