// The RGB565 blitter: span-driven image drawing with SSE2 kernels for
// blending and tinting, eight pixels at a time, and a scalar tail that uses
// the same arithmetic (see blit.h).
#include "platform/blit.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

inline unsigned Red(uint16_t c) { return c >> 11; }
inline unsigned Green(uint16_t c) { return (c >> 5) & 0x3F; }
inline unsigned Blue(uint16_t c) { return c & 0x1F; }

inline uint16_t TintScalar(uint16_t c, const DrawMode& m) {
    return uint16_t(Div255Round(Red(c) * m.tint_r) << 11 | Div255Round(Green(c) * m.tint_g) << 5 |
                    Div255Round(Blue(c) * m.tint_b));
}

inline uint16_t MixScalar(uint16_t dst, uint16_t src, unsigned a) {
    unsigned ia = 255 - a;
    return uint16_t(Div255Round(Red(src) * a + Red(dst) * ia) << 11 |
                    Div255Round(Green(src) * a + Green(dst) * ia) << 5 |
                    Div255Round(Blue(src) * a + Blue(dst) * ia));
}

#if defined(__SSE2__)
struct Lanes {
    __m128i mask5 = _mm_set1_epi16(0x1F);
    __m128i mask6 = _mm_set1_epi16(0x3F);
    __m128i round = _mm_set1_epi16(128);
    __m128i full = _mm_set1_epi16(255);
    __m128i times257 = _mm_set1_epi16(257);
};

// Div255Round in 16-bit lanes: ((x + 128) * 257) >> 16 is the same value as
// ((x + 128) + ((x + 128) >> 8)) >> 8 for every x the blends produce, in two
// instructions instead of four.
inline __m128i Div255(__m128i x, const Lanes& k) {
    return _mm_mulhi_epu16(_mm_add_epi16(x, k.round), k.times257);
}

struct Channels { __m128i r, g, b; };

inline Channels Split(__m128i c, const Lanes& k) {
    return {_mm_srli_epi16(c, 11), _mm_and_si128(_mm_srli_epi16(c, 5), k.mask6), _mm_and_si128(c, k.mask5)};
}
inline __m128i Join(const Channels& c) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(c.r, 11), _mm_slli_epi16(c.g, 5)), c.b);
}

struct TintLanes { __m128i r, g, b; };

inline void TintLanesApply(Channels& s, const TintLanes& t, const Lanes& k) {
    s.r = Div255(_mm_mullo_epi16(s.r, t.r), k);
    s.g = Div255(_mm_mullo_epi16(s.g, t.g), k);
    s.b = Div255(_mm_mullo_epi16(s.b, t.b), k);
}

inline __m128i Mix(__m128i d, const Channels& s, __m128i a, const Lanes& k) {
    Channels dc = Split(d, k);
    __m128i ia = _mm_sub_epi16(k.full, a);
    Channels out{Div255(_mm_add_epi16(_mm_mullo_epi16(s.r, a), _mm_mullo_epi16(dc.r, ia)), k),
                 Div255(_mm_add_epi16(_mm_mullo_epi16(s.g, a), _mm_mullo_epi16(dc.g, ia)), k),
                 Div255(_mm_add_epi16(_mm_mullo_epi16(s.b, a), _mm_mullo_epi16(dc.b, ia)), k)};
    return Join(out);
}

inline __m128i LoadAlpha8(const uint8_t* alpha) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha)), _mm_setzero_si128());
}
#endif

// Source pixels at one alpha for the whole run (opaque spans, or every
// pixel with transparency off), optionally tinted.
template <bool kTint>
void RunConstantAlpha(uint16_t* dst, const uint16_t* src, int n, unsigned a, const DrawMode& m) {
    int i = 0;
#if defined(__SSE2__)
    Lanes k;
    TintLanes t{_mm_set1_epi16(m.tint_r), _mm_set1_epi16(m.tint_g), _mm_set1_epi16(m.tint_b)};
    __m128i av = _mm_set1_epi16(short(a));
    for (; i + 8 <= n; i += 8) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        Channels s = Split(sv, k);
        if constexpr (kTint) TintLanesApply(s, t, k);
        __m128i out;
        if (a == 255) {
            out = Join(s);
        } else {
            out = Mix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), s, av, k);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    if (i < n) {   // the last few pixels go through the same lanes via a small copy
        uint16_t d8[8] = {}, s8[8] = {};
        int rest = n - i;
        std::memcpy(d8, dst + i, size_t(rest) * 2);
        std::memcpy(s8, src + i, size_t(rest) * 2);
        RunConstantAlpha<kTint>(d8, s8, 8, a, m);
        std::memcpy(dst + i, d8, size_t(rest) * 2);
    }
#else
    for (; i < n; ++i) {
        uint16_t s = kTint ? TintScalar(src[i], m) : src[i];
        dst[i] = a == 255 ? s : MixScalar(dst[i], s, a);
    }
#endif
}

