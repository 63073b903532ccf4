// kva key: the twelve key bytes as hex digits.
#include <cstdio>
#include <string>

#include "archive/archive_key.h"
#include "tools/kva/commands.h"
#include "tools/kva/key_option.h"

namespace {

// Prints one archive key and opens no archive. RunKey reads the options into a KeyOption and a
// separate fallback flag. It then takes the key from FallbackKey, or derives it from the chosen
// key string, and writes it to standard output as one line.
const char* const Usage =
    "usage: kva key [--key-string S | --no-key | --fallback]\n"
    "Prints the 12 bytes of an archive key as 24 hex digits.\n"
    "  --key-string S  the key of S (default: the build's key string)\n"
    "  --no-key        the key used when no key string is set\n"
    "  --fallback      the fallback key tried when a key does not open an archive\n";

int BadUsage(const std::string& message) { return KvaUsageError("key", message); }

int RunKey(int argc, char** argv) {
    KeyOption choice;
    bool fallback = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        if (arg == "--help" || arg == "-h") {
            fputs(Usage, stdout);
            return KvaOk;
        }
        if (choice.Take(argc, argv, i, error)) {
            if (!error.empty()) return BadUsage(error);
        } else if (arg == "--fallback") {
            if (fallback) return BadUsage("give --fallback once");
            fallback = true;
        } else {
            return BadUsage("unexpected argument " + arg);
        }
    }
    // Checked after the loop, so the clash is caught in either order; KeyOption only guards its
    // own two options against each other.
    if (fallback && choice.chosen) return BadUsage("choose one of --key-string, --no-key and --fallback");
    const ArchiveKey key = fallback ? FallbackKey() : DeriveKey(choice.KeyString());
    // Two digits for each byte keep a leading zero: 0x0a prints as 0a.
    for (uint8_t byte : key) printf("%02x", byte);
    printf("\n");
    return KvaOk;
}

const KvaRegistrar registrar({"key", "print an archive key as 24 hex digits", RunKey});

}  // namespace
