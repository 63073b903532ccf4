/*
 * Splits the drawing of a picture into stretches of neighbouring pixels, then copies or averages
 * those stretches with the widest moves the processor has. WrittenRuns decides from alpha and
 * level alone and stores pixel offsets, not pointers, so LimitPass can replay the runs on a
 * 640-wide 16-bit screen and a 16-bit copy of the same picture. LimitPass hands the whole list to
 * one of three passes that differ mainly in step width. The passes check no bounds: every run must
 * lie inside both buffers.
 */
#include "limit_pass.h"

#include <immintrin.h>

#include <cstring>

namespace bench {

std::vector<WrittenRun> WrittenRuns(const Picture& p, const std::vector<std::pair<int, int>>& at, int level) {
    std::vector<WrittenRun> runs;
    for (auto [x0, y0] : at) {
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width;) {
                uint8_t a = p.rgba[(size_t(y) * p.width + x) * 4 + 3];
                // A clear pixel writes nothing, so it ends a run and leaves a gap between this run
                // and the next.
                if (a == 0) {
                    ++x;
                    continue;
                }
                // At level 255, alphas 255, 255, 128, 0 give a copied run of two, a blended run of
                // one and a gap; at level 128 the first three form one blended run.
                bool blend = a != 255 || level != 255;
                int end = x;
                // The pixel at x passes its own test, so end moves on by at least one and the
                // outer loop cannot stall.
                while (end < p.width) {
                    uint8_t b = p.rgba[(size_t(y) * p.width + end) * 4 + 3];
                    if (b == 0 || (b != 255 || level != 255) != blend) break;
                    ++end;
                }
                const WrittenRun run{uint32_t((y0 + y) * 640 + x0 + x), uint32_t(y * p.width + x), uint32_t(end - x), blend};
                // A run that goes on where the last one ended, on the screen
                // and in the picture (rows of a screen-wide picture), is one.
                if (!runs.empty() && runs.back().blend == blend && runs.back().screen + runs.back().length == run.screen &&
                    runs.back().picture + runs.back().length == run.picture) {
                    // An opaque 640 x 480 picture at the origin, drawn at level 255, ends up as
                    // one run of 307200 pixels. A 24-wide sprite keeps its rows apart, since the
                    // screen offset moves on by 640 a row and the picture offset by 24.
                    runs.back().length += run.length;
                } else {
                    runs.push_back(run);
                }
                x = end;
            }
        }
    }
    return runs;
}

