// Every kernel set this processor can run (not only the one the blitter
// picks) against the one-pixel reference, BlendPixel: all alphas, levels and
// tint values, runs of odd lengths around each set's step, at an odd address,
// and not a pixel written outside the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "platform/blit.h"
#include "platform/blit_kernels.h"

namespace {

using kit::BlitKernels;

// Around the steps of 8, 16 and 32 pixels, and long runs (copies over 256
// pixels go to memcpy).
const int kLengths[] = {0, 1, 2, 3, 5, 7, 8, 9, 13, 15, 16, 17, 24, 31, 32, 33, 47, 63, 64, 65, 250, 300};
constexpr int kGuard = 40;   // untouched pixels on each side of a run

kit::DrawMode Level(unsigned level) {
    kit::DrawMode mode;
    mode.level = int(level);
    return mode;
}

struct Buffers {
    std::vector<uint16_t> dst, src, before;
    std::vector<uint8_t> alpha;
    Buffers(std::mt19937& random, int n)
        : dst(size_t(n) + 2 * kGuard), src(size_t(n) + 1), before(), alpha(size_t(n) + 1) {
        for (uint16_t& p : dst) p = uint16_t(random());
        for (uint16_t& p : src) p = uint16_t(random());
        for (size_t i = 0; i < alpha.size(); ++i) {
            unsigned pick = random() % 4;   // opaque and clear pixels amid the partial ones
            alpha[i] = pick == 0 ? 255 : pick == 1 ? 0 : uint8_t(random());
        }
        before = dst;
    }
    uint16_t* Run() { return dst.data() + kGuard + 1; }   // odd address
    // The pixels outside the run are as they were.
    void ExpectGuardsKept(int n) const {
        for (int i = 0; i < kGuard + 1; ++i) ASSERT_EQ(dst[size_t(i)], before[size_t(i)]) << "before the run";
        for (size_t i = size_t(kGuard + 1 + n); i < dst.size(); ++i) ASSERT_EQ(dst[i], before[i]) << "after the run";
    }
};

class Kernels : public ::testing::TestWithParam<const BlitKernels*> {};

TEST_P(Kernels, MixConstantMatchesReferenceAtEveryAlpha) {
    const BlitKernels& k = *GetParam();
    std::mt19937 random(1);
    for (unsigned a = 0; a <= 255; ++a) {
        for (int n : kLengths) {
            Buffers b(random, n);
            k.mix_constant(b.Run(), b.src.data() + 1, n, a);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(b.Run()[i], kit::BlendPixel(b.before[size_t(kGuard + 1 + i)], b.src[size_t(1 + i)], 255, Level(a)))
                    << "alpha " << a << ", run of " << n << ", pixel " << i;
            b.ExpectGuardsKept(n);
        }
    }
}

TEST_P(Kernels, MixAlphaMatchesReferenceAtEveryLevel) {
    const BlitKernels& k = *GetParam();
    std::mt19937 random(2);
    for (unsigned level = 0; level <= 255; ++level) {
        for (int n : kLengths) {
            Buffers b(random, n);
            k.mix_alpha(b.Run(), b.src.data() + 1, b.alpha.data() + 1, n, level);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(b.Run()[i], kit::BlendPixel(b.before[size_t(kGuard + 1 + i)], b.src[size_t(1 + i)],
                                                      b.alpha[size_t(1 + i)], Level(level)))
                    << "level " << level << ", alpha " << int(b.alpha[size_t(1 + i)]) << ", run of " << n << ", pixel " << i;
            b.ExpectGuardsKept(n);
        }
    }
}

TEST_P(Kernels, MixAlphaCoversEveryAlpha) {
    const BlitKernels& k = *GetParam();
    std::mt19937 random(3);
    for (unsigned level : {255u, 200u, 128u, 1u}) {
        Buffers b(random, 256 * 8);
        for (size_t i = 0; i < 256 * 8; ++i) b.alpha[1 + i] = uint8_t(i / 8);
        k.mix_alpha(b.Run(), b.src.data() + 1, b.alpha.data() + 1, 256 * 8, level);
        for (int i = 0; i < 256 * 8; ++i)
            ASSERT_EQ(b.Run()[i], kit::BlendPixel(b.before[size_t(kGuard + 1 + i)], b.src[size_t(1 + i)], uint8_t(i / 8),
                                                  Level(level)))
                << "level " << level << ", alpha " << i / 8;
    }
}

TEST_P(Kernels, TintMatchesReferenceForEveryValueAndColour) {
    const BlitKernels& k = *GetParam();
    std::mt19937 random(4);
    // Every tint value on each channel, on random pixels of odd run lengths.
    for (unsigned t = 0; t <= 255; ++t) {
        for (int n : kLengths) {
            Buffers b(random, n);
            uint8_t r = uint8_t(t), g = uint8_t(255 - t), bl = uint8_t(t * 7);
            k.tint(b.Run(), b.src.data() + 1, n, r, g, bl);
            kit::DrawMode mode;
            mode.tint_r = r, mode.tint_g = g, mode.tint_b = bl;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(b.Run()[i], kit::BlendPixel(0, b.src[size_t(1 + i)], 255, mode)) << "tint " << t << ", pixel " << i;
            b.ExpectGuardsKept(n);
        }
    }
    // Every colour under a few tints.
    std::vector<uint16_t> all(65536), out(65536);
    for (size_t i = 0; i < all.size(); ++i) all[i] = uint16_t(i);
    for (auto [r, g, bl] : {std::array<uint8_t, 3>{255, 255, 255}, {1, 128, 254}, {77, 0, 200}}) {
        k.tint(out.data(), all.data(), 65536, r, g, bl);
        kit::DrawMode mode;
        mode.tint_r = r, mode.tint_g = g, mode.tint_b = bl;
        for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(out[i], kit::BlendPixel(0, all[i], 255, mode)) << "colour " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Runnable, Kernels, ::testing::ValuesIn(kit::RunnableKernels()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(KernelChoice, BlitterUsesTheWidestRunnableSet) {
    std::vector<const BlitKernels*> sets = kit::RunnableKernels();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(&kit::ActiveKernels(), sets.back());
#if defined(__x86_64__)
    EXPECT_EQ(sets.size() >= 2 ? sets[1] : nullptr, &kit::kSse2Kernels) << "SSE2 is part of every x86-64 processor";
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, std::find(sets.begin(), sets.end(), &kit::kAvx2Kernels) != sets.end());
    EXPECT_EQ(__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"),
              std::find(sets.begin(), sets.end(), &kit::kAvx512Kernels) != sets.end());
#endif
}

}  // namespace
