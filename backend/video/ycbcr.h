// The kit's colour conversion: a decoded picture's Y, Cb and Cr planes to rows of blue,
// green, red, 255 bytes, with the video range and coefficients of BT.601:
//   c = 298 (Y - 16), d = Cb - 128, e = Cr - 128
//   B = (c + 516 d + 128) >> 8, G = (c - 100 d - 208 e + 128) >> 8, R = (c + 409 e + 128) >> 8
// each clamped to 0..255. Whole rows go at a time, eight pixels in one step with SSE2 and
// sixteen where the processor has AVX2; with 4:2:0 chroma the two rows of a chroma row go
// together, thirty-two pixels of each in one step where it has AVX-512 (with byte
// permutes). Every kernel gives the same integer results as the formula pixel by pixel.
#pragma once

#include <cstddef>
#include <vector>

namespace backend {
namespace video {

struct YCbCrPlane {
    const unsigned char* data;  // the plane's first sample
    std::ptrdiff_t stride;      // bytes from one row to the next (negative for bottom-up)
};

// The ways a picture can be converted (Avx512 goes row by row as Avx2 does, and in pairs
// of rows with the wider steps).
enum class YCbCrKernel { Scalar, Sse2, Avx2, Avx512 };
// Those this build and processor can run, the fastest last.
std::vector<YCbCrKernel> YCbCrKernels();

// The picture of width x height whose top-left pixel is (x, y) of the luma plane. The chroma
// planes hold one sample for 1 << xShift pixels across and 1 << yShift rows down (4:2:0 is
// 1, 1; 4:2:2 is 1, 0; 4:4:4 is 0, 0). Out gets width x height x 4 bytes, rows top first.
// The fastest kernel converts, unless one is named.
void YCbCrToBgra(const YCbCrPlane planes[3], int xShift, int yShift, int x, int y, int width, int height,
                 unsigned char* out);
void YCbCrToBgra(const YCbCrPlane planes[3], int xShift, int yShift, int x, int y, int width, int height,
                 unsigned char* out, YCbCrKernel kernel);

}  // namespace video
}  // namespace backend
