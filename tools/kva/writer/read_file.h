// Reading a whole input file for the kva commands, with failures (a missing
// file, a folder, no permission) told as one message naming the path.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kva {

// The file's bytes, or false with `error` set to `cannot read "PATH": why`.
// Pipes and other streams are read to their end, so `/dev/stdin` works.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace kva
