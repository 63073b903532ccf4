// Archive layer benchmarks. The expander is measured in output bytes per
// second; each corpus is also run through `lz4 -b` (its in-memory decoder) on
// the same raw bytes, reported as the counter lz4_decode_MBps.
// Media: ${build}/media, or the folder named by TESSEL_BENCH_MEDIA.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_key.h"
#include "archive/expand_block.h"
#include "archive/file_ops.h"
#include "tools/kva/writer/archive_writer.h"
#include "tools/kva/writer/lz_compress.h"

namespace {

namespace fs = std::filesystem;

// Measures block expansion, key application, record lookup and file opens, each registered with
// Google Benchmark. The expansion benchmarks take a corpus that is built on first use and kept in
// a static: inputs become blocks, Finish then finds the largest output size and the lz4 figure,
// and RunExpand loops over the blocks. The open benchmarks share a temporary folder, also made
// once, and reach its files by relative paths from inside it. Building and mounting are done
// before the timed loops start.
struct Corpus {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t> raw;  // all inputs end to end, for lz4
    size_t largest = 0;
    double lz4_mbps = 0;
    double lz4_hc_mbps = 0;  // lz4 at level 9, whose parse is as dense as ours (media only)
};

// lz4's benchmark mode on `bytes`: its decode speed in MB/s (0 when lz4 is
// missing). Its final line ends "..., C MB/s , D MB/s".
double Lz4DecodeSpeed(const std::vector<uint8_t>& bytes, int level = 1) {
    char name[] = "/tmp/tessel-lz4-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return 0;
    // Everything goes out in one write call, and a short write counts as failure, so lz4 is not
    // run on a cut file.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) {
        unlink(name);
        return 0;
    }
    // stderr is merged in so the figures are caught on either stream. When the shell cannot find
    // lz4, its message holds no "MB/s" and the result is 0.
    const std::string command = "lz4 -b" + std::to_string(level) + " -i3 " + name + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    if (pipe) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        pclose(pipe);
    }
    unlink(name);
    const size_t last = output.rfind("MB/s");
    if (last == std::string::npos) return 0;
    // For a line ending "700.0 MB/s , 4000.0 MB/s", the nearest comma before the last unit stands
    // in front of 4000.0; atof skips the space and stops at the unit.
    const size_t comma = output.rfind(',', last);
    return comma == std::string::npos ? 0 : atof(output.c_str() + comma + 1);
}

void Finish(Corpus& corpus) {
    for (const auto& block : corpus.blocks) {
        // Without an output buffer the call is used for the expanded size alone. The largest size
        // lets RunExpand serve every block from one buffer, so this must run after the last block
        // is added.
        const int64_t size = ExpandBlock(block.data(), block.size(), nullptr, 0);
        if (size > static_cast<int64_t>(corpus.largest)) corpus.largest = static_cast<size_t>(size);
    }
    corpus.lz4_mbps = Lz4DecodeSpeed(corpus.raw);
}

// Each input becomes a block of its own, while `raw` joins them all, so both decoders work on the
// same bytes.
void Add(Corpus& corpus, const std::vector<uint8_t>& input) {
    corpus.blocks.push_back(kva::CompressBlock(input, kva::DefaultLevel));
    corpus.raw.insert(corpus.raw.end(), input.begin(), input.end());
}

fs::path MediaFolder() {
    if (const char* env = getenv("TESSEL_BENCH_MEDIA")) return env;
    return fs::path(TESSEL_BUILD_DIR) / "media";
}

