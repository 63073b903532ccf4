// The key-string options shared by the reading subcommands.
#pragma once
#include <cstring>
#include <string>

// Which key string a subcommand uses: the build's by default.
struct KeyStringChoice {
    bool present = true;
    std::string text = TESSEL_ARCHIVE_KEY_STRING;
    const char* Get() const { return present ? text.c_str() : nullptr; }

    // Consumes --key-string S or --no-key at argv[i]; false when argv[i] is
    // neither. `error` is set when the option is malformed.
    bool Take(int argc, char** argv, int& i, std::string& error) {
        if (strcmp(argv[i], "--no-key") == 0) {
            present = false;
            return true;
        }
        if (strcmp(argv[i], "--key-string") == 0) {
            if (i + 1 >= argc) {
                error = "--key-string needs a value";
                return true;
            }
            present = true;
            text = argv[++i];
            return true;
        }
        return false;
    }
};
