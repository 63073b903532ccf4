// The RGB565 blitter: clipping, the choice of loop for the draw mode, and the
// walk over an image's visible runs. The pixel loops themselves are in the
// kernel sets (blit_kernels.h), one per instruction set.
#include "platform/draw/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/draw/blit_kernels.h"

namespace kit {

namespace {

// Pixels tinted on the fly go through a buffer of this many on the stack.
constexpr int kTintChunk = 256;

// Pixels tinted on the fly, then drawn at the level alone (`alpha` null) or
// at their alpha scaled by the level. Kept out of line: its buffer would
// otherwise weigh on every untinted span.
[[gnu::noinline]] void DrawTinted(const BlitKernels& kernels, uint16_t* dst, const uint16_t* src, const uint8_t* alpha,
                                  int n, unsigned level, uint8_t r, uint8_t g, uint8_t b) {
    if (!alpha && level == 255) return kernels.tint(dst, src, n, r, g, b);
    uint16_t tinted[kTintChunk];
    for (int i = 0; i < n; i += kTintChunk) {
        int count = std::min(kTintChunk, n - i);
        kernels.tint(tinted, src + i, count, r, g, b);
        if (alpha) kernels.mix_alpha(dst + i, tinted, alpha + i, count, level);
        else kernels.mix_constant(dst + i, tinted, count, level);
    }
}

// How one draw puts a run on the screen, decided once per draw: the kernel
// set, the blend level and the tint still to apply (none when the colours
// come from a tinted copy).
struct RunDrawer {
    const BlitKernels& kernels;
    unsigned level;
    bool tint;
    uint8_t tint_r, tint_g, tint_b;

    // Pixels drawn at the level alone.
    void Opaque(uint16_t* dst, const uint16_t* src, int n) const {
        if (tint) DrawTinted(kernels, dst, src, nullptr, n, level, tint_r, tint_g, tint_b);
        else if (level == 255) CopyPixels(dst, src, n);
        else kernels.mix_constant(dst, src, n, level);
    }

    // Pixels each with their own alpha, scaled by the level.
    void Partial(uint16_t* dst, const uint16_t* src, const uint8_t* alpha, int n) const {
        if (tint) DrawTinted(kernels, dst, src, alpha, n, level, tint_r, tint_g, tint_b);
        else kernels.mix_alpha(dst, src, alpha, n, level);
    }
};

// Runs of opaque or clear pixels shorter than this are folded into the
// partial spans around them: the blend kernel handles them correctly, and
// fewer spans cost less than a change of kernel every few pixels.
constexpr int kShortestSolidRun = 16;
// Pixels in one step of the widest kernel.
constexpr int kWidestStep = 16;
// Rows of sprites up to this width are drawn as one partial span when they
// have any partial pixel.
constexpr int kNarrowRow = 32;

}  // namespace

uint16_t BlendPixel(uint16_t dst, uint16_t src, unsigned alpha, const DrawMode& mode) {
    unsigned a = Div255Round(alpha * unsigned(mode.level));
    return MixScalar(dst, TintScalar(src, mode.tint_r, mode.tint_g, mode.tint_b), a);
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
            else row.push_back({uint16_t(c), 1, uint16_t(r), kind});
        }
        // In a narrow row with partial pixels, everything between the first
        // and the last drawn pixel is one partial span: a few passes of the
        // blend kernel cost less than switching kernels.
        bool any_partial = false;
        for (const Span& s : row) any_partial = any_partial || s.kind == Span::Partial;
        if (any_partial && image.width <= kNarrowRow) {
            size_t first = row.front().kind == Span::Clear ? 1 : 0;
            size_t last = row.back().kind == Span::Clear ? row.size() - 1 : row.size();
            Span middle{row[first].x, uint16_t(row[last - 1].x + row[last - 1].length - row[first].x), uint16_t(r),
                        Span::Partial};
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
        // A short partial span takes pixels from the opaque spans beside it
        // until it fills a step of the widest kernel: blending an opaque
        // pixel gives the same result as copying it, and one step costs less
        // than a short run through the narrower tail.
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i].kind != Span::Partial) continue;
            if (i + 1 < row.size() && row[i + 1].kind == Span::Opaque && row[i].length < kWidestStep) {
                int take = std::min(kWidestStep - row[i].length, row[i + 1].length - 1);
                row[i].length = uint16_t(row[i].length + take);
                row[i + 1].x = uint16_t(row[i + 1].x + take);
                row[i + 1].length = uint16_t(row[i + 1].length - take);
            }
            if (i > 0 && row[i - 1].kind == Span::Opaque && row[i].length < kWidestStep) {
                int take = std::min(kWidestStep - row[i].length, row[i - 1].length - 1);
                row[i].x = uint16_t(row[i].x - take);
                row[i].length = uint16_t(row[i].length + take);
                row[i - 1].length = uint16_t(row[i - 1].length - take);
            }
        }
        // Only the drawn spans are kept: a clear one is skipped anyway.
        for (const Span& s : row) {
            if (s.kind == Span::Clear) continue;
            if (image.spans.size() > image.row_first_span[r] && image.spans.back().kind == s.kind &&
                image.spans.back().x + image.spans.back().length == s.x) {
                image.spans.back().length = uint16_t(image.spans.back().length + s.length);
            } else {
                image.spans.push_back(s);
            }
        }
    }
    image.row_first_span[image.height] = uint32_t(image.spans.size());
    image.all_opaque = image.spans.size() == size_t(image.height) &&
                       std::all_of(image.spans.begin(), image.spans.end(), [&](const Span& s) {
                           return s.kind == Span::Opaque && s.length == image.width;
                       });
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
        ActiveKernels().tint(t.color.data() + size_t(r) * size_t(image.width), src, image.width, mode.tint_r,
                             mode.tint_g, mode.tint_b);
    }
    return t.color;
}

