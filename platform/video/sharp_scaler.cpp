// Scaling the frame in one pass on the processor; see sharp_scaler.h. The
// plan of a row and the portable kernels are here, the AVX2 ones in
// sharp_scaler_avx2.cpp.
#include "platform/video/sharp_scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video/colour_expansion.h"

namespace kit {

namespace {

// Frame pixels a group of output pixels is made from, and so how far past
// a frame row's end a kernel may read.
constexpr int kGroupPixels = 8;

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
// 1/64), then rounded to a step. The AVX2 kernels mix the same way.
inline __m128i MixLanes(__m128i from, __m128i to, __m128i weights) {
    const __m128i change = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(to, from), 7), weights);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(from, 6), change), _mm_set1_epi16(32)), 6);
}
#endif

// Where each output pixel of a row comes from: frame pixel `from`, mixed
// `weight` / kBlendSteps of the way to the next.
struct Source { int from, weight; };

std::vector<Source> Sources(const SharpAxis& axis, int width) {
    std::vector<Source> sources;
    sources.reserve(static_cast<size_t>(width));
    for (int p = 0; p < kPictureWidth; ++p) {
        sources.insert(sources.end(), axis.repeats[p], Source{p, 0});
        if (axis.blend[p] != 0) sources.push_back({p, axis.blend[p]});
    }
    return sources;
}

// The groups of eight, or none where one would need more than eight frame
// pixels (a blend reads the pixel after its own).
void PlanGroups(const std::vector<Source>& sources, WidenPlan& plan) {
    const int groups = (plan.width + kGroupPixels - 1) / kGroupPixels;
    plan.group_first.assign(static_cast<size_t>(groups), 0);
    plan.group_lanes.assign(static_cast<size_t>(groups) * kGroupPixels, 0);
    plan.group_weights.assign(static_cast<size_t>(groups) * kGroupPixels, 0);
    for (int g = 0; g < groups; ++g) {
        const int first = sources[static_cast<size_t>(g) * kGroupPixels].from;
        plan.group_first[g] = first;
        for (int lane = 0; lane < kGroupPixels; ++lane) {
            const size_t x = static_cast<size_t>(g) * kGroupPixels + lane;
            // Past the row's end: a copy of the first pixel, into the padding.
            const Source source = x < sources.size() ? sources[x] : Source{first, 0};
            const int last_read = source.from - first + (source.weight != 0);
            if (last_read >= kGroupPixels) {
                plan.group_first.clear();
                plan.group_lanes.clear();
                plan.group_weights.clear();
                plan.groups_blend = false;
                return;
            }
            plan.group_lanes[x] = source.from - first;
            const uint32_t weight = static_cast<uint32_t>(source.weight) << 3;
            plan.group_weights[x] = static_cast<int32_t>(weight | weight << 16);
            plan.groups_blend = plan.groups_blend || source.weight != 0;
        }
    }
}

// The smallest span that holds both.
Span Joined(Span a, Span b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

}  // namespace

WidenPlan PlanWiden(int width) {
    WidenPlan plan;
    plan.width = width;
    plan.axis = SharpAxisPlan(kPictureWidth, width);
    // Where along a row the blended pixels go, what they mix, and their
    // weights as the SSE2 mix takes them (four lanes each).
    int x = 0;
    for (int p = 0; p < kPictureWidth; ++p) {
        x += plan.axis.repeats[p];
        if (plan.axis.blend[p] == 0) continue;
        plan.blends.push_back({static_cast<uint16_t>(x++), static_cast<uint16_t>(p), plan.axis.blend[p]});
        plan.blend_weights.insert(plan.blend_weights.end(), 4, static_cast<int16_t>(plan.axis.blend[p] << 3));
    }
    // Where each frame pixel's run starts, and how many frame pixels from
    // the left may be stored four at a time: while every run is at most
    // four long and the store stays inside the row.
    plan.run_start.resize(kPictureWidth);
    bool runs_fit = true;
    for (int p = 0, start = 0; p < kPictureWidth; ++p) {
        plan.run_start[p] = static_cast<uint16_t>(start);
        const int advance = plan.axis.repeats[p] + (plan.axis.blend[p] != 0);
        runs_fit = runs_fit && advance <= 4 && start + 4 <= width;
        if (runs_fit) plan.four_wide_pixels = p + 1;
        start += advance;
    }
    PlanGroups(Sources(plan.axis, width), plan);
    return plan;
}

Span OutputColumns(const WidenPlan& plan, Span pixels) {
    // Frame pixel p fills its run from run_start[p], then the pixel that
    // blends it with the next, if any; the pixel blending it with the one
    // before lies just before its run.
    const int begin = pixels.begin == 0 ? 0 : plan.run_start[pixels.begin] - (plan.axis.blend[pixels.begin - 1] != 0);
    const int end = pixels.end >= kPictureWidth ? plan.width : plan.run_start[pixels.end];
    return {begin, end};
}

