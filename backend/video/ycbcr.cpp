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

// With 4:2:0 chroma two rows share one chroma row: its terms are worked out once for both.
// The sixteen pixels of a step are taken in the order 0-3, 8-11 | 4-7, 12-15 (one group of
// eight per 128-bit lane), so that the lanes' own packs and unpacks leave pixels 0-7 in the
// first 32 bytes and 8-15 in the next, with no step across lanes.
struct ChromaTerms {
    __m256i blue[2], green[2], red[2];  // pixels 0-3 | 4-7, and 8-11 | 12-15
};

__attribute__((target("avx2"))) inline ChromaTerms SixteenChroma(const unsigned char* cb, const unsigned char* cr) {
    // Eight samples, each for two pixels, in the order above.
    const __m128i spread = _mm_setr_epi8(0, 0, 1, 1, 4, 4, 5, 5, 2, 2, 3, 3, 6, 6, 7, 7);
    const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_shuffle_epi8(Load8(cb), spread)),
                                       _mm256_set1_epi16(128));
    const __m256i e = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_shuffle_epi8(Load8(cr), spread)),
                                       _mm256_set1_epi16(128));
    const __m256i kBlue = _mm256_set1_epi32(516);
    const __m256i kGreen = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(-208) << 16) | (-100 & 0xFFFF)));
    const __m256i kRed = _mm256_set1_epi32(409 << 16);
    ChromaTerms t;
    for (int half = 0; half < 2; ++half) {
        const __m256i dePairs = half ? _mm256_unpackhi_epi16(d, e) : _mm256_unpacklo_epi16(d, e);
        t.blue[half] = _mm256_madd_epi16(dePairs, kBlue);
        t.green[half] = _mm256_madd_epi16(dePairs, kGreen);
        t.red[half] = _mm256_madd_epi16(dePairs, kRed);
    }
    return t;
}

__attribute__((target("avx2"))) inline void SixteenPixelsWith(const ChromaTerms& t, const unsigned char* luma,
                                                              unsigned char* out) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
    const __m256i y = _mm256_cvtepu8_epi16(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma)), order));
    // Pairs (Y, 1) against (298, 128 - 298 * 16): 298 (Y - 16) + 128 in one step.
    const __m256i kLuma = _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(128 - 298 * 16) << 16) | 298));
    const __m256i one = _mm256_set1_epi16(1);
    __m256i colour[3][2];
    for (int half = 0; half < 2; ++half) {
        const __m256i c = _mm256_madd_epi16(half ? _mm256_unpackhi_epi16(y, one) : _mm256_unpacklo_epi16(y, one), kLuma);
        colour[0][half] = _mm256_srai_epi32(_mm256_add_epi32(c, t.blue[half]), 8);
        colour[1][half] = _mm256_srai_epi32(_mm256_add_epi32(c, t.green[half]), 8);
        colour[2][half] = _mm256_srai_epi32(_mm256_add_epi32(c, t.red[half]), 8);
    }
    // Per lane: the lane's eight pixels as 16-bit values (no sum leaves that range).
    const __m256i b = _mm256_packs_epi32(colour[0][0], colour[0][1]);
    const __m256i g = _mm256_packs_epi32(colour[1][0], colour[1][1]);
    const __m256i r = _mm256_packs_epi32(colour[2][0], colour[2][1]);
    const __m256i pairs = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,  //
                                           0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m256i bgPairs = _mm256_shuffle_epi8(_mm256_packus_epi16(b, g), pairs);  // b0 g0 b1 g1 ...
    // r clamped as the packs clamp, with 255 above it: r0 255 r1 255 ...
    const __m256i raPairs = _mm256_or_si256(
        _mm256_min_epi16(_mm256_max_epi16(r, _mm256_setzero_si256()), _mm256_set1_epi16(255)),
        _mm256_set1_epi16(static_cast<short>(0xFF00)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(bgPairs, raPairs));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_unpackhi_epi16(bgPairs, raPairs));
}

// From pixel `done` on, which starts a chroma pair.
__attribute__((target("avx2"))) void Avx2RowPairFrom(const unsigned char* luma0, const unsigned char* luma1,
                                                     const unsigned char* cb, const unsigned char* cr, int done,
                                                     int width, unsigned char* out0, unsigned char* out1) {
    for (; done + 16 <= width; done += 16) {
        const ChromaTerms t = SixteenChroma(cb + done / 2, cr + done / 2);
        SixteenPixelsWith(t, luma0 + done, out0 + done * 4);
        SixteenPixelsWith(t, luma1 + done, out1 + done * 4);
    }
    const unsigned char* luma[2] = {luma0, luma1};
    unsigned char* out[2] = {out0, out1};
    for (int row = 0; row < 2; ++row) {
        const int rest = Sse2Pixels(luma[row], cb, cr, 1, done, width, out[row]);
        ScalarRow(luma[row] + rest, cb + rest / 2, cr + rest / 2, 1, width - rest, out[row] + rest * 4);
    }
}

