// The key options every kva subcommand shares: --key-string S or --no-key,
// given at most once; the build's key string otherwise.
#pragma once
#include <cstring>
#include <string>

struct KeyOption {
    bool chosen = false;
    bool present = true;
    std::string text = TESSEL_ARCHIVE_KEY_STRING;

    // The key string to derive the key from, or nullptr for no key string.
    const char* KeyString() const { return present ? text.c_str() : nullptr; }

    // Consumes --key-string S or --no-key at argv[i]; false when argv[i] is
    // neither. `error` is set when the option is misused (no value, or a
    // second key option).
    bool Take(int argc, char** argv, int& i, std::string& error) {
        const bool no_key = strcmp(argv[i], "--no-key") == 0;
        if (!no_key && strcmp(argv[i], "--key-string") != 0) return false;
        if (chosen) {
            error = "give --key-string or --no-key once";
            return true;
        }
        chosen = true;
        if (no_key) {
            present = false;
        } else if (i + 1 >= argc) {
            error = "--key-string needs a value";
        } else {
            text = argv[++i];
        }
        return true;
    }
};