// Source pixels each with their own alpha, scaled by the blend level.
template <bool kTint, bool kLevel>
void RunPixelAlpha(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, const DrawMode& m) {
    unsigned level = unsigned(m.level);
    int i = 0;
#if defined(__SSE2__)
    Lanes k;
    TintLanes t{_mm_set1_epi16(m.tint_r), _mm_set1_epi16(m.tint_g), _mm_set1_epi16(m.tint_b)};
    __m128i lv = _mm_set1_epi16(short(level));
    for (; i + 8 <= n; i += 8) {
        __m128i a = LoadAlpha8(alpha + i);
        if constexpr (kLevel) a = Div255(_mm_mullo_epi16(a, lv), k);
        Channels s = Split(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), k);
        if constexpr (kTint) TintLanesApply(s, t, k);
        __m128i out = Mix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), s, a, k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
    if (i < n) {
        uint16_t d8[8] = {}, s8[8] = {};
        uint8_t a8[8] = {};
        int rest = n - i;
        std::memcpy(d8, dst + i, size_t(rest) * 2);
        std::memcpy(s8, src + i, size_t(rest) * 2);
        std::memcpy(a8, alpha + i, size_t(rest));
        RunPixelAlpha<kTint, kLevel>(d8, s8, a8, 8, m);
        std::memcpy(dst + i, d8, size_t(rest) * 2);
    }
#else
    for (; i < n; ++i) {
        unsigned a = kLevel ? Div255Round(alpha[i] * level) : alpha[i];
        uint16_t s = kTint ? TintScalar(src[i], m) : src[i];
        dst[i] = MixScalar(dst[i], s, a);
    }
#endif
}

// Copies a run of pixels. Short runs (the spans of keyed pictures and
// sprites) are copied inline, the last few bytes by an overlapping move,
// which costs less than a call per run; long rows go to memcpy.
inline void CopyRun(uint16_t* dst, const uint16_t* src, int n) {
#if defined(__SSE2__)
    if (n >= 8 && n <= 24) {
        int i = 0;
        for (; i + 8 <= n; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        if (i < n)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 8),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 8)));
        return;
    }
    if (n < 8) {
        for (int i = 0; i < n; ++i) dst[i] = src[i];
        return;
    }
#endif
    std::memcpy(dst, src, size_t(n) * sizeof(uint16_t));
}

void DrawOpaqueRun(uint16_t* dst, const uint16_t* src, int n, const DrawMode& m) {
    if (m.Tinted()) {
        RunConstantAlpha<true>(dst, src, n, unsigned(m.level), m);
    } else if (m.level == 255) {
        CopyRun(dst, src, n);
    } else {
        RunConstantAlpha<false>(dst, src, n, unsigned(m.level), m);
    }
}

void DrawPartialRun(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n, const DrawMode& m) {
    bool tint = m.Tinted(), level = m.level != 255;
    if (tint && level) RunPixelAlpha<true, true>(dst, src, alpha, n, m);
    else if (tint) RunPixelAlpha<true, false>(dst, src, alpha, n, m);
    else if (level) RunPixelAlpha<false, true>(dst, src, alpha, n, m);
    else RunPixelAlpha<false, false>(dst, src, alpha, n, m);
}

// Runs of opaque or clear pixels shorter than this are folded into the
// partial spans around them: the blend kernel handles them correctly, and
// fewer spans cost less than a change of kernel every few pixels.
constexpr int kShortestSolidRun = 16;
// Rows of sprites up to this width are drawn as one partial span when they
// have any partial pixel.
constexpr int kNarrowRow = 32;

}  // namespace

uint16_t BlendPixel(uint16_t dst, uint16_t src, unsigned alpha, const DrawMode& mode) {
    unsigned a = Div255Round(alpha * unsigned(mode.level));
    return MixScalar(dst, TintScalar(src, mode), a);
}

void BuildSpans(Image& image) {
    image.spans.clear();
    image.row_first_span.assign(size_t(image.height) + 1, 0);
    const ImagePixels& px = *image.pixels;
    std::vector<Span> row;
    for (int r = 0; r < image.height; ++r) {
        image.row_first_span[r] = uint32_t(image.spans.size());
        const uint8_t* alpha = px.alpha.data() + size_t(image.y + r) * px.width + image.x;
        row.clear();
        for (int c = 0; c < image.width; ++c) {
            Span::Kind kind = alpha[c] == 255 ? Span::Opaque : alpha[c] == 0 ? Span::Clear : Span::Partial;
            if (!row.empty() && row.back().kind == kind) ++row.back().length;
            else row.push_back({uint16_t(c), 1, kind});
        }
        // In a narrow row with partial pixels, everything between the first
        // and the last drawn pixel is one partial span: a few passes of the
        // blend kernel cost less than switching kernels.
        bool any_partial = false;
        for (const Span& s : row) any_partial = any_partial || s.kind == Span::Partial;
        if (any_partial && image.width <= kNarrowRow) {
            size_t first = row.front().kind == Span::Clear ? 1 : 0;
            size_t last = row.back().kind == Span::Clear ? row.size() - 1 : row.size();
            Span middle{row[first].x, uint16_t(row[last - 1].x + row[last - 1].length - row[first].x), Span::Partial};
            std::vector<Span> trimmed;
            if (first == 1) trimmed.push_back(row.front());
            trimmed.push_back(middle);
            if (last < row.size()) trimmed.push_back(row.back());
            row.swap(trimmed);
        }
        // Fold short solid runs that touch a partial run into it.
        for (size_t i = 0; i < row.size(); ++i) {
            bool next_to_partial = (i > 0 && row[i - 1].kind == Span::Partial) ||
                                   (i + 1 < row.size() && row[i + 1].kind == Span::Partial);
            if (row[i].kind != Span::Partial && row[i].length < kShortestSolidRun && next_to_partial)
                row[i].kind = Span::Partial;
        }
        for (const Span& s : row) {
            if (!image.spans.empty() && image.spans.size() > image.row_first_span[r] &&
                image.spans.back().kind == s.kind) {
                image.spans.back().length = uint16_t(image.spans.back().length + s.length);
            } else {
                image.spans.push_back(s);
            }
        }
    }
    image.row_first_span[image.height] = uint32_t(image.spans.size());
}

