// The key options that extract and verify share: --key-string S or --no-key,
// the build's key string otherwise.
#pragma once
#include <string>

namespace kva {

struct KeyChoice {
    bool chosen = false;
    bool has_key_string = true;
    std::string key_string = TESSEL_ARCHIVE_KEY_STRING;

    const char* KeyString() const { return has_key_string ? key_string.c_str() : nullptr; }

    // Takes argv[i] (and its value) when it is a key option: 1 taken, 0 not a
    // key option, -1 misused (given twice, or no value).
    int Take(int argc, char** argv, int& i) {
        const std::string arg = argv[i];
        if (arg != "--key-string" && arg != "--no-key") return 0;
        if (chosen) return -1;
        chosen = true;
        if (arg == "--no-key") {
            has_key_string = false;
            return 1;
        }
        if (i + 1 >= argc) return -1;
        key_string = argv[++i];
        return 1;
    }
};

}  // namespace kva
