// Ogg Theora clips made at test time with libtheora's encoder.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct Rgb {
    int r, g, b;
};

struct ClipSpec {
    int width = 70;
    int height = 50;
    int fpsNum = 30000;
    int fpsDen = 1001;
    int frames = 10;
    // A logical stream that is not Theora, begun ahead of the video (as a soundtrack's is).
    bool otherStreamFirst = false;
    // The colour of each pixel of each frame.
    std::function<Rgb(int frame, int x, int y)> colour = [](int, int, int) { return Rgb{128, 128, 128}; };
};

namespace detail {
inline void WritePage(std::FILE* f, const ogg_page& page) {
    std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), f);
    std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), f);
}
inline unsigned char Byte(int v) { return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
}  // namespace detail

// Writes the clip; false when the encoder refuses it.
inline bool WriteTheoraClip(const std::string& path, const ClipSpec& spec) {
    th_info info;
    th_info_init(&info);
    info.frame_width = static_cast<ogg_uint32_t>((spec.width + 15) & ~15);
    info.frame_height = static_cast<ogg_uint32_t>((spec.height + 15) & ~15);
    info.pic_width = static_cast<ogg_uint32_t>(spec.width);
    info.pic_height = static_cast<ogg_uint32_t>(spec.height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.fps_numerator = static_cast<ogg_uint32_t>(spec.fpsNum);
    info.fps_denominator = static_cast<ogg_uint32_t>(spec.fpsDen);
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 63;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* enc = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!enc) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        th_encode_free(enc);
        return false;
    }
    ogg_stream_state other;
    ogg_page page;
    if (spec.otherStreamFirst) {
        // One page of a stream that no Theora decoder accepts.
        ogg_stream_init(&other, 1);
        unsigned char header[30] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
        ogg_packet p{};
        p.packet = header;
        p.bytes = sizeof header;
        p.b_o_s = 1;
        ogg_stream_packetin(&other, &p);
        while (ogg_stream_flush(&other, &page)) detail::WritePage(f, page);
    }
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(enc, &comment, &packet) > 0) {
        ogg_stream_packetin(&os, &packet);
        // The first header alone on the first page.
        if (first) {
            while (ogg_stream_flush(&os, &page)) detail::WritePage(f, page);
            first = false;
        }
    }
    while (ogg_stream_flush(&os, &page)) detail::WritePage(f, page);
    th_comment_clear(&comment);

    const int fw = (spec.width + 15) & ~15, fh = (spec.height + 15) & ~15;
    std::vector<unsigned char> y(static_cast<size_t>(fw) * fh), cb(static_cast<size_t>(fw / 2) * (fh / 2)),
        cr(cb.size());
    for (int n = 0; n < spec.frames; ++n) {
        for (int j = 0; j < fh; ++j)
            for (int i = 0; i < fw; ++i) {
                Rgb c = spec.colour(n, i < spec.width ? i : spec.width - 1, j < spec.height ? j : spec.height - 1);
                y[static_cast<size_t>(j) * fw + i] = detail::Byte(16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8));
            }
        for (int j = 0; j < fh / 2; ++j)
            for (int i = 0; i < fw / 2; ++i) {
                int x = std::min(2 * i, spec.width - 1), yy = std::min(2 * j, spec.height - 1);
                Rgb c = spec.colour(n, x, yy);
                cb[static_cast<size_t>(j) * (fw / 2) + i] = detail::Byte(128 + ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8));
                cr[static_cast<size_t>(j) * (fw / 2) + i] = detail::Byte(128 + ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8));
            }
        th_ycbcr_buffer buf;
        buf[0] = {fw, fh, fw, y.data()};
        buf[1] = {fw / 2, fh / 2, fw / 2, cb.data()};
        buf[2] = {fw / 2, fh / 2, fw / 2, cr.data()};
        th_encode_ycbcr_in(enc, buf);
        while (th_encode_packetout(enc, n == spec.frames - 1, &packet) > 0) ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) detail::WritePage(f, page);
    }
    while (ogg_stream_flush(&os, &page)) detail::WritePage(f, page);
    ogg_stream_clear(&os);
    if (spec.otherStreamFirst) ogg_stream_clear(&other);
    th_encode_free(enc);
    return std::fclose(f) == 0;
}

// The first `keep` bytes of a file, as a new file.
inline void TruncateCopy(const std::string& from, const std::string& to, long keep) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::vector<char> bytes(static_cast<size_t>(keep));
    size_t n = in ? std::fread(bytes.data(), 1, bytes.size(), in) : 0;
    if (in) std::fclose(in);
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (out) {
        std::fwrite(bytes.data(), 1, n, out);
        std::fclose(out);
    }
}

}  // namespace testing_support
