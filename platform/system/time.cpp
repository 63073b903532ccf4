// The kit's clock, sleep, random numbers and local date and time.
#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>

#include "platform/headless/headless_drive.h"
#include "platform/kit_internal.h"
#include "platform/kit_time.h"
#include "platform/system/main_loop.h"

namespace {

std::mt19937 generator;
bool generator_seeded = false;
// Audio samples owed to the headless capture, in tenths (44.1 per ms).
int64_t headless_sample_tenths = 0;

std::mt19937& Generator() {
    if (!generator_seeded) {
        // Seeded from the clock, so every run plays differently unless a
        // seed was given.
        auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        generator.seed(static_cast<unsigned>(ticks ^ (ticks >> 32)));
        generator_seeded = true;
    }
    return generator;
}

}  // namespace

int KitNowMs() {
    int64_t ms = kit::Headless() ? kit::HeadlessClockMs() : kit::MonotonicMs();
    return static_cast<int>(ms & 0x7FFFFFFF);
}

void KitSleepMs(int ms) {
    if (ms <= 0) return;
    if (kit::Headless()) {
        kit::AdvanceHeadlessClock(ms);
        headless_sample_tenths += static_cast<int64_t>(ms) * 441;
        int samples = static_cast<int>(headless_sample_tenths / 10);
        headless_sample_tenths %= 10;
        if (samples > 0) kit::MixHeadlessAudio(samples);
        return;
    }
    kit::WaitMs(ms);
}

void KitSeedRandom(unsigned seed) {
    generator.seed(seed);
    generator_seeded = true;
}

// 0..max from the generator's next numbers, the same on every standard
// library: std::uniform_int_distribution's algorithm is each library's own
// (libc++ in the browser build draws other numbers than libstdc++). This is
// libstdc++'s: the high half of number x range, drawing again on the few low
// halves that would favour some results.
int KitRandom(int max) {
    if (max <= 0) return 0;
    std::mt19937& generator = Generator();
    const uint32_t range = static_cast<uint32_t>(max) + 1;
    uint64_t product = uint64_t{static_cast<uint32_t>(generator())} * range;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < range) {
        const uint32_t threshold = static_cast<uint32_t>(0u - range) % range;
        while (low < threshold) {
            product = uint64_t{static_cast<uint32_t>(generator())} * range;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int>(product >> 32);
}

// The standard library writes the engine as text, its words and then its
// position; that text is the one complete and exact view of the state.
void KitSaveRandomState(uint32_t words[KitRandomStateWords]) {
    std::ostringstream text;
    text << Generator();
    std::istringstream read(text.str());
    for (int i = 0; i < KitRandomStateWords; ++i) {
        unsigned long word = 0;
        read >> word;
        words[i] = static_cast<uint32_t>(word);
    }
}

int KitRestoreRandomState(const uint32_t words[KitRandomStateWords]) {
    if (words[KitRandomStateWords - 1] > std::mt19937::state_size) return -1;
    std::ostringstream text;
    for (int i = 0; i < KitRandomStateWords; ++i) text << words[i] << ' ';
    std::istringstream read(text.str());
    std::mt19937 restored;
    read >> restored;
    if (read.fail()) return -1;
    generator = restored;
    generator_seeded = true;
    return 0;
}

void KitLocalDateTime(KitDateTime* out) {
    if (!out) return;
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    *out = KitDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec};
}
