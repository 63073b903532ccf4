// RGB565 to XRGB8888; see colour_expansion.h.
#include "platform/video/colour_expansion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

// v * 255 / 31 rounded down, for every 5-bit v, as one multiply and shift.
constexpr uint32_t kFiveBitFactor = 1053, kFiveBitShift = 7;
// g / 24 for every 6-bit g, as the high half of g * kSixBitThird.
constexpr uint32_t kSixBitThird = 2731;

inline uint32_t Expanded(uint16_t pixel) {
    const uint32_t red = (pixel >> 11) * kFiveBitFactor >> kFiveBitShift;
    const uint32_t green6 = pixel >> 5 & 63;
    const uint32_t green = green6 * 4 + (green6 * kSixBitThird >> 16);
    const uint32_t blue = (pixel & 31u) * kFiveBitFactor >> kFiveBitShift;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

}  // namespace

void ExpandRgb565(const uint16_t* from, uint32_t* to, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Eight pixels in 16-bit lanes: each channel widened in its lane, then
    // green-blue and opaque-red interleaved into the four bytes of a pixel.
    const __m128i five_bits = _mm_set1_epi16(31), six_bits = _mm_set1_epi16(63);
    const __m128i five_bit_factor = _mm_set1_epi16(kFiveBitFactor);
    const __m128i six_bit_third = _mm_set1_epi16(kSixBitThird);
    const __m128i opaque = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    for (; i + 8 <= count; i += 8) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i red = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(pixels, 11), five_bit_factor), kFiveBitShift);
        const __m128i green6 = _mm_and_si128(_mm_srli_epi16(pixels, 5), six_bits);
        const __m128i green = _mm_add_epi16(_mm_slli_epi16(green6, 2), _mm_mulhi_epu16(green6, six_bit_third));
        const __m128i blue =
            _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(pixels, five_bits), five_bit_factor), kFiveBitShift);
        const __m128i green_blue = _mm_or_si128(_mm_slli_epi16(green, 8), blue);
        const __m128i opaque_red = _mm_or_si128(red, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi16(green_blue, opaque_red));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), _mm_unpackhi_epi16(green_blue, opaque_red));
    }
#endif
    for (; i < count; ++i) to[i] = Expanded(from[i]);
}

}  // namespace kit