void Avx2RowPair(const unsigned char* luma0, const unsigned char* luma1, const unsigned char* cb,
                 const unsigned char* cr, int width, unsigned char* out0, unsigned char* out1) {
    Avx2RowPairFrom(luma0, luma1, cb, cr, 0, width, out0, out1);
}

#define OAK_YCBCR_AVX512 1
// GCC 12's AVX-512 headers start some intrinsics from an undefined vector, which its
// uninitialised-use check takes for a fault of ours.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define OAK_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vbmi")))
// The same steps on 32 pixels, one group of eight per 128-bit lane: lane k holds pixels
// 4k to 4k + 3 and 4k + 16 to 4k + 19, so that the lanes' unpacks leave pixels 0-15 in the
// first 64 bytes and 16-31 in the next. One byte permute gathers a lane's samples from
// across the row and widens them to 16 bits at once.
struct ChromaTerms512 {
    __m512i blue[2], green[2], red[2];
};

// For each 16-bit slot, the pixel it holds (in its low byte; the high byte is zeroed).
struct Avx512Order {
    alignas(64) unsigned char luma[64];
    alignas(64) unsigned char chroma[64];
    Avx512Order() {
        for (int slot = 0; slot < 32; ++slot) {
            const int lane = slot / 8, j = slot % 8;
            const int pixel = j < 4 ? 4 * lane + j : 16 + 4 * lane + (j - 4);
            luma[2 * slot] = static_cast<unsigned char>(pixel);
            chroma[2 * slot] = static_cast<unsigned char>(pixel / 2);
            luma[2 * slot + 1] = chroma[2 * slot + 1] = 0;
        }
    }
};
const Avx512Order kAvx512Order;
constexpr __mmask64 kLowBytes = 0x5555555555555555ull;

OAK_TARGET_AVX512 inline ChromaTerms512 ThirtyTwoChroma(const unsigned char* cb, const unsigned char* cr) {
    const __m512i order = _mm512_load_si512(kAvx512Order.chroma);
    const __m512i half = _mm512_set1_epi16(128);
    const __m512i d = _mm512_sub_epi16(
        _mm512_maskz_permutexvar_epi8(kLowBytes, order,
                                      _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)))),
        half);
    const __m512i e = _mm512_sub_epi16(
        _mm512_maskz_permutexvar_epi8(kLowBytes, order,
                                      _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr)))),
        half);
    const __m512i kBlue = _mm512_set1_epi32(516);
    const __m512i kGreen = _mm512_set1_epi32(static_cast<int>((static_cast<unsigned>(-208) << 16) | (-100 & 0xFFFF)));
    const __m512i kRed = _mm512_set1_epi32(409 << 16);
    ChromaTerms512 t;
    for (int h = 0; h < 2; ++h) {
        const __m512i dePairs = h ? _mm512_unpackhi_epi16(d, e) : _mm512_unpacklo_epi16(d, e);
        t.blue[h] = _mm512_madd_epi16(dePairs, kBlue);
        t.green[h] = _mm512_madd_epi16(dePairs, kGreen);
        t.red[h] = _mm512_madd_epi16(dePairs, kRed);
    }
    return t;
}

OAK_TARGET_AVX512 inline void ThirtyTwoPixelsWith(const ChromaTerms512& t, const unsigned char* luma,
                                                  unsigned char* out) {
    const __m512i y = _mm512_maskz_permutexvar_epi8(
        kLowBytes, _mm512_load_si512(kAvx512Order.luma),
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma))));
    const __m512i kLuma = _mm512_set1_epi32(static_cast<int>((static_cast<unsigned>(128 - 298 * 16) << 16) | 298));
    const __m512i one = _mm512_set1_epi16(1);
    __m512i colour[3][2];
    for (int h = 0; h < 2; ++h) {
        const __m512i c = _mm512_madd_epi16(h ? _mm512_unpackhi_epi16(y, one) : _mm512_unpacklo_epi16(y, one), kLuma);
        colour[0][h] = _mm512_srai_epi32(_mm512_add_epi32(c, t.blue[h]), 8);
        colour[1][h] = _mm512_srai_epi32(_mm512_add_epi32(c, t.green[h]), 8);
        colour[2][h] = _mm512_srai_epi32(_mm512_add_epi32(c, t.red[h]), 8);
    }
    const __m512i b = _mm512_packs_epi32(colour[0][0], colour[0][1]);
    const __m512i g = _mm512_packs_epi32(colour[1][0], colour[1][1]);
    const __m512i r = _mm512_packs_epi32(colour[2][0], colour[2][1]);
    const __m512i pairs = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    const __m512i bgPairs = _mm512_shuffle_epi8(_mm512_packus_epi16(b, g), pairs);
    const __m512i raPairs = _mm512_or_si512(
        _mm512_min_epi16(_mm512_max_epi16(r, _mm512_setzero_si512()), _mm512_set1_epi16(255)),
        _mm512_set1_epi16(static_cast<short>(0xFF00)));
    _mm512_storeu_si512(out, _mm512_unpacklo_epi16(bgPairs, raPairs));
    _mm512_storeu_si512(out + 64, _mm512_unpackhi_epi16(bgPairs, raPairs));
}