void WidenByRuns(const uint32_t* frame_row, const WidenPlan& plan, Span pixels, uint32_t* out) {
    // Run by run: each frame pixel is read once and stored as often as it
    // repeats, leaving the place of the blended pixel after it, if any (an
    // index per output pixel would cost a load and a gather each).
    const uint16_t* start = plan.run_start.data();
    int p = pixels.begin;
#if defined(__SSE2__)
    // Runs of at most four: four copies stored at once, whatever the run,
    // and the next run written over what is extra, with no branch to
    // mispredict and no store waiting for the one before. Stops where a
    // store would pass the row's end.
    for (const int four_wide = std::min(plan.four_wide_pixels, pixels.end); p < four_wide; ++p)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + start[p]), _mm_set1_epi32(static_cast<int>(frame_row[p])));
#endif
    const uint16_t* repeats = plan.axis.repeats.data();
    for (; p < pixels.end; ++p) std::fill_n(out + start[p], repeats[p], frame_row[p]);
    // Then the blended pixels (a third of a row at full HD), two at a time
    // where the processor has SSE2: those that mix the pixel before the
    // first with it, up to the one after the last. The plan never blends
    // past the row's last pixel.
    const auto blend_from = [&](int from) {
        return static_cast<size_t>(std::partition_point(plan.blends.begin(), plan.blends.end(),
                                                        [from](const WidenPlan::Blend& b) { return b.from < from; }) -
                                   plan.blends.begin());
    };
    size_t i = blend_from(pixels.begin - 1);
    const size_t end = blend_from(pixels.end);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto pair = [&](uint16_t first, uint16_t second) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(frame_row[first])),
                                                    _mm_cvtsi32_si128(static_cast<int>(frame_row[second]))),
                                 zero);
    };
    for (; i + 2 <= end; i += 2) {
        const WidenPlan::Blend& one = plan.blends[i];
        const WidenPlan::Blend& two = plan.blends[i + 1];
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plan.blend_weights.data() + 4 * i));
        const __m128i mixed = MixLanes(pair(one.from, two.from), pair(one.from + 1, two.from + 1), weights);
        const __m128i packed = _mm_packus_epi16(mixed, mixed);
        out[one.x] = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        out[two.x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
    }
#endif
    for (; i < end; ++i) {
        const WidenPlan::Blend& blend = plan.blends[i];
        out[blend.x] = Mix(frame_row[blend.from], frame_row[blend.from + 1], blend.weight);
    }
}

// Two widened rows mixed into a blended one: a third of the output rows at
// full HD, so four pixels at a time where the processor has SSE2.
void MixRowsPortable(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int width) {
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

const SharpKernels kPortableSharpKernels{"portable", WidenByRuns, nullptr, MixRowsPortable};

std::vector<const SharpKernels*> RunnableSharpKernels() {
    std::vector<const SharpKernels*> sets{&kPortableSharpKernels};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) sets.push_back(&kAvx2SharpKernels);
#endif
    return sets;
}

const SharpKernels& FastestSharpKernels() {
    static const SharpKernels* const chosen = RunnableSharpKernels().back();
    return *chosen;
}

SharpScaler::SharpScaler() : SharpScaler(FastestSharpKernels()) {}

SharpScaler::SharpScaler(const SharpKernels& kernels) : kernels_(&kernels) {}

void SharpScaler::Resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width > 0 && height > 0 ? width : 0;
    height_ = width > 0 && height > 0 ? height : 0;
    rows_ = SharpAxisPlan(kPictureHeight, height_);
    columns_ = width_ > 0 ? PlanWiden(width_) : WidenPlan{};
    frame_row_.assign(kPictureWidth + kGroupPixels, 0);
    // Rounded up to whole groups, which the kernels write.
    const size_t spare_width = (static_cast<size_t>(width_) + kGroupPixels - 1) / kGroupPixels * kGroupPixels;
    spare_rows_.assign(2 * spare_width, 0);
    last_frame_.assign(static_cast<size_t>(kPictureWidth) * kPictureHeight, 0);
    last_frame_kept_ = false;
    row_changed_.assign(kPictureHeight, Columns{0, kPictureWidth});
    row_widened_.assign(kPictureHeight, Columns{0, kPictureWidth});
}

const uint32_t* SharpScaler::Widened(const uint16_t* frame, int frame_pitch, int row) {
    uint32_t* spare = spare_rows_.data() + static_cast<size_t>(row & 1) * (spare_rows_.size() / 2);
    if (spare_holds_[row & 1] != row) {
        // Only the frame pixels the widened columns read are expanded.
        const Columns columns = row_widened_[row];
        const int first = std::max(columns.begin - 1, 0), end = std::min(columns.end + 1, kPictureWidth);
        const auto* pixels = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(frame) +
                                                               static_cast<std::ptrdiff_t>(row) * frame_pitch);
        ExpandRgb565(pixels + first, frame_row_.data() + first, end - first);
        const bool by_groups = kernels_->widen_by_groups && !columns_.group_first.empty();
        const WidenFunction widen = by_groups ? kernels_->widen_by_groups : kernels_->widen_by_runs;
        widen(frame_row_.data(), columns_, columns, spare);
        spare_holds_[row & 1] = row;
    }
    return spare;
}

