#include "backend/video/ycbcr.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace backend {
namespace video {

namespace {

inline unsigned char Clamp255(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline void Pixel(int luma, int cb, int cr, unsigned char* out) {
    const int c = 298 * (luma - 16) + 128;
    const int d = cb - 128;
    const int e = cr - 128;
    out[0] = Clamp255((c + 516 * d) >> 8);
    out[1] = Clamp255((c - 100 * d - 208 * e) >> 8);
    out[2] = Clamp255((c + 409 * e) >> 8);
    out[3] = 255;
}

// A row from its first pixel that starts a chroma pair (or has a sample of its own) on.
using RowFunction = void (*)(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int xShift,
                             int width, unsigned char* out);

void ScalarRow(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int xShift, int width,
               unsigned char* out) {
    for (int i = 0; i < width; ++i) Pixel(luma[i], cb[i >> xShift], cr[i >> xShift], out + i * 4);
}

#if defined(__SSE2__)
// Eight pixels from eight luma samples and eight chroma pairs, each widened to 16 bits.
// Every product is taken in 32 bits (pmaddwd multiplies pairs of 16-bit values and adds
// them), so the sums are those of the formula; the packs clamp as it does.
inline void EightPixels(__m128i luma8, __m128i cb8, __m128i cr8, unsigned char* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_sub_epi16(_mm_unpacklo_epi8(luma8, zero), _mm_set1_epi16(16));
    const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(cb8, zero), _mm_set1_epi16(128));
    const __m128i e = _mm_sub_epi16(_mm_unpacklo_epi8(cr8, zero), _mm_set1_epi16(128));
    // Pairs (y, 1) and (d, e), against (298, 128) and each colour's chroma weights.
    const __m128i one = _mm_set1_epi16(1);
    const __m128i kLuma = _mm_set1_epi32((128 << 16) | 298);
    const __m128i kBlue = _mm_set1_epi32(516);
    const __m128i kGreen = _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(-208) << 16) | (-100 & 0xFFFF)));
    const __m128i kRed = _mm_set1_epi32(409 << 16);
    __m128i colour[3][2];
    for (int half = 0; half < 2; ++half) {
        const __m128i yPairs = half ? _mm_unpackhi_epi16(y, one) : _mm_unpacklo_epi16(y, one);
        const __m128i dePairs = half ? _mm_unpackhi_epi16(d, e) : _mm_unpacklo_epi16(d, e);
        const __m128i c = _mm_madd_epi16(yPairs, kLuma);
        colour[0][half] = _mm_srai_epi32(_mm_add_epi32(c, _mm_madd_epi16(dePairs, kBlue)), 8);
        colour[1][half] = _mm_srai_epi32(_mm_add_epi32(c, _mm_madd_epi16(dePairs, kGreen)), 8);
        colour[2][half] = _mm_srai_epi32(_mm_add_epi32(c, _mm_madd_epi16(dePairs, kRed)), 8);
    }
    const __m128i b = _mm_packs_epi32(colour[0][0], colour[0][1]);
    const __m128i g = _mm_packs_epi32(colour[1][0], colour[1][1]);
    const __m128i r = _mm_packs_epi32(colour[2][0], colour[2][1]);
    const __m128i bg = _mm_packus_epi16(b, g);                             // b0..b7 g0..g7
    const __m128i ra = _mm_packus_epi16(r, _mm_set1_epi16(255));           // r0..r7 255 x 8
    const __m128i bgPairs = _mm_unpacklo_epi8(bg, _mm_srli_si128(bg, 8));  // b0 g0 b1 g1 ...
    const __m128i raPairs = _mm_unpacklo_epi8(ra, _mm_srli_si128(ra, 8));  // r0 255 r1 255 ...
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bgPairs, raPairs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bgPairs, raPairs));
}

