/*
 * Runs the headless runner as a shell command inside a temporary directory and turns the files it
 * leaves into values that tests can check. The save, script and locale have to be set before Run,
 * which builds the command from them and then refills trace and sounds from the two logs. The
 * sound queries search those lists in memory, while pictures, the save and the runner's output are
 * read from the directory when asked for. That directory goes away with the object unless
 * TESSEL_KEEP_RUNS is set, so nothing can be read from it afterwards.
 */
#include "headless_run.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

int TraceLine::Int(const std::string& key) const { return std::stoi(Text(key)); }
float TraceLine::Float(const std::string& key) const { return std::stof(Text(key)); }
const std::string& TraceLine::Text(const std::string& key) const
{
    // A missing field throws instead of giving an empty text, so a misspelt key cannot pass for a
    // value. The reference stays valid only as long as the trace line does.
    auto found = fields.find(key);
    if (found == fields.end()) throw std::runtime_error("trace has no field " + key);
    return found->second;
}

int CountHue(const Frame& frame, Hue hue, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = frame.At(x, y);
            bool match = false;
            // The limits are strict so that dimmed or blended pixels drop out: (250, 10, 0) is
            // red, but white drawn at half strength, about (127, 127, 127), matches no hue.
            switch (hue) {
            case Hue::Red: match = p[0] >= 240 && p[1] <= 16 && p[2] <= 16; break;
            case Hue::White: match = p[0] >= 240 && p[1] >= 240 && p[2] >= 240; break;
            case Hue::Cyan: match = p[0] <= 16 && p[1] >= 240 && p[2] >= 240; break;
            }
            count += match;
        }
    }
    return count;
}

bool MediaAvailable() { return fs::is_directory(TESSEL_MEDIA_DIR); }

SaveRecord DefaultSave()
{
    // The braces zero the fields not set below; WriteSave stores the record's raw bytes, so each
    // of them reaches the runner.
    SaveRecord record{};
    record.speed = 4;
    record.cpu_level = 3;
    record.shot_counter = 1;
    return record;
}

HeadlessRun::HeadlessRun()
{
    std::string pattern = (fs::temp_directory_path() / "tessel-title-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the path is only usable after this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (MediaAvailable()) fs::create_directory_symlink(TESSEL_MEDIA_DIR, dir_ / "media");
}

HeadlessRun::~HeadlessRun()
{
    std::error_code ignored;
    // The error_code form does not throw on a file system error, which matters in a destructor.
    // remove_all deletes the media link, not the folder it points to.
    if (!std::getenv("TESSEL_KEEP_RUNS")) fs::remove_all(dir_, ignored);
}

void HeadlessRun::WriteSave(const SaveRecord& record)
{
    std::ofstream out(dir_ / "Data.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

bool HeadlessRun::ReadSave(SaveRecord& record) const
{
    std::ifstream in(dir_ / "Data.dat", std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(&record), sizeof record)) return false;
    // One byte beyond the record makes this false, so a save of the wrong size is refused in both
    // directions.
    return in.peek() == EOF;
}

void HeadlessRun::Script(const std::vector<std::string>& lines)
{
    std::ofstream out(dir_ / "input.txt");
    for (const std::string& line : lines) out << line << '\n';
    // Stays set, so later runs of the same object replay the script too.
    have_script_ = true;
}

int HeadlessRun::Run(int frames, const std::string& dump_at)
{
    std::ostringstream command;
    // The runner gets relative file names, hence the cd. The locale variables are removed first
    // and the chosen ones added after, so the caller's environment cannot leak in.
    command << "cd '" << dir_.string() << "' && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG";
    for (const std::string& variable : locale_) command << " '" << variable << "'";
    command << " '" << TESSEL_HEADLESS << "' --seed 1 --frames " << frames
            << " --trace trace.txt --sound-log sounds.txt";
    if (have_script_) command << " --script input.txt";
    if (!dump_at.empty()) {
        fs::create_directories(dir_ / "frames");
        command << " --dump frames --dump-at " << dump_at;
    }
    command << " > output.txt 2>&1";
    const int status = std::system(command.str().c_str());

    // Emptied first so that a second Run does not append to the first one's entries.
    trace.clear();
    std::ifstream trace_in(dir_ / "trace.txt");
    for (std::string line; std::getline(trace_in, line);) {
        TraceLine entry;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            // Splits at the first equals sign: a=b=c gives key a and value b=c. Words without one
            // are skipped.
            const size_t eq = word.find('=');
            if (eq != std::string::npos) entry.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        trace.push_back(std::move(entry));
    }

    sounds.clear();
    std::ifstream sound_in(dir_ / "sounds.txt");
    for (std::string line; std::getline(sound_in, line);) {
        SoundOp entry;
        std::istringstream words(line);
        words >> entry.frame >> entry.op;
        std::string rest;
        std::getline(words >> std::ws, rest);
        // A volume line ends in its value; a path may hold blanks.
        if (entry.op == "volume") {
            // Searching from the right keeps blanks in the subject: "my tune.ogg 80" gives the
            // value 80 and the subject "my tune.ogg".
            const size_t blank = rest.rfind(' ');
            if (blank != std::string::npos) {
                entry.value = rest.substr(blank + 1);
                rest.resize(blank);
            }
        }
        entry.subject = rest;
        sounds.push_back(std::move(entry));
    }
    // system() returns a wait status, not the exit code, so it is unpacked here; -1 means the
    // shell did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<SoundOp> HeadlessRun::SoundsAt(int frame, const std::string& op) const
{
    std::vector<SoundOp> found;
    for (const SoundOp& entry : sounds)
        if (entry.frame == frame && (op.empty() || entry.op == op)) found.push_back(entry);
    return found;
}

std::vector<SoundOp> HeadlessRun::SoundsOf(const std::string& op) const
{
    std::vector<SoundOp> found;
    for (const SoundOp& entry : sounds)
        if (entry.op == op) found.push_back(entry);
    return found;
}

std::string HeadlessRun::Output() const
{
    std::ifstream in(dir_ / "output.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Frame HeadlessRun::LoadFrame(int frame) const
{
    char name[32];
    // Frame 121 becomes frame-000121.png. Only frames listed in Run's dump_at have a file; for
    // others the read throws.
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    return ReadFramePng(dir_ / "frames" / name);
}

Frame ReadFramePng(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path.string());
    // The format must be set before the size is computed, as it decides the bytes per pixel. Three
    // bytes and a row stride of 0, meaning packed rows, give the layout Frame::At indexes.
    image.format = PNG_FORMAT_RGB;
    Frame result;
    result.width = image.width;
    result.height = image.height;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path.string());
    return result;
}