namespace {

// The widest loops this processor runs; each run takes the widest moves that
// fit it, the last one overlapping the one before, and long copies memcpy.
__attribute__((target("avx2"))) void PassAvx2(uint16_t* screen, const uint16_t* picture,
                                             const std::vector<WrittenRun>& runs) {
    for (const WrittenRun& r : runs) {
        uint16_t* d = screen + r.screen;
        const uint16_t* s = picture + r.picture;
        int n = int(r.length);
        if (!r.blend) {
            // From one to eight moves of 16 pixels are done here; shorter and longer copies go to
            // memcpy.
            if (n >= 16 && n <= 128) {
                // The loop stops short of the last 16 pixels, which the store after it writes so
                // as to end exactly at n. For n = 40 the moves start at 0, 16 and 24; for n = 16
                // the loop does nothing.
                for (int i = 0; i < n - 16; i += 16)
                    _mm256_storeu_si256((__m256i*)(d + i), _mm256_loadu_si256((const __m256i*)(s + i)));
                _mm256_storeu_si256((__m256i*)(d + n - 16), _mm256_loadu_si256((const __m256i*)(s + n - 16)));
            } else {
                std::memcpy(d, s, size_t(n) * 2);
            }
            continue;
        }
        // Below 16 pixels n - 16 would be negative and the wide step would start before the run.
        // The + 1 rounds halves up, as _mm256_avg_epu16 does, and the sum is an int, so it cannot
        // overflow.
        if (n < 16) {
            for (int i = 0; i < n; ++i) d[i] = uint16_t((d[i] + s[i] + 1) >> 1);
            continue;
        }
        // The last step overlaps the one before: the same bytes moved, with
        // no narrower tail.
        for (int i = 0; i < n; i += 16) {
            int at = i + 16 <= n ? i : n - 16;
            _mm256_storeu_si256((__m256i*)(d + at), _mm256_avg_epu16(_mm256_loadu_si256((const __m256i*)(d + at)),
                                                                     _mm256_loadu_si256((const __m256i*)(s + at))));
        }
    }
}

// The target attribute lets this one function use AVX-512 without building the file for it, so it
// may be called only after the processor check in LimitPass.
__attribute__((target("avx512f,avx512bw"))) void PassAvx512(uint16_t* screen, const uint16_t* picture,
                                                            const std::vector<WrittenRun>& runs) {
    for (const WrittenRun& r : runs) {
        uint16_t* d = screen + r.screen;
        const uint16_t* s = picture + r.picture;
        int n = int(r.length);
        if (n < 32) {   // what the AVX2 pass does
            if (!r.blend && n >= 16) {
                // Two moves cover any length from 16 to 31: for n = 20 they write pixels 0 to 15
                // and 4 to 19.
                _mm256_storeu_si256((__m256i*)d, _mm256_loadu_si256((const __m256i*)s));
                _mm256_storeu_si256((__m256i*)(d + n - 16), _mm256_loadu_si256((const __m256i*)(s + n - 16)));
            } else if (r.blend && n >= 16) {
                for (int at : {0, n - 16})
                    _mm256_storeu_si256((__m256i*)(d + at), _mm256_avg_epu16(_mm256_loadu_si256((const __m256i*)(d + at)),
                                                                             _mm256_loadu_si256((const __m256i*)(s + at))));
            } else if (!r.blend) {
                std::memcpy(d, s, size_t(n) * 2);
            } else {
                for (int i = 0; i < n; ++i) d[i] = uint16_t((d[i] + s[i] + 1) >> 1);
            }
            continue;
        }
        // Again eight full moves, here 256 pixels, are the most done by hand before memcpy takes
        // over.
        if (!r.blend && n > 256) {
            std::memcpy(d, s, size_t(n) * 2);
            continue;
        }
        for (int i = 0; i < n; i += 32) {
            int at = i + 32 <= n ? i : n - 32;
            __m512i v = _mm512_loadu_si512(s + at);
            if (r.blend) v = _mm512_avg_epu16(v, _mm512_loadu_si512(d + at));
            _mm512_storeu_si512(d + at, v);
        }
    }
}

// Needs no target attribute, as SSE2 belongs to every x86-64 processor.
void PassSse2(uint16_t* screen, const uint16_t* picture, const std::vector<WrittenRun>& runs) {
    for (const WrittenRun& r : runs) {
        uint16_t* d = screen + r.screen;
        const uint16_t* s = picture + r.picture;
        int n = int(r.length);
        if (!r.blend) {
            if (n >= 8 && n <= 64) {
                for (int i = 0; i < n - 8; i += 8) _mm_storeu_si128((__m128i*)(d + i), _mm_loadu_si128((const __m128i*)(s + i)));
                _mm_storeu_si128((__m128i*)(d + n - 8), _mm_loadu_si128((const __m128i*)(s + n - 8)));
            } else {
                std::memcpy(d, s, size_t(n) * 2);
            }
            continue;
        }
        if (n < 8) {
            for (int i = 0; i < n; ++i) d[i] = uint16_t((d[i] + s[i] + 1) >> 1);
            continue;
        }
        for (int i = 0; i < n; i += 8) {
            int at = i + 8 <= n ? i : n - 8;
            _mm_storeu_si128((__m128i*)(d + at),
                             _mm_avg_epu16(_mm_loadu_si128((const __m128i*)(d + at)), _mm_loadu_si128((const __m128i*)(s + at))));
        }
    }
}

}  // namespace

void LimitPass(uint16_t* screen, const uint16_t* picture, const std::vector<WrittenRun>& runs) {
    // Static, so the processor is asked once and not inside every timed pass. AVX-512BW implies
    // the AVX-512F that PassAvx512 also uses.
    static const bool avx512 = __builtin_cpu_supports("avx512bw"), avx2 = __builtin_cpu_supports("avx2");
    if (avx512) PassAvx512(screen, picture, runs);
    else if (avx2) PassAvx2(screen, picture, runs);
    else PassSse2(screen, picture, runs);
}

}  // namespace bench
