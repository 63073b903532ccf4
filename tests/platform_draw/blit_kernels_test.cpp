// Every kernel set this processor can run (not only the one the blitter
// picks) against the one-pixel reference, BlendPixel: all alphas, levels and
// tint values, runs of odd lengths around each set's step, at an odd address,
// and not a pixel written outside the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "platform/draw/blit.h"
#include "platform/draw/blit_kernels.h"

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

// A whole image walked span by span at level 255, untinted: opaque runs of
// every length copied, partial ones blended, clear ones left alone, with the
// image's rectangle inside a wider picture and rows above the screen's first.
TEST_P(Kernels, DrawSpansMatchesReferenceOverAWholeImage) {
    const BlitKernels& k = *GetParam();
    std::mt19937 random(5);
    auto pixels = std::make_shared<kit::ImagePixels>();
    pixels->width = 301, pixels->height = 40, pixels->has_alpha_channel = true;
    pixels->color.resize(301 * 40);
    pixels->alpha.resize(301 * 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 301;) {
            int run = 1 + int(random() % 70);   // short runs, and runs past each set's widest copy
            unsigned kind = random() % 3;
            for (int i = 0; i < run && x < 301; ++i, ++x) {
                pixels->color[size_t(y) * 301 + x] = uint16_t(random());
                pixels->alpha[size_t(y) * 301 + x] = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(1 + random() % 254);
            }
        }
    }
    kit::Image image;
    image.pixels = pixels;
    image.x = 3, image.y = 2, image.width = 290, image.height = 36;
    kit::BuildSpans(image);

    const int pitch = 320, rows = 40, top = 5;   // the image's row `top` lands on the screen's first row
    std::vector<uint16_t> screen(size_t(pitch) * rows), before;
    for (uint16_t& p : screen) p = uint16_t(random());
    before = screen;
    const size_t corner = size_t(image.y) * 301 + size_t(image.x);
    const ptrdiff_t origin = -ptrdiff_t(top) * pitch + 7;
    kit::SpanWalk walk{screen.data(), origin, size_t(pitch), pixels->color.data() + corner, 301,
                       pixels->alpha.data() + corner, 301, image.spans.data() + image.row_first_span[top],
                       image.spans.data() + image.row_first_span[image.height]};
    k.draw_spans(walk);
    kit::DrawMode plain;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < pitch; ++x) {
            int r = y + top, c = x - 7;
            uint16_t want = before[size_t(y) * pitch + x];
            if (r < image.height && c >= 0 && c < image.width) {
                size_t at = corner + size_t(r) * 301 + size_t(c);
                want = kit::BlendPixel(want, pixels->color[at], pixels->alpha[at], plain);
            }
            ASSERT_EQ(screen[size_t(y) * pitch + x], want) << "at " << x << "," << y;
        }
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