Corpus& MediaCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        std::error_code error;
        // An error ends the walk without a message. A missing folder thus leaves the corpus empty,
        // which RunExpand reports as no media found.
        for (fs::recursive_directory_iterator it(MediaFolder(), error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            Add(c, std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        Finish(c);
        c.lz4_hc_mbps = Lz4DecodeSpeed(c.raw, 9);
        return c;
    }();
    return corpus;
}

// An all-literal block built directly: every escape byte doubled.
std::vector<uint8_t> LiteralBlock(const std::vector<uint8_t>& input, uint8_t escape) {
    // The 9 header bytes are the expanded size, the size of the whole block (both little-endian)
    // and the escape byte; they are filled in last because the block size is known only then.
    // Input A5 01 with escape A5 gives 12 bytes: 02 00 00 00, 0C 00 00 00, A5, then A5 A5 01.
    std::vector<uint8_t> block(9);
    for (uint8_t b : input) {
        block.push_back(b);
        if (b == escape) block.push_back(b);
    }
    for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(input.size() >> (8 * i));
    for (int i = 0; i < 4; ++i) block[4 + i] = static_cast<uint8_t>(block.size() >> (8 * i));
    block[8] = escape;
    return block;
}

// The values index the labels in BM_ExpandSynthetic and are the range 0 to 3 registered for it, so
// a new kind must be added in all three places.
enum Synthetic { LongRepeats, ShortOverlaps, LiteralsEscapeFrequent, LiteralsEscapeRare };

Corpus& SyntheticCorpus(int kind) {
    static std::map<int, Corpus> corpora;
    auto found = corpora.find(kind);
    if (found != corpora.end()) return found->second;
    // References into a std::map stay valid when other kinds are added later, so handing one out
    // is fine.
    Corpus& c = corpora[kind];
    // The seed is fixed per kind, so each run expands the same bytes and results can be compared.
    std::mt19937 random(1234 + kind);
    constexpr size_t Size = 8u << 20;
    std::vector<uint8_t> data;
    data.reserve(Size);
    switch (kind) {
    case LongRepeats: {  // a 4 KB random chunk over and over: the longest references
        std::vector<uint8_t> chunk(4096);
        for (auto& b : chunk) b = static_cast<uint8_t>(random());
        while (data.size() < Size) data.insert(data.end(), chunk.begin(), chunk.end());
        Add(c, data);
        break;
    }
    case ShortOverlaps:  // runs with periods 1 to 3, a few literals between
        while (data.size() < Size) {
            // Runs are 8 to 63 bytes long, longer than their period. With period 2, a run of 8
            // reads ABABABAB: a copy from 2 bytes back overlaps the bytes it is writing.
            const size_t period = 1 + random() % 3, run = 8 + random() % 56;
            uint8_t pattern[3] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                  static_cast<uint8_t>(random())};
            for (size_t i = 0; i < run; ++i) data.push_back(pattern[i % period]);
            for (size_t i = random() % 3; i > 0; --i) data.push_back(static_cast<uint8_t>(random()));
        }
        Add(c, data);
        break;
    case LiteralsEscapeFrequent:
    case LiteralsEscapeRare: {
        // Random bytes where the escape byte is one in 8, or one in 4096.
        const uint32_t one_in = kind == LiteralsEscapeFrequent ? 8 : 4096;
        const uint8_t escape = 0xA5;
        while (data.size() < Size) {
            uint8_t b = static_cast<uint8_t>(random());
            // A random byte that happens to equal the escape becomes 0xA4, so escapes come only
            // from the draw below and their rate is one in `one_in`.
            if (b == escape) b ^= 1;
            data.push_back(random() % one_in == 0 ? escape : b);
        }
        c.blocks.push_back(LiteralBlock(data, escape));
        c.raw = data;
        break;
    }
    }
    Finish(c);
    return c;
}

void RunExpand(benchmark::State& state, Corpus& corpus) {
    if (corpus.blocks.empty()) {
        state.SkipWithError("no media found: build the media target or set TESSEL_BENCH_MEDIA");
        return;
    }
    // The extra byte keeps the buffer non-empty even if `largest` is 0; a null buffer of size 0 is
    // what Finish passes to ask for the size.
    std::vector<uint8_t> output(corpus.largest + 1);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& block : corpus.blocks) {
            const int64_t got = ExpandBlock(block.data(), block.size(), output.data(), output.size());
            if (got < 0) {
                state.SkipWithError("a block failed to expand");
                return;
            }
            // Counts expanded bytes, so the reported rate is output speed, whatever the blocks'
            // packed size.
            bytes += got;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(bytes);
    state.counters["lz4_decode_MBps"] = corpus.lz4_mbps;
    if (corpus.lz4_hc_mbps > 0) state.counters["lz4_level9_decode_MBps"] = corpus.lz4_hc_mbps;
    // The ratio is packed over raw, so lower is denser. All-literal blocks exceed 1: with one
    // escape in 8 bytes doubled, it is about 1.125.
    size_t packed = 0;
    for (const auto& block : corpus.blocks) packed += block.size();
    state.counters["ratio"] = corpus.raw.empty() ? 0 : static_cast<double>(packed) / corpus.raw.size();
}

void BM_ExpandMedia(benchmark::State& state) { RunExpand(state, MediaCorpus()); }
BENCHMARK(BM_ExpandMedia)->Unit(benchmark::kMillisecond);

void BM_ExpandSynthetic(benchmark::State& state) {
    static const char* const names[] = {"long repeats", "short overlaps", "all literal, escape 1/8",
                                        "all literal, escape 1/4096"};
    state.SetLabel(names[state.range(0)]);
    RunExpand(state, SyntheticCorpus(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ExpandSynthetic)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ApplyKey(benchmark::State& state) {
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)), 0x5A);
    const ArchiveKey key = DeriveKey("r4mzq2wh");
    for (auto _ : state) {
        ApplyKey(buffer.data() + 1, buffer.size() - 1, 13, key);  // an unaligned start, mid-key
        benchmark::ClobberMemory();
    }
    // The first byte is skipped to get the unaligned start, so each iteration handles one byte
    // less than the argument.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) - 1));
}
BENCHMARK(BM_ApplyKey)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Copies the same lengths from the same unaligned start as BM_ApplyKey, so the two rates can be
// read side by side.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(static_cast<size_t>(state.range(0)), 0x5A), to(from.size());
    for (auto _ : state) {
        memcpy(to.data() + 1, from.data() + 1, from.size() - 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) - 1));
}
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);

