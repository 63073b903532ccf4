// Subcommands of the `kva` archive tool. Each lives in a file of its own and
// registers itself; main.cpp dispatches by name.
#pragma once
#include <cstdio>
#include <string>

#include "tools/kva/writer/name_encoding.h"

struct KvaCommand {
    const char* name;
    const char* summary;             // one line for `kva --help`
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

// Adds a subcommand to the table main.cpp dispatches from.
struct KvaRegistrar {
    explicit KvaRegistrar(const KvaCommand& command);
};

// Exit codes shared by every subcommand.
enum { KvaOk = 0, KvaFailed = 1, KvaBadUsage = 2 };

// Says on standard error, in one line, what is wrong with the arguments of
// `kva COMMAND`, and where its usage is explained; gives the exit code for
// bad usage.
inline int KvaUsageError(const char* command, const std::string& message) {
    fprintf(stderr, "kva %s: %s\nsee `kva %s --help`\n", command, kva::ShowText(message).c_str(), command);
    return KvaBadUsage;
}