inline __m128i Load8(const unsigned char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline __m128i Load4Doubled(const unsigned char* p) {
    int four;
    std::memcpy(&four, p, 4);
    const __m128i v = _mm_cvtsi32_si128(four);
    return _mm_unpacklo_epi8(v, v);
}

// Eight pixels at a time, the rest one by one.
inline int Sse2Pixels(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int xShift,
                      int done, int width, unsigned char* out) {
    if (xShift) {
        for (; done + 8 <= width; done += 8)
            EightPixels(Load8(luma + done), Load4Doubled(cb + done / 2), Load4Doubled(cr + done / 2), out + done * 4);
    } else {
        for (; done + 8 <= width; done += 8)
            EightPixels(Load8(luma + done), Load8(cb + done), Load8(cr + done), out + done * 4);
    }
    return done;
}

void Sse2Row(const unsigned char* luma, const unsigned char* cb, const unsigned char* cr, int xShift, int width,
             unsigned char* out) {
    const int done = Sse2Pixels(luma, cb, cr, xShift, 0, width, out);
    ScalarRow(luma + done, cb + (done >> xShift), cr + (done >> xShift), xShift, width - done, out + done * 4);
}

#if defined(__x86_64__) || defined(__i386__)
#define OAK_YCBCR_AVX2 1
// Sixteen pixels: the same steps as EightPixels on both 128-bit lanes at once (every step
// keeps to its lane), pixels 0-7 in the low lane and 8-15 in the high one.
__attribute__((target("avx2"))) inline void SixteenPixels(__m128i luma16, __m128i cb16, __m128i cr16,
                                                          unsigned char* out) {
    const __m256i y = _mm256_sub_epi16(_mm256_cvtepu8_epi16(luma16), _mm256_set1_epi16(16));
    const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cb16), _mm256_set1_epi16(128));
    const __m256i e = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cr16), _mm256_set1_epi16(128));
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i kLuma = _mm256_set1_epi32((128 << 16) | 298);
    const __m256i kBlue = _mm256_set1_epi32(516);
    const __m256i kGreen = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(-208) << 16) | (-100 & 0xFFFF)));
    const __m256i kRed = _mm256_set1_epi32(409 << 16);
    __m256i colour[3][2];
    for (int half = 0; half < 2; ++half) {
        const __m256i yPairs = half ? _mm256_unpackhi_epi16(y, one) : _mm256_unpacklo_epi16(y, one);
        const __m256i dePairs = half ? _mm256_unpackhi_epi16(d, e) : _mm256_unpacklo_epi16(d, e);
        const __m256i c = _mm256_madd_epi16(yPairs, kLuma);
        colour[0][half] = _mm256_srai_epi32(_mm256_add_epi32(c, _mm256_madd_epi16(dePairs, kBlue)), 8);
        colour[1][half] = _mm256_srai_epi32(_mm256_add_epi32(c, _mm256_madd_epi16(dePairs, kGreen)), 8);
        colour[2][half] = _mm256_srai_epi32(_mm256_add_epi32(c, _mm256_madd_epi16(dePairs, kRed)), 8);
    }
    const __m256i b = _mm256_packs_epi32(colour[0][0], colour[0][1]);
    const __m256i g = _mm256_packs_epi32(colour[1][0], colour[1][1]);
    const __m256i r = _mm256_packs_epi32(colour[2][0], colour[2][1]);
    const __m256i bg = _mm256_packus_epi16(b, g);
    const __m256i ra = _mm256_packus_epi16(r, _mm256_set1_epi16(255));
    const __m256i bgPairs = _mm256_unpacklo_epi8(bg, _mm256_srli_si256(bg, 8));
    const __m256i raPairs = _mm256_unpacklo_epi8(ra, _mm256_srli_si256(ra, 8));
    const __m256i low = _mm256_unpacklo_epi16(bgPairs, raPairs);   // pixels 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(bgPairs, raPairs);  // pixels 4-7 | 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
}

__attribute__((target("avx2"))) void Avx2Row(const unsigned char* luma, const unsigned char* cb,
                                             const unsigned char* cr, int xShift, int width, unsigned char* out) {
    int done = 0;
    const auto load16 = [](const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    if (xShift) {
        for (; done + 16 <= width; done += 16) {
            const __m128i cb8 = Load8(cb + done / 2), cr8 = Load8(cr + done / 2);
            SixteenPixels(load16(luma + done), _mm_unpacklo_epi8(cb8, cb8), _mm_unpacklo_epi8(cr8, cr8),
                          out + done * 4);
        }
    } else {
        for (; done + 16 <= width; done += 16)
            SixteenPixels(load16(luma + done), load16(cb + done), load16(cr + done), out + done * 4);
    }
    done = Sse2Pixels(luma, cb, cr, xShift, done, width, out);
    ScalarRow(luma + done, cb + (done >> xShift), cr + (done >> xShift), xShift, width - done, out + done * 4);
}
#endif
#endif

RowFunction RowFor(YCbCrKernel kernel) {
    switch (kernel) {
#if defined(__SSE2__)
        case YCbCrKernel::Sse2:
            return &Sse2Row;
#if defined(OAK_YCBCR_AVX2)
        case YCbCrKernel::Avx2:
            return &Avx2Row;
#endif
#endif
        default:
            return &ScalarRow;
    }
}

}  // namespace

std::vector<YCbCrKernel> YCbCrKernels() {
    std::vector<YCbCrKernel> kernels{YCbCrKernel::Scalar};
#if defined(__SSE2__)
    kernels.push_back(YCbCrKernel::Sse2);
#if defined(OAK_YCBCR_AVX2)
    if (__builtin_cpu_supports("avx2")) kernels.push_back(YCbCrKernel::Avx2);
#endif
#endif
    return kernels;
}

void YCbCrToBgra(const YCbCrPlane planes[3], int xShift, int yShift, int x, int y, int width, int height,
                 unsigned char* out, YCbCrKernel kernel) {
    const RowFunction row = RowFor(kernel);
    for (int line = 0; line < height; ++line) {
        const std::ptrdiff_t chromaRow = static_cast<std::ptrdiff_t>((y + line) >> yShift);
        const unsigned char* luma = planes[0].data + static_cast<std::ptrdiff_t>(y + line) * planes[0].stride + x;
        const unsigned char* cb = planes[1].data + chromaRow * planes[1].stride + (x >> xShift);
        const unsigned char* cr = planes[2].data + chromaRow * planes[2].stride + (x >> xShift);
        unsigned char* to = out + static_cast<std::ptrdiff_t>(line) * width * 4;
        int w = width;
        // With subsampled chroma a picture starting at an odd x starts on the second pixel
        // of a pair: that one first, then pairs.
        if (xShift && (x & 1) && w > 0) {
            Pixel(luma[0], cb[0], cr[0], to);
            ++luma, ++cb, ++cr, to += 4, --w;
        }
        row(luma, cb, cr, xShift, w, to);
    }
}

void YCbCrToBgra(const YCbCrPlane planes[3], int xShift, int yShift, int x, int y, int width, int height,
                 unsigned char* out) {
    static const YCbCrKernel best = YCbCrKernels().back();
    YCbCrToBgra(planes, xShift, yShift, x, y, width, height, out, best);
}

}  // namespace video
}  // namespace backend
