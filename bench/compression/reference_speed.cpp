// reference_speed FILE [SECONDS]: lz4 at level 12 and zstd at level 19 (one
// thread) on FILE's bytes as one buffer, through each tool's own library in
// this process, timed by processor time as kva is: the faster of two
// compressions (as kva pack is timed), then decoding from memory into a
// buffer allocated once, over and over for at least SECONDS (default 0.2) of
// wall time, the round with the least processor time counting (as
// kva_expand_speed does); the decoding is timed twice, at moments some
// seconds apart, as kva's expansion is. Prints one line per tool:
//   NAME COMPRESSED_BYTES PACK_MB_PER_S DECODE_MB_PER_S
//
// reference_speed --each LIST [SECONDS]: lz4 at level 12 on every file named
// in LIST (one path a line) on its own, as an archive of one block per file
// holds them; a file lz4 does not make smaller counts at its own size, as it
// would be stored. Prints one line, NAME lz4-each, timed the same way.
#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Compressions timed per tool, the fastest counting: the same number of runs
// as kva pack gets in compression_figures.py.
constexpr int PackRuns = 2;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The least processor time of one call to `decode` within `seconds` of wall time.
double BestRound(double seconds, const std::function<bool()>& decode) {
    double best = 1e30;
    const auto start = std::chrono::steady_clock::now();
    do {
        const double round_start = ThreadSeconds();
        if (!decode()) {
            fprintf(stderr, "reference_speed: a decoder failed on its own output\n");
            exit(1);
        }
        best = std::min(best, ThreadSeconds() - round_start);
    } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds);
    return best;
}

// The least processor time of PackRuns calls to `pack`.
double FastestPack(const std::function<void()>& pack) {
    double best = 1e30;
    for (int run = 0; run < PackRuns; ++run) {
        const double start = ThreadSeconds();
        pack();
        best = std::min(best, ThreadSeconds() - start);
    }
    return best;
}

std::vector<char> ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int EachFile(const char* list_path, double seconds) {
    std::ifstream list(list_path);
    struct Packed {
        std::vector<char> raw, lz4;
    };
    std::vector<Packed> files;
    size_t total = 0, largest = 0;
    for (std::string path; std::getline(list, path);) {
        if (path.empty()) continue;
        std::vector<char> raw = ReadAll(path.c_str());
        if (raw.size() > 1u << 30) {
            fprintf(stderr, "reference_speed: cannot use %s\n", path.c_str());
            return 1;
        }
        total += raw.size();
        largest = std::max(largest, raw.size());
        files.push_back({std::move(raw), {}});
    }
    double pack = 1e30, decode = 1e30;
    size_t packed_bytes = 0;
    std::vector<char> out(std::max<size_t>(largest, 1));
    for (int run = 0; run < PackRuns; ++run) {
        double seconds_this_run = 0;
        packed_bytes = 0;
        for (Packed& file : files) {
            if (file.raw.empty()) continue;
            file.lz4.resize(size_t(LZ4_compressBound(int(file.raw.size()))));
            const double start = ThreadSeconds();
            const int size =
                LZ4_compress_HC(file.raw.data(), file.lz4.data(), int(file.raw.size()), int(file.lz4.size()), 12);
            seconds_this_run += ThreadSeconds() - start;
            file.lz4.resize(size_t(size));
            if (file.lz4.size() >= file.raw.size()) file.lz4.clear();  // stored as it is
            packed_bytes += file.lz4.empty() ? file.raw.size() : file.lz4.size();
        }
        pack = std::min(pack, seconds_this_run);
        decode = std::min(decode, BestRound(seconds, [&] {
            for (const Packed& file : files) {
                if (file.lz4.empty()) {
                    memcpy(out.data(), file.raw.data(), file.raw.size());
                } else if (LZ4_decompress_safe(file.lz4.data(), out.data(), int(file.lz4.size()), int(out.size())) !=
                           int(file.raw.size())) {
                    return false;
                }
            }
            return true;
        }));
    }
    printf("lz4-each %zu %.2f %.1f\n", packed_bytes, total / pack / 1e6, total / decode / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::string(argv[1]) == "--each" && argc < 3)) {
        fprintf(stderr, "usage: reference_speed FILE [SECONDS]\n       reference_speed --each LIST [SECONDS]\n");
        return 2;
    }
    if (std::string(argv[1]) == "--each") return EachFile(argv[2], argc > 3 ? atof(argv[3]) : 0.2);
    const std::vector<char> raw = ReadAll(argv[1]);
    if (raw.empty() || raw.size() > 1u << 30) {
        fprintf(stderr, "reference_speed: cannot use %s\n", argv[1]);
        return 1;
    }
    const double seconds = argc > 2 ? atof(argv[2]) : 0.2;
    std::vector<char> out(raw.size());

    std::vector<char> lz4(size_t(LZ4_compressBound(int(raw.size()))));
    int lz4_size = 0;
    const double lz4_pack = FastestPack([&] {
        lz4_size = LZ4_compress_HC(raw.data(), lz4.data(), int(raw.size()), int(lz4.size()), 12);
    });
    const auto lz4_decode = [&] {
        return BestRound(seconds, [&] {
            return LZ4_decompress_safe(lz4.data(), out.data(), lz4_size, int(out.size())) == int(raw.size());
        });
    };
    double lz4_time = lz4_decode();

    std::vector<char> zst(ZSTD_compressBound(raw.size()));
    size_t zst_size = 0;
    const double zst_pack =
        FastestPack([&] { zst_size = ZSTD_compress(zst.data(), zst.size(), raw.data(), raw.size(), 19); });
    ZSTD_DCtx* context = ZSTD_createDCtx();
    const auto zst_decode = [&] {
        return BestRound(seconds, [&] {
            return ZSTD_decompressDCtx(context, out.data(), out.size(), zst.data(), zst_size) == raw.size();
        });
    };
    double zst_time = zst_decode();
    // The second timing of each, seconds after the first.
    lz4_time = std::min(lz4_time, lz4_decode());
    zst_time = std::min(zst_time, zst_decode());
    ZSTD_freeDCtx(context);
    printf("lz4 %d %.2f %.1f\n", lz4_size, raw.size() / lz4_pack / 1e6, raw.size() / lz4_time / 1e6);
    printf("zstd %zu %.2f %.1f\n", zst_size, raw.size() / zst_pack / 1e6, raw.size() / zst_time / 1e6);
    return 0;
}
