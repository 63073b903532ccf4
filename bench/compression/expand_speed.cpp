// kva_expand_speed ARCHIVE [SECONDS]: how fast an archive's contents come out
// of memory. Every entry is delivered as a reader gets it (compressed blocks
// through ExpandBlock, stored entries copied) into buffers allocated once,
// over and over for at least SECONDS (default 1) of wall time; the round
// with the least processor time counts, so other work on the machine does
// not enter the figure.
// Prints: delivered bytes, stored-in-archive bytes, MB/s of delivered output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive/expand_block.h"
#include "tools/kva/writer/archive_reader.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: kva_expand_speed ARCHIVE [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? atof(argv[2]) : 1.0;
    kva::ArchiveReader reader;
    std::string error;
    if (!reader.Open(argv[1], TESSEL_ARCHIVE_KEY_STRING, error)) {
        fprintf(stderr, "kva_expand_speed: %s\n", error.c_str());
        return 1;
    }
    struct Entry {
        const uint8_t* data;
        uint32_t stored;
        bool packed;
        std::vector<uint8_t> out;
    };
    std::vector<Entry> entries;
    uint64_t delivered = 0, stored = 0;
    reader.Walk(
        [&](const kva::VisitedEntry& visited) {
            const FileRecord& r = visited.record;
            if (r.IsDirectory()) return true;
            const uint32_t size = r.IsPacked() ? r.packed_size : r.data_size;
            entries.push_back({reader.image().data() + reader.archive().data_start + r.data_offset, size, r.IsPacked(),
                               std::vector<uint8_t>(r.data_size)});
            delivered += r.data_size;
            stored += size;
            return true;
        },
        [](const kva::VisitedEntry&) { return true; }, error);

    using Clock = std::chrono::steady_clock;
    auto thread_seconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    double best = 1e30;
    const auto start = Clock::now();
    do {
        const double round_start = thread_seconds();
        for (Entry& e : entries) {
            if (e.packed) {
                if (ExpandBlock(e.data, e.stored, e.out.data(), e.out.size()) < 0) {
                    fprintf(stderr, "kva_expand_speed: a damaged block\n");
                    return 1;
                }
            } else {
                memcpy(e.out.data(), e.data, e.stored);
            }
        }
        best = std::min(best, thread_seconds() - round_start);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
    printf("%llu %llu %.1f\n", static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(stored),
           delivered / best / 1e6);
    return 0;
}
