// Scaling the frame in one pass on the processor; see sharp_scaler.h.
#include "platform/video/sharp_scaler.h"

#include <algorithm>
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

#if defined(__SSE2__)
// SSE2's mix, per channel in 16-bit lanes: from * 64 plus the high half of
// (to - from) * 128 times weight * 8 (`weights`, one per lane), which is
// (to - from) * weight / 4096 in 1/64 steps (rounded down by less than
// 1/64), then rounded to a step.
inline __m128i MixLanes(__m128i from, __m128i to, __m128i weights) {
    const __m128i change = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 7), weights);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(from, 6), change), _mm_set1_epi16(32)), 6);
}
#endif

// Two widened rows mixed into a blended one: a third of the output rows at
// full HD, so four pixels at a time where the processor has SSE2.
void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set1_epi16(static_cast<int16_t>(weight << 3));
    for (; x + 4 <= width; x += 4) {
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = MixLanes(_mm_unpacklo_epi8(from, zero), _mm_unpacklo_epi8(to, zero), weights);
        const __m128i high = MixLanes(_mm_unpackhi_epi8(from, zero), _mm_unpackhi_epi8(to, zero), weights);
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
    columns_ = SharpAxisPlan(kPictureWidth, width_);
    // Where along a row the blended pixels go, what they mix, and their
    // weights as the SSE2 mix takes them (four lanes each).
    column_blends_.clear();
    column_weights_.clear();
    int x = 0;
    for (int p = 0; p < kPictureWidth; ++p) {
        x += columns_.repeats[p];
        if (columns_.blend[p] == 0) continue;
        column_blends_.push_back({static_cast<uint16_t>(x++), static_cast<uint16_t>(p), columns_.blend[p]});
        column_weights_.insert(column_weights_.end(), 4, static_cast<int16_t>(columns_.blend[p] << 3));
    }
    // Where each frame pixel's run starts, and how many frame pixels from
    // the left may be stored four at a time: while every run is at most
    // four long and the store stays inside the row.
    column_start_.resize(kPictureWidth);
    four_wide_pixels_ = 0;
    bool runs_fit = true;
    for (int p = 0, start = 0; p < kPictureWidth; ++p) {
        column_start_[p] = static_cast<uint16_t>(start);
        const int advance = columns_.repeats[p] + (columns_.blend[p] != 0);
        runs_fit = runs_fit && advance <= 4 && start + 4 <= width_;
        if (runs_fit) four_wide_pixels_ = p + 1;
        start += advance;
    }
    spare_rows_.assign(2 * static_cast<size_t>(width_), 0);
}

void SharpScaler::WidenRow(const uint32_t* frame_row, uint32_t* out) const {
    // Run by run: each frame pixel is read once and stored as often as it
    // repeats, leaving the place of the blended pixel after it, if any (an
    // index per output pixel would cost a load and a gather each).
    const uint16_t* start = column_start_.data();
    int p = 0;
#if defined(__SSE2__)
    // Runs of at most four: four copies stored at once, whatever the run,
    // and the next run written over what is extra, with no branch to
    // mispredict and no store waiting for the one before. Stops where a
    // store would pass the row's end.
    for (const int four_wide = four_wide_pixels_; p < four_wide; ++p)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + start[p]), _mm_set1_epi32(static_cast<int>(frame_row[p])));
#endif
    const uint16_t* repeats = columns_.repeats.data();
    for (; p < kPictureWidth; ++p) std::fill_n(out + start[p], repeats[p], frame_row[p]);
    // Then the blended pixels (a third of a row at full HD), two at a
    // time where the processor has SSE2. The plan never blends past the
    // last pixel.
    size_t i = 0;
    const size_t count = column_blends_.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto pair = [&](uint16_t first, uint16_t second) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(frame_row[first])),
                                                    _mm_cvtsi32_si128(static_cast<int>(frame_row[second]))),
                                 zero);
    };
    for (; i + 2 <= count; i += 2) {
        const Blend& one = column_blends_[i];
        const Blend& two = column_blends_[i + 1];
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column_weights_.data() + 4 * i));
        const __m128i mixed = MixLanes(pair(one.from, two.from), pair(one.from + 1, two.from + 1), weights);
        const __m128i packed = _mm_packus_epi16(mixed, mixed);
        out[one.x] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        out[two.x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
    }
#endif
    for (; i < count; ++i) {
        const Blend& blend = column_blends_[i];
        out[blend.x] = Mix(frame_row[blend.from], frame_row[blend.from + 1], blend.weight);
    }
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
    // Where frame row `row` is widened: aside, in one of two rows of our own
    // that stay in the cache, and copied from there. The output is often
    // memory the display server reads too (the window's shared pixels),
    // where the many small stores of widening cost far more than one copy.
    const auto home = [&](int row) { return spare_rows_.data() + static_cast<size_t>(row & 1) * width_; };
    const size_t row_bytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    const uint32_t* widened = nullptr;   // frame row `row`, widened
    int y = 0;
    for (int row = 0; row < kPictureHeight; ++row) {
        if (!widened) {
            uint32_t* into = home(row);
            WidenRow(frame_row(row), into);
            widened = into;
        }
        for (int n = rows_.repeats[row]; n > 0; --n, ++y) std::memcpy(out_row(y), widened, row_bytes);
        if (rows_.blend[row] != 0) {
            // The next row is widened now, for the blend and its own rows.
            uint32_t* next = home(row + 1);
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
