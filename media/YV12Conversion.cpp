#include "media/YV12Conversion.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint8_t clampToByte(int value)
{
    return uint8_t(std::min(std::max(value >> 6, 0), 255));
}

struct TChroma {
    int red, green, blue;
};

TChroma chromaTerms(uint8_t u, uint8_t v)
{
    const int uc = u - 128, vc = v - 128;
    return {102 * vc, 25 * uc + 52 * vc, 129 * uc};
}

void storePixel(uint8_t* out, uint8_t y, const TChroma& chroma)
{
    const int luma = 74 * std::max(y - 16, 0);
    out[0] = clampToByte(luma + chroma.blue);
    out[1] = clampToByte(luma - chroma.green);
    out[2] = clampToByte(luma + chroma.red);
    out[3] = 0;
}

// Pixels from `first` to the end of one row, one by one.
void convertRowTail(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int first, int width)
{
    for (int x = first; x < width; ++x)
        storePixel(out + x * 4, y[x], chromaTerms(u[x / 2], v[x / 2]));
}

#if defined(__SSE2__)
// Whole pictures are larger than the caches: aligned rows are written past
// them (non-temporal stores), so the writes do not first read every line.
template <bool Streaming>
void store(__m128i* target, __m128i value)
{
    if (Streaming)
        _mm_stream_si128(target, value);
    else
        _mm_storeu_si128(target, value);
}

// 16 luma values of one row with the chroma terms of their 8 blocks: each
// 16-bit lane holds one term, the two halves cover pixels 0..7 and 8..15.
// Sums that could leave the 16-bit range saturate; they saturate far beyond
// 255 << 6, so the clamp gives what the plain formula gives.
template <bool Streaming>
void convert16(const uint8_t* y, __m128i redLow, __m128i redHigh, __m128i greenLow, __m128i greenHigh, __m128i blueLow,
               __m128i blueHigh, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaBytes = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), _mm_set1_epi8(16));
    const __m128i factor = _mm_set1_epi16(74);
    const __m128i lumaLow = _mm_mullo_epi16(_mm_unpacklo_epi8(lumaBytes, zero), factor);
    const __m128i lumaHigh = _mm_mullo_epi16(_mm_unpackhi_epi8(lumaBytes, zero), factor);
    const __m128i red = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(lumaLow, redLow), 6),
                                         _mm_srai_epi16(_mm_adds_epi16(lumaHigh, redHigh), 6));
    const __m128i green = _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(lumaLow, greenLow), 6),
                                           _mm_srai_epi16(_mm_subs_epi16(lumaHigh, greenHigh), 6));
    const __m128i blue = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(lumaLow, blueLow), 6),
                                          _mm_srai_epi16(_mm_adds_epi16(lumaHigh, blueHigh), 6));
    const __m128i blueGreenLow = _mm_unpacklo_epi8(blue, green), blueGreenHigh = _mm_unpackhi_epi8(blue, green);
    const __m128i redZeroLow = _mm_unpacklo_epi8(red, zero), redZeroHigh = _mm_unpackhi_epi8(red, zero);
    __m128i* target = reinterpret_cast<__m128i*>(out);
    store<Streaming>(target, _mm_unpacklo_epi16(blueGreenLow, redZeroLow));
    store<Streaming>(target + 1, _mm_unpackhi_epi16(blueGreenLow, redZeroLow));
    store<Streaming>(target + 2, _mm_unpacklo_epi16(blueGreenHigh, redZeroHigh));
    store<Streaming>(target + 3, _mm_unpackhi_epi16(blueGreenHigh, redZeroHigh));
}

// The whole 16-pixel groups of one or two rows sharing a chroma row; answers
// the first pixel left for the plain path.
template <bool Streaming>
int convertGroupsAs(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* u, const uint8_t* v, uint8_t* upperOut,
                    uint8_t* lowerOut, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i uc = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), zero), bias);
        const __m128i vc = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), zero), bias);
        const __m128i red = _mm_mullo_epi16(vc, _mm_set1_epi16(102));
        const __m128i green = _mm_add_epi16(_mm_mullo_epi16(uc, _mm_set1_epi16(25)), _mm_mullo_epi16(vc, _mm_set1_epi16(52)));
        const __m128i blue = _mm_mullo_epi16(uc, _mm_set1_epi16(129));
        // Each chroma term covers two neighbouring pixels.
        const __m128i redLow = _mm_unpacklo_epi16(red, red), redHigh = _mm_unpackhi_epi16(red, red);
        const __m128i greenLow = _mm_unpacklo_epi16(green, green), greenHigh = _mm_unpackhi_epi16(green, green);
        const __m128i blueLow = _mm_unpacklo_epi16(blue, blue), blueHigh = _mm_unpackhi_epi16(blue, blue);
        convert16<Streaming>(upperY + x, redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh, upperOut + x * 4);
        if (lowerY)
            convert16<Streaming>(lowerY + x, redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh, lowerOut + x * 4);
    }
    return x;
}

int convertGroups(const uint8_t* upperY, const uint8_t* lowerY, const uint8_t* u, const uint8_t* v, uint8_t* upperOut,
                  uint8_t* lowerOut, int width)
{
    const bool aligned = reinterpret_cast<uintptr_t>(upperOut) % 16 == 0 &&
                         (!lowerOut || reinterpret_cast<uintptr_t>(lowerOut) % 16 == 0);
    return aligned ? convertGroupsAs<true>(upperY, lowerY, u, v, upperOut, lowerOut, width)
                   : convertGroupsAs<false>(upperY, lowerY, u, v, upperOut, lowerOut, width);
}

void finishStores()
{
    _mm_sfence();
}
#else
int convertGroups(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int)
{
    return 0;
}

void finishStores() {}
#endif

} // namespace

uint32_t convertYUVPixel(uint8_t y, uint8_t u, uint8_t v)
{
    uint8_t bytes[4];
    storePixel(bytes, y, chromaTerms(u, v));
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
}

void convertYV12ToRGB32(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, int yStride, int uvStride,
                        uint8_t* destination, int pitch, int width, int height)
{
    if (width <= 0)
        return;
    // Rows in pairs from the top: both rows of a pair share one chroma row.
    for (int row = 0; row < height; row += 2) {
        const uint8_t* upperY = yPlane + std::ptrdiff_t(row) * yStride;
        const uint8_t* u = uPlane + std::ptrdiff_t(row / 2) * uvStride;
        const uint8_t* v = vPlane + std::ptrdiff_t(row / 2) * uvStride;
        uint8_t* upperOut = destination + std::ptrdiff_t(row) * pitch;
        const bool pair = row + 1 < height;
        const uint8_t* lowerY = pair ? upperY + yStride : nullptr;
        uint8_t* lowerOut = pair ? upperOut + pitch : nullptr;
        const int done = convertGroups(upperY, lowerY, u, v, upperOut, lowerOut, width);
        convertRowTail(upperY, u, v, upperOut, done, width);
        if (pair)
            convertRowTail(lowerY, u, v, lowerOut, done, width);
    }
    // The picture is complete in memory before anyone reads it.
    finishStores();
}