// Draws the spans of a walk (blit_kernels.h) in the draw's mode.
void DrawWholeRows(const SpanWalk& walk, const RunDrawer& draw) {
    for (const Span* s = walk.begin; s < walk.end; ++s) {
        size_t row = s->row, x = s->x;
        uint16_t* dst = walk.surface + (walk.origin + ptrdiff_t(row * walk.pitch + x));
        const uint16_t* src = walk.colors + row * walk.color_stride + x;
        if (s->kind == Span::Opaque) draw.Opaque(dst, src, s->length);
        else draw.Partial(dst, src, walk.alpha + row * walk.alpha_stride + x, s->length);
    }
}

// Draws the visible parts of the spans of rows top .. bottom - 1, columns
// c0 .. c1 - 1; `dst` points at the screen pixel of the image's column c0 on
// row top.
void DrawClippedRows(uint16_t* dst, size_t pitch, const uint16_t* colors, size_t color_stride, const uint8_t* alpha,
                     size_t alpha_stride, const Image& image, int top, int bottom, int c0, int c1,
                     const RunDrawer& draw) {
    dst -= c0;   // now at image column 0
    colors += size_t(top) * color_stride;
    alpha += size_t(top) * alpha_stride;
    for (int r = top; r < bottom; ++r, dst += pitch, colors += color_stride, alpha += alpha_stride) {
        const Span* end = image.spans.data() + image.row_first_span[r + 1];
        for (const Span* s = image.spans.data() + image.row_first_span[r]; s < end; ++s) {
            int a = std::max<int>(s->x, c0), b = std::min<int>(s->x + s->length, c1);
            if (a >= b) continue;
            if (s->kind == Span::Opaque) draw.Opaque(dst + a, colors + a, b - a);
            else draw.Partial(dst + a, colors + a, alpha + a, b - a);
        }
    }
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
    RunDrawer draw{ActiveKernels(), unsigned(std::min(mode.level, 255)), mode.Tinted(), mode.tint_r, mode.tint_g,
                   mode.tint_b};
    const uint16_t* colors = px.color.data() + size_t(image.y) * size_t(px.width) + size_t(image.x);
    size_t color_stride = size_t(px.width);
    if (draw.tint && static_cast<long long>(image.width) * image.height <= kLargestTintedCopy) {
        colors = TintedCopy(image, mode).data();
        color_stride = size_t(image.width);
        draw.tint = false;
    }
    uint16_t* dst = surface + size_t(y + top) * size_t(pitch) + size_t(x + c0);
    // An image with no clear or partial pixel draws the same either way, and
    // without the spans its rows can be one copy.
    if (!transparent || image.all_opaque) {
        colors += size_t(top) * color_stride + size_t(c0);
        // Rows that follow one another in memory on both sides (a picture as
        // wide as the screen at its left edge) are one run.
        if (!draw.tint && draw.level == 255 && c1 - c0 == pitch && size_t(pitch) == color_stride) {
            std::memcpy(dst, colors, size_t(bottom - top) * size_t(pitch) * sizeof(uint16_t));
            return;
        }
        for (long long r = top; r < bottom; ++r, dst += pitch, colors += color_stride) draw.Opaque(dst, colors, c1 - c0);
        return;
    }
    const uint8_t* alpha = px.alpha.data() + size_t(image.y) * size_t(px.width) + size_t(image.x);
    if (c0 == 0 && c1 == image.width) {
        // The image lies on the screen across its whole width (the common
        // case): one pass over its packed list of spans, each drawn as it
        // stands; untinted at level 255 (keyed pictures, sprites), the
        // kernel set walks it with its own copies.
        SpanWalk walk{surface, ptrdiff_t(y) * pitch + x, size_t(pitch), colors, color_stride, alpha, size_t(px.width),
                      image.spans.data() + image.row_first_span[top], image.spans.data() + image.row_first_span[bottom]};
        if (!draw.tint && draw.level == 255) draw.kernels.draw_spans(walk);
        else DrawWholeRows(walk, draw);
        return;
    }
    DrawClippedRows(dst, size_t(pitch), colors, color_stride, alpha, size_t(px.width), image, int(top), int(bottom), c0,
                    c1, draw);
}

void BlendSolid(uint16_t* dst, int count, uint16_t color, int level) {
    if (level >= 255) {
        std::fill(dst, dst + count, color);
        return;
    }
    for (int i = 0; i < count; ++i) dst[i] = MixScalar(dst[i], color, unsigned(level));
}

uint16_t TintColor(uint16_t color, const DrawMode& mode) { return TintScalar(color, mode.tint_r, mode.tint_g, mode.tint_b); }

}  // namespace kit
