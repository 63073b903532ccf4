// Test helper: the `kva` program run as a user runs it, through the shell.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/kva/temp_folder.h"

struct Result {
    int status;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `kva ARGS` (already quoted) in `folder`, under `limits` when given
// (prlimit's options, such as "--nofile=64"). A run that does not end within
// a minute is stopped and gives status 124.
inline Result Kva(const std::string& args, const std::string& folder = ".", const std::string& limits = "") {
    const std::string err_file =
        std::filesystem::temp_directory_path() / ("kva-err-" + std::to_string(getpid()));
    const std::string program = limits.empty() ? Quote(KVA_BINARY) : "prlimit " + limits + " " + Quote(KVA_BINARY);
    const std::string command =
        "cd " + Quote(folder) + " && timeout 60 " + program + " " + args + " 2>" + Quote(err_file);
    Result result{};
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = ReadFile(err_file);
    result.err.assign(err.begin(), err.end());
    std::filesystem::remove(err_file);
    return result;
}
