// Ogg Theora clips made at test time with libtheora's encoder.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// One Ogg packet as the encoder made it.
struct EncodedPacket {
    std::vector<unsigned char> bytes;
    long long granule = -1;
    bool bos = false, eos = false;
    long long number = 0;
};

// The clip's three headers and its frames, one packet each; false when the encoder
// refuses it.
inline bool EncodeTheoraClip(const ClipSpec& spec, std::vector<EncodedPacket>* headers,
                             std::vector<EncodedPacket>* frames) {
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
    auto keep = [](const ogg_packet& p) {
        EncodedPacket e;
        e.bytes.assign(p.packet, p.packet + p.bytes);
        e.granule = p.granulepos;
        e.bos = p.b_o_s != 0;
        e.eos = p.e_o_s != 0;
        e.number = p.packetno;
        return e;
    };
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    while (th_encode_flushheader(enc, &comment, &packet) > 0) headers->push_back(keep(packet));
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
        while (th_encode_packetout(enc, n == spec.frames - 1, &packet) > 0) frames->push_back(keep(packet));
    }
    th_encode_free(enc);
    return true;
}

namespace detail {
inline void PacketIn(ogg_stream_state* os, EncodedPacket& p) {
    ogg_packet packet{};
    packet.packet = p.bytes.empty() ? nullptr : p.bytes.data();
    packet.bytes = static_cast<long>(p.bytes.size());
    packet.b_o_s = p.bos;
    packet.e_o_s = p.eos;
    packet.granulepos = p.granule;
    packet.packetno = p.number;
    ogg_stream_packetin(os, &packet);
}

// The headers (the first alone on the first page), then the frames, as an encoder lays
// them out; with `pagePerFrame` each frame ends its page, so each has its own granule.
inline bool WritePackets(const std::string& path, std::vector<EncodedPacket>& headers,
                         std::vector<EncodedPacket>& frames, bool otherStreamFirst, bool pagePerFrame) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    ogg_stream_state other;
    ogg_page page;
    if (otherStreamFirst) {
        // One page of a stream that no Theora decoder accepts.
        ogg_stream_init(&other, 1);
        unsigned char header[30] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
        ogg_packet p{};
        p.packet = header;
        p.bytes = sizeof header;
        p.b_o_s = 1;
        ogg_stream_packetin(&other, &p);
        while (ogg_stream_flush(&other, &page)) WritePage(f, page);
        ogg_stream_clear(&other);
    }
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    for (size_t i = 0; i < headers.size(); ++i) {
        PacketIn(&os, headers[i]);
        if (i == 0)
            while (ogg_stream_flush(&os, &page)) WritePage(f, page);
    }
    while (ogg_stream_flush(&os, &page)) WritePage(f, page);
    for (EncodedPacket& p : frames) {
        PacketIn(&os, p);
        if (pagePerFrame) {
            while (ogg_stream_flush(&os, &page)) WritePage(f, page);
        } else {
            while (ogg_stream_pageout(&os, &page)) WritePage(f, page);
        }
    }
    while (ogg_stream_flush(&os, &page)) WritePage(f, page);
    ogg_stream_clear(&os);
    return std::fclose(f) == 0;
}
}  // namespace detail

// Writes the clip; false when the encoder refuses it.
inline bool WriteTheoraClip(const std::string& path, const ClipSpec& spec) {
    std::vector<EncodedPacket> headers, frames;
    if (!EncodeTheoraClip(spec, &headers, &frames)) return false;
    return detail::WritePackets(path, headers, frames, spec.otherStreamFirst, false);
}

// A clip whose identification header says what a damaged or hostile file may say. Its
// setup header is the encoder's; its frames are the encoder's when the picture is as
// encoded, and packets of no bytes (each repeats the picture before it) otherwise, so
// a tiny file can declare any picture size.
struct CraftedClip {
    int width = 32, height = 32;  // the picture; the coded frame is rounded up to 16
    int frames = 3;
    bool emptyFrames = false;
    int versionSubminor = 1;  // stream version 3.2.x; from 3.2.1 on granules count frames from 1
    std::uint32_t fpsNum = 30, fpsDen = 1;
    int granuleShift = 6;
    long long lastGranule = -1;  // the last frame's granule position; as the frames say when negative
};

inline bool WriteCraftedClip(const std::string& path, const CraftedClip& crafted) {
    ClipSpec spec;
    spec.width = crafted.emptyFrames ? 16 : crafted.width;
    spec.height = crafted.emptyFrames ? 16 : crafted.height;
    spec.frames = crafted.emptyFrames ? 1 : crafted.frames;
    spec.colour = [](int n, int, int) { return Rgb{20 * n + 10, 20 * n + 10, 20 * n + 10}; };
    std::vector<EncodedPacket> headers, frames;
    if (!EncodeTheoraClip(spec, &headers, &frames) || headers.size() != 3 || headers[0].bytes.size() < 42)
        return false;
    // The identification header, big-endian fields after "\x80theora".
    std::vector<unsigned char>& id = headers[0].bytes;
    auto put = [&](size_t at, int bytes, std::uint64_t v) {
        for (int i = 0; i < bytes; ++i) id[at + i] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
    };
    const std::uint32_t fw = (static_cast<std::uint32_t>(crafted.width) + 15) & ~15u;
    const std::uint32_t fh = (static_cast<std::uint32_t>(crafted.height) + 15) & ~15u;
    id[9] = static_cast<unsigned char>(crafted.versionSubminor);
    put(10, 2, fw / 16);
    put(12, 2, fh / 16);
    put(14, 3, static_cast<std::uint32_t>(crafted.width));
    put(17, 3, static_cast<std::uint32_t>(crafted.height));
    put(20, 1, 0);
    put(21, 1, fh - static_cast<std::uint32_t>(crafted.height));  // counted from the bottom
    put(22, 4, crafted.fpsNum);
    put(26, 4, crafted.fpsDen);
    // Quality (6 bits), keyframe granule shift (5), pixel format (2), reserved (3).
    const unsigned last = (static_cast<unsigned>(id[40]) << 8) | id[41];
    put(40, 2, (last & ~(31u << 5)) | (static_cast<unsigned>(crafted.granuleShift & 31) << 5));
    if (crafted.emptyFrames) {
        frames.assign(static_cast<size_t>(crafted.frames), EncodedPacket());
        for (size_t i = 0; i < frames.size(); ++i) frames[i].number = 3 + static_cast<long long>(i);
    }
    // Frame 0 is the only keyframe: its number is 1 from stream version 3.2.1 on, else 0.
    const long long first = crafted.versionSubminor >= 1 ? 1 : 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].granule = (first << crafted.granuleShift) + static_cast<long long>(i);
        frames[i].eos = i + 1 == frames.size();
    }
    if (crafted.lastGranule >= 0 && !frames.empty()) frames.back().granule = crafted.lastGranule;
    return detail::WritePackets(path, headers, frames, false, true);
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