namespace {

// Images up to this many pixels keep tinted copies of their colours.
constexpr long long kLargestTintedCopy = 256 * 256;

// The image's colours in the mode's tint, made on first use of that tint.
const std::vector<uint16_t>& TintedCopy(const Image& image, const DrawMode& mode) {
    for (const TintedColors& t : image.tinted)
        if (t.valid && t.r == mode.tint_r && t.g == mode.tint_g && t.b == mode.tint_b) return t.color;
    TintedColors& t = image.tinted[image.next_tinted];
    image.next_tinted = uint8_t((image.next_tinted + 1) % 4);
    t.valid = true;
    t.r = mode.tint_r;
    t.g = mode.tint_g;
    t.b = mode.tint_b;
    t.color.resize(size_t(image.width) * size_t(image.height));
    const ImagePixels& px = *image.pixels;
    for (int r = 0; r < image.height; ++r) {
        const uint16_t* src = px.color.data() + size_t(image.y + r) * size_t(px.width) + size_t(image.x);
        RunConstantAlpha<true>(t.color.data() + size_t(r) * size_t(image.width), src, image.width, 255, mode);
    }
    return t.color;
}

}  // namespace

void BlitImage(uint16_t* surface, int surface_width, int surface_height, int pitch,
               const Image& image, int x, int y, bool transparent, const DrawMode& mode) {
    if (mode.level <= 0 || !image.pixels) return;
    // Clip in 64-bit so that positions near the int limits cannot overflow.
    long long left = std::max<long long>(0, -static_cast<long long>(x));
    long long top = std::max<long long>(0, -static_cast<long long>(y));
    long long right = std::min<long long>(image.width, static_cast<long long>(surface_width) - x);
    long long bottom = std::min<long long>(image.height, static_cast<long long>(surface_height) - y);
    if (left >= right || top >= bottom) return;
    int c0 = int(left), c1 = int(right);

    const ImagePixels& px = *image.pixels;
    // Colours come from the shared pixels, or from a tinted copy of the
    // rectangle, which is then drawn untinted.
    DrawMode m = mode;
    const uint16_t* colors = px.color.data() + size_t(image.y) * size_t(px.width) + size_t(image.x);
    size_t color_stride = size_t(px.width);
    if (mode.Tinted() && static_cast<long long>(image.width) * image.height <= kLargestTintedCopy) {
        colors = TintedCopy(image, mode).data();
        color_stride = size_t(image.width);
        m.tint_r = m.tint_g = m.tint_b = 255;
    }
    for (int r = int(top); r < int(bottom); ++r) {
        // dst points at the first visible column (image column c0).
        uint16_t* dst = surface + size_t(y + r) * size_t(pitch) + size_t(x + c0);
        const uint16_t* color = colors + size_t(r) * color_stride;
        const uint8_t* alpha = px.alpha.data() + size_t(image.y + r) * size_t(px.width) + size_t(image.x);
        if (!transparent) {
            DrawOpaqueRun(dst, color + c0, c1 - c0, m);
            continue;
        }
        for (uint32_t i = image.row_first_span[r]; i < image.row_first_span[r + 1]; ++i) {
            const Span& s = image.spans[i];
            int a = std::max<int>(s.x, c0), b = std::min<int>(s.x + s.length, c1);
            if (a >= b || s.kind == Span::Clear) continue;
            if (s.kind == Span::Opaque) DrawOpaqueRun(dst + (a - c0), color + a, b - a, m);
            else DrawPartialRun(dst + (a - c0), color + a, alpha + a, b - a, m);
        }
    }
}

void BlendSolid(uint16_t* dst, int count, uint16_t color, int level) {
    if (level >= 255) {
        std::fill(dst, dst + count, color);
        return;
    }
    for (int i = 0; i < count; ++i) dst[i] = MixScalar(dst[i], color, unsigned(level));
}

uint16_t TintColor(uint16_t color, const DrawMode& mode) { return TintScalar(color, mode); }

}  // namespace kit
