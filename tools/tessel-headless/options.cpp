// Command-line options of the headless runner.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runner.h"

namespace {

// long long: a seed reaches 2^32 - 1, past a 32-bit long (wasm32).
bool ParseNumber(const std::string& text, long long low, long long high, long long& out) {
    // An empty text is refused first because strtoll would read it as 0 without an error. `out` is
    // written only on success.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // errno catches values too large for long long, and the check on `end` refuses trailing
    // characters, as in "12x".
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

// "1,300-305": single frames and inclusive ranges.
bool ParseFrameList(const std::string& text, std::set<long>& frames) {
    size_t start = 0;
    // The test is <= so that a trailing comma still yields one last, empty item, which ParseNumber
    // then refuses: "1," is an error, and so is an empty list.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The text is split at the first dash, so "-5" has an empty first half and is refused, as
        // is a backward range such as "5-3".
        size_t dash = item.find('-');
        long long first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!ParseNumber(item, 1, 100000000, first)) return false;
            last = first;
        } else if (!ParseNumber(item.substr(0, dash), 1, 100000000, first) ||
                   !ParseNumber(item.substr(dash + 1), 1, 100000000, last) || last < first) {
            return false;
        }
        for (long long frame = first; frame <= last; ++frame) frames.insert(frame);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

}  // namespace

// Accepts both "--name value" and "--name=value". A false return always comes with a message in
// `error`, but options read before the fault stay set.
bool ParseOptions(int argc, char** argv, RunnerOptions& options, std::string& error) {
    bool has_dump_at = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool has_value = false;
        size_t equals = name.find('=');
        // Only the first '=' splits the argument, so a value may itself contain '='.
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            has_value = true;
        }
        auto take_value = [&]() {
            if (has_value) return true;
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            // `i` is captured by reference, so taking the next argument also makes the loop skip
            // it. That argument is taken whatever it looks like, even if it starts with "--".
            value = argv[++i];
            return true;
        };
        // Returns false every time, so that a caller can report the error and leave in one
        // statement.
        auto bad_value = [&]() {
            error = "bad value for " + name + ": '" + value + "'";
            return false;
        };
        long long number = 0;
        // Flags match only without a value; "--verify=1" falls through to the unknown-option
        // error.
        if (name == "--frames-per-second" && !has_value) {
            options.print_fps = true;
        } else if (name == "--verify" && !has_value) {
            options.verify = true;
        } else if (name == "--replay") {
            if (!take_value()) return false;
            options.replay_path = value;
        } else if (name == "--answer") {
            if (!take_value()) return false;
            if (value == "yes") options.answer = 0;
            else if (value == "no") options.answer = 1;
            else if (value == "cancel") options.answer = 2;
            else return bad_value();
        } else if (name == "--seed") {
            if (!take_value()) return false;
            if (!ParseNumber(value, 0, 4294967295LL, number)) return bad_value();
            options.has_seed = true;
            options.seed = static_cast<unsigned>(number);
        } else if (name == "--frames") {
            if (!take_value()) return false;
            if (!ParseNumber(value, 0, 2000000000L, number)) return bad_value();
            options.frames = number;
        } else if (name == "--script") {
            if (!take_value()) return false;
            options.script_path = value;
        } else if (name == "--dump") {
            if (!take_value()) return false;
            options.dump_dir = value;
        } else if (name == "--dump-at") {
            if (!take_value()) return false;
            // The frames go into a set, so a repeated --dump-at adds to the earlier list and
            // duplicates collapse.
            if (!ParseFrameList(value, options.dump_at)) return bad_value();
            has_dump_at = true;
        } else if (name == "--trace") {
            if (!take_value()) return false;
            options.trace_path = value;
        } else if (name == "--sound-log") {
            if (!take_value()) return false;
            options.sound_log_path = value;
        } else if (name == "--audio-out") {
            if (!take_value()) return false;
            options.audio_out_path = value;
        } else {
            error = "unknown option '" + std::string(argv[i]) + "'";
            return false;
        }
        // "--trace=" gets here with an empty value. Since an empty string later means that the
        // option was not given, it would otherwise be silently ignored.
        if ((name == "--dump" || name == "--trace" || name == "--sound-log" || name == "--audio-out" ||
             name == "--script" || name == "--replay") && value.empty())
            return bad_value();
    }
    // Checks between options wait until the loop is done, so their order on the command line does
    // not matter.
    if (options.verify && options.replay_path.empty()) {
        error = "--verify needs --replay";
        return false;
    }
    // True when exactly one of the two was given. A folder without a list compares false with
    // true, and a list without a folder compares true with false.
    if (options.dump_dir.empty() != !has_dump_at) {
        error = "--dump and --dump-at go together";
        return false;
    }
    return true;
}
