// The kit's conversion of decoded planes to blue, green, red, 255 bytes, against the
// formula taken pixel by pixel, with every kernel this processor runs: every Y, Cb, Cr
// triple, and pictures of odd sizes at odd places in planes of each chroma subsampling,
// read top-down and bottom-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "backend/video/ycbcr.h"

using backend::video::YCbCrKernel;
using backend::video::YCbCrKernels;
using backend::video::YCbCrPlane;
using backend::video::YCbCrToBgra;

namespace {

// Gives a kernel's printable name for the failure messages below. Any value outside the four
// listed cases falls through to "?".
const char* Name(YCbCrKernel kernel) {
    switch (kernel) {
        case YCbCrKernel::Scalar:
            return "scalar";
        case YCbCrKernel::Sse2:
            return "SSE2";
        case YCbCrKernel::Avx2:
            return "AVX2";
        case YCbCrKernel::Avx512:
            return "AVX-512";
    }
    return "?";
}

// Saturates a formula result into a byte, so 300 becomes 255 and -5 becomes 0.
unsigned char Clamp(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// BT.601 video range, in the integer form the kit has always used.
void Expected(int y, int cb, int cr, unsigned char* out) {
    // Worked example: Y 16, Cb 128, Cr 128 gives c = d = e = 0, so each channel is (0 + 128) >> 8
    // = 0, which is black. Y 235 gives c = 65262, so (65262 + 128) >> 8 = 255, which is white. The
    // + 128 rounds to the nearest value before the shift.
    const int c = 298 * (y - 16), d = cb - 128, e = cr - 128;
    // Cb alone feeds byte 0, which is blue; Cr alone feeds byte 2, which is red.
    out[0] = Clamp((c + 516 * d + 128) >> 8);
    out[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Clamp((c + 409 * e + 128) >> 8);
    out[3] = 255;
}

// One 256 by 256 picture holds every Y (by column) with every Cb (by row), so 256 pictures, one
// per Cr value, cover all 16,777,216 triples for each kernel.
TEST(YCbCrTest, EveryKernelConvertsEveryTripleAsTheFormulaSays) {
    // 4:4:4, one picture per Cr: Y across, Cb down.
    std::vector<unsigned char> luma(256 * 256), cb(256 * 256), cr(256 * 256);
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 256; ++x) {
            luma[row * 256 + x] = static_cast<unsigned char>(x);
            cb[row * 256 + x] = static_cast<unsigned char>(row);
        }
    std::vector<unsigned char> out(256 * 256 * 4);
    unsigned char want[4];
    const std::vector<YCbCrKernel> kernels = YCbCrKernels();
    // The scalar kernel must come first in the list, so it is always among those checked.
    ASSERT_EQ(kernels.front(), YCbCrKernel::Scalar);
    for (YCbCrKernel kernel : kernels) {
        for (int red = 0; red < 256; ++red) {
            // Refilled for each pass so the whole picture shares one Cr value.
            std::fill(cr.begin(), cr.end(), static_cast<unsigned char>(red));
            const YCbCrPlane planes[3] = {{luma.data(), 256}, {cb.data(), 256}, {cr.data(), 256}};
            // Both shifts are 0, which is 4:4:4. The picture starts at plane origin 0,0, and the
            // output rows are packed 256 * 4 bytes apart, as the checks below index them.
            YCbCrToBgra(planes, 0, 0, 0, 0, 256, 256, out.data(), kernel);
            for (int row = 0; row < 256; ++row)
                for (int x = 0; x < 256; ++x) {
                    Expected(x, row, red, want);
                    const unsigned char* got = &out[(row * 256 + x) * 4];
                    // ASSERT stops at the first wrong pixel, so a broken kernel reports one triple
                    // rather than millions.
                    ASSERT_TRUE(std::equal(want, want + 4, got))
                        << Name(kernel) << ": Y " << x << " Cb " << row << " Cr " << red << " gives " << int(got[0])
                        << "," << int(got[1]) << "," << int(got[2]) << "," << int(got[3]) << " for " << int(want[0])
                        << "," << int(want[1]) << "," << int(want[2]) << ",255";
                }
        }
    }
}

// 4:2:0, where two rows share a chroma row: each Cb down the chroma rows, Y across both
// rows of each, one picture per Cr.
TEST(YCbCrTest, EveryKernelConvertsEveryTripleOfSharedChromaAsTheFormulaSays) {
    // With 4:2:0, the chroma planes are half the luma plane's size on each side.
    std::vector<unsigned char> luma(512 * 512), cb(256 * 256), cr(256 * 256);
    for (int row = 0; row < 512; ++row)
        for (int x = 0; x < 512; ++x) luma[row * 512 + x] = static_cast<unsigned char>((row & 1) ? 511 - x : x);
    // Chroma row r has Cb r and is read by luma rows 2r and 2r + 1.
    for (int row = 0; row < 256; ++row) std::fill_n(&cb[row * 256], 256, static_cast<unsigned char>(row));
    std::vector<unsigned char> out(512 * 512 * 4);
    unsigned char want[4];
    for (YCbCrKernel kernel : YCbCrKernels()) {
        for (int red = 0; red < 256; ++red) {
            std::fill(cr.begin(), cr.end(), static_cast<unsigned char>(red));
            const YCbCrPlane planes[3] = {{luma.data(), 512}, {cb.data(), 256}, {cr.data(), 256}};
            // Both shifts are 1: one chroma sample per 2 by 2 block of luma.
            YCbCrToBgra(planes, 1, 1, 0, 0, 512, 512, out.data(), kernel);
            for (int row = 0; row < 512; ++row)
                for (int x = 0; x < 512; ++x) {
                    // Y is read back from the plane, so the expected value follows the row's
                    // direction.
                    const int y = luma[row * 512 + x];
                    Expected(y, row / 2, red, want);
                    const unsigned char* got = &out[(row * 512 + x) * 4];
                    ASSERT_TRUE(std::equal(want, want + 4, got))
                        << Name(kernel) << ": Y " << y << " Cb " << row / 2 << " Cr " << red << " gives "
                        << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << "," << int(got[3]) << " for "
                        << int(want[0]) << "," << int(want[1]) << "," << int(want[2]) << ",255";
                }
        }
    }
}

TEST(YCbCrTest, EachSubsamplingReadsTheChromaOfItsOwnPixels) {
    struct Format {
        const char* name;
        int xShift, yShift;
    };
    const Format formats[] = {{"4:2:0", 1, 1}, {"4:2:2", 1, 0}, {"4:4:4", 0, 0}};
    constexpr int kPlaneW = 80, kPlaneH = 24;
    // The fixed seed makes a failing case repeat from run to run.
    std::mt19937 random(7);
    for (YCbCrKernel kernel : YCbCrKernels())
        for (const Format& f : formats)
            for (bool bottomUp : {false, true})
                for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 23, 31, 33, 50, 65})
                    for (int height : {1, 2, 3, 5})
                        for (int x0 : {0, 1, 2, 3, 5})
                            for (int y0 : {0, 1, 2}) {
                                // Rounds up when dividing by the subsampling, so 80 >> 1 gives 40.
                                // The largest picture ends at 5 + 65 = 70 columns and 2 + 5 = 7
                                // rows, inside the 80 by 24 luma plane.
                                const int cw = (kPlaneW + (1 << f.xShift) - 1) >> f.xShift;
                                const int ch = (kPlaneH + (1 << f.yShift) - 1) >> f.yShift;
                                const int widths[3] = {kPlaneW, cw, cw}, heights[3] = {kPlaneH, ch, ch};
                                std::vector<unsigned char> bytes[3];
                                YCbCrPlane planes[3];
                                for (int p = 0; p < 3; ++p) {
                                    bytes[p].resize(static_cast<size_t>(widths[p]) * heights[p]);
                                    // Only the generator's low 8 bits are kept.
                                    for (unsigned char& b : bytes[p]) b = static_cast<unsigned char>(random());
                                    // Bottom-up planes start at their last row and step back, as
                                    // libtheora's do.
                                    planes[p] = bottomUp ? YCbCrPlane{bytes[p].data() + (heights[p] - 1) * widths[p],
                                                                      -widths[p]}
                                                         : YCbCrPlane{bytes[p].data(), widths[p]};
                                }
                                // Holds 64 spare bytes filled with 0xA5, so the check at the end
                                // can tell whether the kernel wrote past width * height * 4.
                                std::vector<unsigned char> out(static_cast<size_t>(width) * height * 4 + 64, 0xA5);
                                YCbCrToBgra(planes, f.xShift, f.yShift, x0, y0, width, height, out.data(), kernel);
                                // Indexes through the plane's stride, so for a bottom-up plane,
                                // row py counts back from the last stored row, as the kernel is
                                // expected to read it.
                                const auto at = [&](int p, int px, int py) {
                                    return planes[p].data[py * planes[p].stride + px];
                                };
                                unsigned char want[4];
                                for (int j = 0; j < height; ++j)
                                    for (int i = 0; i < width; ++i) {
                                        // Chroma sits at the luma position shifted right by the
                                        // subsampling. For example, in 4:2:0 the luma pixel at 5,3
                                        // reads chroma at 2,1.
                                        const int lx = x0 + i, ly = y0 + j;
                                        Expected(at(0, lx, ly), at(1, lx >> f.xShift, ly >> f.yShift),
                                                 at(2, lx >> f.xShift, ly >> f.yShift), want);
                                        ASSERT_TRUE(std::equal(want, want + 4, &out[(j * width + i) * 4]))
                                            << Name(kernel) << " " << f.name << (bottomUp ? " bottom-up " : " ") << width
                                            << "x" << height << " at " << x0 << "," << y0 << ": pixel " << i << ","
                                            << j;
                                    }
                                // Every byte after the picture must still hold the fill value.
                                for (size_t k = static_cast<size_t>(width) * height * 4; k < out.size(); ++k)
                                    ASSERT_EQ(out[k], 0xA5)
                                        << Name(kernel) << " " << f.name << " " << width << "x" << height
                                        << ": written past the picture";
                            }
}

}  // namespace
