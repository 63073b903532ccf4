// Scaling the frame in one pass on the processor; see sharp_scaler.h.
#include "platform/video/sharp_scaler.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

// `weight` / kBlendSteps of the way from a to b, per channel, rounded; the
// three channels share one 64-bit multiplication, in lanes of 21 bits that
// hold 255 * kBlendSteps.
inline uint64_t Lanes(uint32_t color) {
    return (color & 0xFF) | static_cast<uint64_t>(color & 0xFF00) << 13 | static_cast<uint64_t>(color & 0xFF0000) << 26;
}

inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
    constexpr int kShift = 12;
    static_assert(1 << kShift == kBlendSteps);
    constexpr uint64_t kHalf = uint64_t{1} << (kShift - 1);
    const uint64_t mixed = Lanes(a) * (kBlendSteps - weight) + Lanes(b) * weight + (kHalf | kHalf << 21 | kHalf << 42);
    return 0xFF000000u | static_cast<uint32_t>(mixed >> kShift & 0xFF) |
           static_cast<uint32_t>(mixed >> (kShift + 21) & 0xFF) << 8 |
           static_cast<uint32_t>(mixed >> (kShift + 42) & 0xFF) << 16;
}

// Two widened rows mixed into a blended one: a third of the output rows at
// full HD, so four pixels at a time where the processor has SSE2.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
    int x = 0;
#if defined(__SSE2__)
    // Per channel in 16-bit lanes: a * 64 plus the high half of
    // (b - a) * 128 times weight * 8, which is (b - a) * weight / 4096 in
    // 1/64 steps (rounded down by less than 1/64), then rounded to a step.
    const __m128i zero = _mm_setzero_si128();
    const __m128i scaled_weight = _mm_set1_epi16(static_cast<int16_t>(weight << 3));
    const __m128i half_step = _mm_set1_epi16(32);
    const auto mix_half = [&](__m128i from, __m128i to) {
        const __m128i change = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 7), scaled_weight);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(from, 6), change), half_step), 6);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = mix_half(_mm_unpacklo_epi8(from, zero), _mm_unpacklo_epi8(to, zero));
        const __m128i high = mix_half(_mm_unpackhi_epi8(from, zero), _mm_unpackhi_epi8(to, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) out[x] = Mix(a[x], b[x], weight);
}

}  // namespace

void SharpScaler::Resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width > 0 && height > 0 ? width : 0;
    height_ = width > 0 && height > 0 ? height : 0;
    rows_ = SharpAxisPlan(kPictureHeight, height_);
    // Along a row: the frame pixel each output pixel copies, then the few
    // that blend two.
    const SharpAxis columns = SharpAxisPlan(kPictureWidth, width_);
    column_source_.clear();
    column_blends_.clear();
    for (int p = 0; p < kPictureWidth; ++p) {
        column_source_.insert(column_source_.end(), columns.repeats[p], static_cast<uint16_t>(p));
        if (columns.blend[p] == 0) continue;
        column_blends_.push_back({static_cast<uint16_t>(column_source_.size()), static_cast<uint16_t>(p),
                                  columns.blend[p]});
        column_source_.push_back(static_cast<uint16_t>(p));
    }
    spare_rows_.assign(2 * static_cast<size_t>(width_), 0);
}

void SharpScaler::WidenRow(const uint32_t* frame_row, uint32_t* out) const {
    const uint16_t* source = column_source_.data();
    for (int x = 0; x < width_; ++x) out[x] = frame_row[source[x]];
    // The plan never blends past the last pixel.
    for (const Blend& blend : column_blends_)
        out[blend.x] = Mix(frame_row[blend.from], frame_row[blend.from + 1], blend.weight);
}

void SharpScaler::Scale(const uint32_t* frame, int frame_pitch, uint32_t* out, int out_pitch) const {
    if (width_ == 0) return;
    const auto frame_row = [&](int row) {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(frame) +
                                                 static_cast<std::ptrdiff_t>(row) * frame_pitch);
    };
    const auto out_row = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<std::ptrdiff_t>(y) * out_pitch);
    };
    // Where frame row `row` is widened: into its first output row, or aside
    // when it has none of its own (it only shows blended).
    const auto home = [&](int row, int y) {
        return rows_.repeats[row] > 0 ? out_row(y) : spare_rows_.data() + static_cast<size_t>(row & 1) * width_;
    };
    const size_t row_bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    const uint32_t* widened = nullptr;   // frame row `row`, widened
    int y = 0;
    for (int row = 0; row < kPictureHeight; ++row) {
        if (!widened) {
            uint32_t* into = home(row, y);
            WidenRow(frame_row(row), into);
            widened = into;
        }
        for (int n = rows_.repeats[row]; n > 0; --n, ++y)
            if (out_row(y) != widened) std::memcpy(out_row(y), widened, row_bytes);
        if (rows_.blend[row] != 0) {
            // The next row is widened now, into its own place below the blend.
            uint32_t* next = home(row + 1, y + 1);
            WidenRow(frame_row(row + 1), next);
            MixRows(widened, next, rows_.blend[row], out_row(y), width_);
            ++y;
            widened = next;
        } else {
            widened = nullptr;
        }
    }
}

}  // namespace kit