OAK_TARGET_AVX512 void Avx512RowPair(const unsigned char* luma0, const unsigned char* luma1, const unsigned char* cb,
                                     const unsigned char* cr, int width, unsigned char* out0, unsigned char* out1) {
    int done = 0;
    for (; done + 32 <= width; done += 32) {
        const ChromaTerms512 t = ThirtyTwoChroma(cb + done / 2, cr + done / 2);
        ThirtyTwoPixelsWith(t, luma0 + done, out0 + done * 4);
        ThirtyTwoPixelsWith(t, luma1 + done, out1 + done * 4);
    }
    Avx2RowPairFrom(luma0, luma1, cb, cr, done, width, out0, out1);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
#endif

// Two rows sharing one chroma row, from the first pixel of a chroma pair on.
using RowPairFunction = void (*)(const unsigned char* luma0, const unsigned char* luma1, const unsigned char* cb,
                                 const unsigned char* cr, int width, unsigned char* out0, unsigned char* out1);

RowFunction RowFor(YCbCrKernel kernel) {
    switch (kernel) {
#if defined(__SSE2__)
        case YCbCrKernel::Sse2:
            return &Sse2Row;
#if defined(OAK_YCBCR_AVX2)
        case YCbCrKernel::Avx2:
        case YCbCrKernel::Avx512:
            return &Avx2Row;
#endif
#endif
        default:
            return &ScalarRow;
    }
}

// Null where rows go one by one.
RowPairFunction RowPairFor(YCbCrKernel kernel) {
    switch (kernel) {
#if defined(OAK_YCBCR_AVX2)
        case YCbCrKernel::Avx2:
            return &Avx2RowPair;
        case YCbCrKernel::Avx512:
            return &Avx512RowPair;
#endif
        default:
            return nullptr;
    }
}

}  // namespace

std::vector<YCbCrKernel> YCbCrKernels() {
    std::vector<YCbCrKernel> kernels{YCbCrKernel::Scalar};
#if defined(__SSE2__)
    kernels.push_back(YCbCrKernel::Sse2);
#if defined(OAK_YCBCR_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        kernels.push_back(YCbCrKernel::Avx2);
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vbmi"))
            kernels.push_back(YCbCrKernel::Avx512);
    }
#endif
#endif
    return kernels;
}

void YCbCrToBgra(const YCbCrPlane planes[3], int xShift, int yShift, int x, int y, int width, int height,
                 unsigned char* out, YCbCrKernel kernel) {
    const RowFunction row = RowFor(kernel);
    const RowPairFunction pair = xShift == 1 && yShift == 1 ? RowPairFor(kernel) : nullptr;
    for (int line = 0; line < height;) {
        const std::ptrdiff_t chromaRow = static_cast<std::ptrdiff_t>((y + line) >> yShift);
        const unsigned char* luma = planes[0].data + static_cast<std::ptrdiff_t>(y + line) * planes[0].stride + x;
        const unsigned char* cb = planes[1].data + chromaRow * planes[1].stride + (x >> xShift);
        const unsigned char* cr = planes[2].data + chromaRow * planes[2].stride + (x >> xShift);
        unsigned char* to = out + static_cast<std::ptrdiff_t>(line) * width * 4;
        // Both rows of a chroma row, when the picture holds both.
        const int rows = pair && ((y + line) & 1) == 0 && line + 1 < height ? 2 : 1;
        const unsigned char* nextLuma = luma + planes[0].stride;
        unsigned char* nextTo = to + static_cast<std::ptrdiff_t>(width) * 4;
        int w = width;
        // With subsampled chroma a picture starting at an odd x starts on the second pixel
        // of a pair: that one first, then pairs.
        if (xShift && (x & 1) && w > 0) {
            Pixel(luma[0], cb[0], cr[0], to);
            if (rows == 2) Pixel(nextLuma[0], cb[0], cr[0], nextTo);
            ++luma, ++nextLuma, ++cb, ++cr, to += 4, nextTo += 4, --w;
        }
        if (rows == 2) pair(luma, nextLuma, cb, cr, w, to, nextTo);
        else row(luma, cb, cr, xShift, w, to);
        line += rows;
    }
}

void YCbCrToBgra(const YCbCrPlane planes[3], int xShift, int yShift, int x, int y, int width, int height,
                 unsigned char* out) {
    static const YCbCrKernel best = YCbCrKernels().back();
    YCbCrToBgra(planes, xShift, yShift, x, y, width, height, out, best);
}

}  // namespace video
}  // namespace backend
