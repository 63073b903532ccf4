// Compresses the contents of an archive's files on several threads and hands
// them back one by one in archive order. Workers take files, and the pieces
// of large files, in that order; files are loaded only a little ahead of the
// one being written, so memory follows the largest file, not the folder.
// The bytes handed back are the same whatever the number of threads.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kva {

// A file's contents as loaded: `bytes` points into `owned` or into memory
// that outlives the packing.
struct LoadedContents {
    std::vector<uint8_t> owned;
    std::span<const uint8_t> bytes;
};

struct ContentsJob {
    std::vector<uint64_t> sizes;  // every file's expected size, in archive order
    // Loads file `index`; runs on the workers and may throw.
    std::function<LoadedContents(size_t index)> load;
    bool compress = true;  // false: every file is stored as it is
    int level = 9;
    int threads = 1;
    // Called on the calling thread for every file in order: its contents as
    // loaded, and its compressed block when that is smaller, else nullptr.
    std::function<void(size_t index, std::span<const uint8_t> contents, const std::vector<uint8_t>* block)> deliver;
    // Called on the calling thread now and then with the input bytes done.
    std::function<void(uint64_t done)> progress;
};

// Runs the job; an exception from `load` is thrown here when that file's
// turn comes, one from `deliver` at once.
void PackContents(const ContentsJob& job);

// The number of cores this process may run on (at least 1).
int AvailableCores();

}  // namespace kva