// An archive with `count` files in IMAGE, built with the kva writer.
std::vector<uint8_t> DirectoryArchive(int count) {
    kva::PackEntry root;
    root.is_directory = true;
    kva::PackEntry image;
    image.name = "image";
    image.is_directory = true;
    for (int i = 0; i < count; ++i) {
        kva::PackEntry file;
        char name[32];
        snprintf(name, sizeof name, "file%04d.png", i);
        file.name = name;
        // Each file is 64 bytes of the low byte of its number; file0257.png, for example, is
        // filled with 0x01.
        file.contents.assign(64, static_cast<uint8_t>(i));
        image.children.push_back(file);
    }
    root.children.push_back(image);
    kva::PackOptions options;
    options.store_only = true;
    return kva::BuildArchive(root, options);
}

void BM_FindFileRecord(benchmark::State& state) {
    std::vector<uint8_t> image = DirectoryArchive(1000);
    Archive archive;
    if (MountArchiveImage(archive, image.data(), image.size(), TESSEL_ARCHIVE_KEY_STRING) != 0) {
        state.SkipWithError("mount failed");
        return;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) {
        char name[40];
        // 617 shares no factor with 1000, so the 1000 paths name each file once in scattered
        // order: 0, 617, 234, 851 and so on. The capitals and the backslash differ from the names
        // given to the writer.
        snprintf(name, sizeof name, "IMAGE\\File%04d.png", (i * 617) % 1000);
        paths.push_back(name);
    }
    size_t next = 0;
    FileRecord record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindFileRecord(archive, paths[next].c_str(), record));
        if (++next == paths.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
    UnmountArchive(archive);
}
BENCHMARK(BM_FindFileRecord);

// A folder with media.K-VA (1000 entries) and the same files loose in
// "loose", made once; the benchmark runs from inside it.
const fs::path& OpenFolder() {
    static const fs::path folder = [] {
        char name[] = "/tmp/tessel-open-bench-XXXXXX";
        const fs::path path = mkdtemp(name);
        const std::vector<uint8_t> archive = DirectoryArchive(1000);
        // The temporary stream closes at the end of this statement, so its data is flushed before
        // any benchmark opens the archive.
        std::ofstream(path / "media.K-VA", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        fs::create_directories(path / "loose" / "image");
        for (int i = 0; i < 1000; ++i) {
            char file[40];
            snprintf(file, sizeof file, "file%04d.png", i);
            std::ofstream(path / "loose" / "image" / file) << std::string(64, 'x');
        }
        return path;
    }();
    return folder;
}

// `path` is relative to OpenFolder, so the working directory of the whole process is switched for
// the run and put back on both ways out. The extension and key are set before the first open, and
// that open is untimed so that one-time work stays out of the loop.
void RunOpens(benchmark::State& state, const FileOps& ops, const char* path) {
    const fs::path previous = fs::current_path();
    fs::current_path(OpenFolder());
    SetArchiveExtension("K-VA");
    SetArchiveKeyString(TESSEL_ARCHIVE_KEY_STRING);
    const FileHandle first = ops.open(path, 0, 0, 0);  // mounts and sets the memo
    if (first == 0) {
        state.SkipWithError("open failed");
        fs::current_path(previous);
        return;
    }
    ops.close(first);
    for (auto _ : state) {
        const FileHandle handle = ops.open(path, 0, 0, 0);
        benchmark::DoNotOptimize(handle);
        ops.close(handle);
    }
    state.SetItemsProcessed(state.iterations());
    fs::current_path(previous);
}

void BM_OpenThroughMemo(benchmark::State& state) {
    // The folder holds media.K-VA but no "media" directory, so this name can be served only from
    // the archive.
    RunOpens(state, ArchiveFileOps(), "media\\image\\file0500.png");
}
BENCHMARK(BM_OpenThroughMemo);

// The path is spelled just as on disk, so ResolvePathOnDisk returns after its first check and
// lists no directory. Another spelling would time the component walk as well.
void BM_OpenPlain(benchmark::State& state) { RunOpens(state, PlainFileOps(), "loose/image/file0500.png"); }
BENCHMARK(BM_OpenPlain);

void BM_OpenLooseThroughArchiveSet(benchmark::State& state) {
    // No archive stands for any folder: every level is tried, then the loose file.
    RunOpens(state, ArchiveFileOps(), "loose\\image\\file0500.png");
}
BENCHMARK(BM_OpenLooseThroughArchiveSet);

}  // namespace

BENCHMARK_MAIN();