void SharpScaler::NoteWritten(int first_row, int rows, Columns columns) {
    if (rows <= 0 || columns.Empty()) return;
    if (!written_.empty() && written_.back().bottom == first_row) {
        Area& area = written_.back();
        area.bottom += rows;
        area.left = std::min(area.left, columns.begin);
        area.right = std::max(area.right, columns.end);
    } else {
        written_.push_back({first_row, first_row + rows, columns.begin, columns.end});
    }
}

void SharpScaler::CompareWithLastFrame(const uint16_t* frame, int frame_pitch, bool compare) {
    const size_t row_bytes = kPictureWidth * sizeof(uint16_t);
    for (int row = 0; row < kPictureHeight; ++row) {
        const auto* pixels = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(frame) +
                                                               static_cast<std::ptrdiff_t>(row) * frame_pitch);
        uint16_t* last = last_frame_.data() + static_cast<size_t>(row) * kPictureWidth;
        Columns changed{0, kPictureWidth};
        if (compare) {
            // Most rows are the same: the library's compare says so fastest.
            if (std::memcmp(last, pixels, row_bytes) == 0) {
                changed = {0, 0};
            } else {
                // From the first pixel that differs to the last.
                const uint16_t* const before = last;
                const uint16_t* first = std::mismatch(before, before + kPictureWidth, pixels).first;
                const auto from_right = std::mismatch(std::make_reverse_iterator(before + kPictureWidth),
                                                      std::make_reverse_iterator(first),
                                                      std::make_reverse_iterator(pixels + kPictureWidth));
                const uint16_t* after_last = from_right.first.base();
                changed = {static_cast<int>(first - before), static_cast<int>(after_last - before)};
            }
        }
        if (!changed.Empty()) std::memcpy(last, pixels, row_bytes);
        row_changed_[row] = changed;
    }
}

void SharpScaler::Scale(const uint16_t* frame, int frame_pitch, uint32_t* out, int out_pitch, bool out_kept,
                        Rows rewrite) {
    if (width_ == 0) return;
    CompareWithLastFrame(frame, frame_pitch, out_kept && last_frame_kept_);
    // The frame rows whose output rows (and the blended row after them)
    // reach into `rewrite` count as changed, all along.
    for (int row = 0, y = 0; row < kPictureHeight && y < rewrite.end; ++row) {
        const int next = y + rows_.repeats[row] + (rows_.blend[row] != 0);
        if (next > rewrite.begin && next > y) row_changed_[row] = {0, kPictureWidth};
        y = next;
    }
    // A row that blends with the next is widened for the changes of both,
    // and so is the next.
    row_widened_ = row_changed_;
    for (int row = 0; row + 1 < kPictureHeight; ++row) {
        if (rows_.blend[row] == 0) continue;
        const Columns both = Joined(row_changed_[row], row_changed_[row + 1]);
        row_widened_[row] = Joined(row_widened_[row], both);
        row_widened_[row + 1] = Joined(row_widened_[row + 1], both);
    }
    last_frame_kept_ = true;
    spare_holds_[0] = spare_holds_[1] = -1;
    written_.clear();
    const auto out_row = [&](int y, int x) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + static_cast<std::ptrdiff_t>(y) * out_pitch) +
               x;
    };
    // Rows are widened aside, in spare rows of our own that stay in the
    // cache, and copied from there. The output is often memory the display
    // server reads too (the window's shared pixels), where the many small
    // stores of widening cost far more than one copy.
    int y = 0;
    for (int row = 0; row < kPictureHeight; ++row) {
        const Columns changed = row_changed_[row];
        if (!changed.Empty()) {
            const Columns columns = OutputColumns(columns_, changed);
            const uint32_t* widened = Widened(frame, frame_pitch, row) + columns.begin;
            const size_t bytes = static_cast<size_t>(columns.end - columns.begin) * sizeof(uint32_t);
            for (int n = 0; n < rows_.repeats[row]; ++n) std::memcpy(out_row(y + n, columns.begin), widened, bytes);
            NoteWritten(y, rows_.repeats[row], columns);
        }
        y += rows_.repeats[row];
        if (rows_.blend[row] != 0) {
            // The plan never blends past the last row. The blended row
            // mixes both rows' changes.
            const Columns both = Joined(changed, row_changed_[row + 1]);
            if (!both.Empty()) {
                const Columns columns = OutputColumns(columns_, both);
                kernels_->mix_rows(Widened(frame, frame_pitch, row) + columns.begin,
                                   Widened(frame, frame_pitch, row + 1) + columns.begin, rows_.blend[row],
                                   out_row(y, columns.begin), columns.end - columns.begin);
                NoteWritten(y, 1, columns);
            }
            ++y;
        }
    }
}

}  // namespace kit
