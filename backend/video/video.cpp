#include "backend/video/video.h"

#include "backend/os/files.h"
#include "backend/video/ycbcr.h"

#include <dlfcn.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

namespace backend {
namespace video {

namespace {
// Theora headers fit in far less; data without one within this much is not a clip.
constexpr std::uint64_t kMaxHeaderBytes = 16u * 1024u * 1024u;
constexpr std::size_t kReadChunk = 4096;
// What a game clip can be: a frame rate in this range and at most kMaxClipSeconds long.
// A stream that says otherwise is damaged or hostile.
constexpr double kMinFps = 1.0;
constexpr double kMaxFps = 240.0;

// The Theora decoder is loaded when the first clip is opened rather than with the
// program: it brings a drawing library and ten more libraries with it, whose loading
// every start paid before its first frame, clip or none.
struct TheoraLibrary {
    decltype(&::th_info_init) info_init;
    decltype(&::th_info_clear) info_clear;
    decltype(&::th_comment_init) comment_init;
    decltype(&::th_comment_clear) comment_clear;
    decltype(&::th_decode_headerin) decode_headerin;
    decltype(&::th_decode_alloc) decode_alloc;
    decltype(&::th_decode_ctl) decode_ctl;
    decltype(&::th_decode_packetin) decode_packetin;
    decltype(&::th_decode_ycbcr_out) decode_ycbcr_out;
    decltype(&::th_decode_free) decode_free;
    decltype(&::th_setup_free) setup_free;
};

constexpr char kTheoraLibrary[] = "libtheoradec.so.1";

// The decoder's functions; a VideoError saying why when the library cannot be loaded.
const TheoraLibrary& Theora() {
    struct Loaded {
        TheoraLibrary functions{};
        std::string error;
    };
    static const Loaded loaded = [] {
        Loaded l;
        void* library = dlopen(kTheoraLibrary, RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            l.error = why ? why : "not found";
            return l;
        }
        bool all = true;
        auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            if (!function && all) {
                all = false;
                l.error = std::string("it has no ") + name;
            }
        };
        TheoraLibrary& f = l.functions;
        find(f.info_init, "th_info_init");
        find(f.info_clear, "th_info_clear");
        find(f.comment_init, "th_comment_init");
        find(f.comment_clear, "th_comment_clear");
        find(f.decode_headerin, "th_decode_headerin");
        find(f.decode_alloc, "th_decode_alloc");
        find(f.decode_ctl, "th_decode_ctl");
        find(f.decode_packetin, "th_decode_packetin");
        find(f.decode_ycbcr_out, "th_decode_ycbcr_out");
        find(f.decode_free, "th_decode_free");
        find(f.setup_free, "th_setup_free");
        return l;
    }();
    if (!loaded.error.empty())
        throw VideoError(std::string("cannot load the Theora decoder ") + kTheoraLibrary + ": " + loaded.error);
    return loaded.functions;
}

// The most frames a clip of that rate can have.
long MaxFrames(const th_info& info) {
    return static_cast<long>(kMaxClipSeconds * info.fps_numerator / info.fps_denominator);
}

// Clips are regular files: a pipe or device in a clip's place is refused at once, as a file
// that cannot be opened, rather than waited on.
std::shared_ptr<const std::vector<unsigned char> > ReadWholeFile(const std::string& path) {
    std::FILE* f = os::OpenRegularFileStream(path);
    if (!f) throw VideoError("cannot open video file: " + path);
    auto bytes = std::make_shared<std::vector<unsigned char> >();
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw VideoError("cannot read video file: " + path);
    return bytes;
}

}  // namespace

MemoryDataSource::MemoryDataSource(const std::string& path) : mBytes(ReadWholeFile(path)) {}
MemoryDataSource::MemoryDataSource(std::shared_ptr<const std::vector<unsigned char> > bytes)
    : mBytes(std::move(bytes)) {}

std::size_t MemoryDataSource::Read(void* buffer, std::size_t size) {
    std::size_t n = std::min(size, mBytes->size() - mPos);
    if (n) std::memcpy(buffer, mBytes->data() + mPos, n);
    mPos += n;
    return n;
}

std::unique_ptr<DataSource> MemoryDataSource::Clone() const { return std::make_unique<MemoryDataSource>(mBytes); }

FileDataSource::FileDataSource(const std::string& path) : mPath(path) {
    mFile = os::OpenRegularFileStream(path);
    if (!mFile) throw VideoError("cannot open video file: " + path);
    if (std::fseek(mFile, 0, SEEK_END) == 0) {
        long end = std::ftell(mFile);
        mSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    std::rewind(mFile);
}

FileDataSource::~FileDataSource() {
    if (mFile) std::fclose(mFile);
}

std::size_t FileDataSource::Read(void* buffer, std::size_t size) { return std::fread(buffer, 1, size, mFile); }

void FileDataSource::Rewind() {
    std::clearerr(mFile);
    std::rewind(mFile);
}

std::unique_ptr<DataSource> FileDataSource::Clone() const { return std::make_unique<FileDataSource>(mPath); }

// One pass over the data: the first Theora stream's headers, then its frames in order.
// Every other logical stream (Vorbis among them) is skipped.
class Decoder {
public:
    // Pictures beyond maxWidth x maxHeight are refused, as is anything beyond the kit's own
    // ceiling.
    Decoder(std::unique_ptr<DataSource> source, int maxWidth, int maxHeight)
        : mSource(std::move(source)),
          mMaxWidth(static_cast<std::uint32_t>(std::clamp(maxWidth, 0, kMaxPictureSide))),
          mMaxHeight(static_cast<std::uint32_t>(std::clamp(maxHeight, 0, kMaxPictureSide))) {
        mTheora = &Theora();
        ogg_sync_init(&mSync);
        mTheora->info_init(&mInfo);
        mTheora->comment_init(&mComment);
        try {
            ReadHeaders();
        } catch (...) {
            Free();
            throw;
        }
        mPictureWidth = mInfo.pic_width;
        mPictureHeight = mInfo.pic_height;
    }
    ~Decoder() { Free(); }

    const th_info& Info() const { return mInfo; }
    int PictureWidth() const { return static_cast<int>(mPictureWidth); }
    int PictureHeight() const { return static_cast<int>(mPictureHeight); }
    DataSource& Source() { return *mSource; }

    // Back to the first frame. The headers are read again, and the data may have changed
    // since (a file rewritten on disk): a picture of another size than the one read first
    // is refused, since every caller holds buffers of that size, and so is data without a
    // stream. A refused decoder gives no more frames.
    void Reset() {
        FreeStream();
        mTheora->info_init(&mInfo);
        mTheora->comment_init(&mComment);
        ogg_sync_reset(&mSync);
        mSource->Rewind();
        mEnded = true;
        mNextIndex = 0;
        ReadHeaders();
        if (mInfo.pic_width != mPictureWidth || mInfo.pic_height != mPictureHeight)
            throw VideoError("the Theora picture changed from " + std::to_string(mPictureWidth) + "x" +
                             std::to_string(mPictureHeight) + " to " + std::to_string(mInfo.pic_width) + "x" +
                             std::to_string(mInfo.pic_height));
        mEnded = false;
    }

    // The picture region of the last decoded frame as Y << 16 | Cb << 8 | Cr words.
    void Words(std::vector<std::uint32_t>& words) {
        th_ycbcr_buffer ycbcr;
        mTheora->decode_ycbcr_out(mDecoder, ycbcr);
        const int w = static_cast<int>(mInfo.pic_width), h = static_cast<int>(mInfo.pic_height);
        const int px = static_cast<int>(mInfo.pic_x), py = static_cast<int>(mInfo.pic_y);
        const int xdec = mInfo.pixel_fmt == TH_PF_444 ? 0 : 1;
        const int ydec = mInfo.pixel_fmt == TH_PF_420 ? 1 : 0;
        words.resize(static_cast<std::size_t>(w) * h);
        std::uint32_t* dst = words.data();
        for (int y = 0; y < h; ++y) {
            const unsigned char* yr = ycbcr[0].data + static_cast<std::ptrdiff_t>(py + y) * ycbcr[0].stride;
            const unsigned char* br = ycbcr[1].data + static_cast<std::ptrdiff_t>((py + y) >> ydec) * ycbcr[1].stride;
            const unsigned char* rr = ycbcr[2].data + static_cast<std::ptrdiff_t>((py + y) >> ydec) * ycbcr[2].stride;
            for (int x = 0; x < w; ++x)
                *dst++ = static_cast<std::uint32_t>(yr[px + x]) << 16 | static_cast<std::uint32_t>(br[(px + x) >> xdec]) << 8 |
                         rr[(px + x) >> xdec];
        }
    }

    // Decodes the next frame; false at the end of the data. The picture is converted only
    // when `convert` is set (frames skipped by a seek are decoded, never converted).
    bool Next(Frame& out, bool convert) {
        if (mEnded) return false;
        ogg_packet packet;
        for (;;) {
            int got = ogg_stream_packetout(&mStream, &packet);
            if (got < 0) continue;  // a gap in the data: go on with the next packet
            if (got == 0) {
                if (!FeedPage()) {
                    mEnded = true;
                    return false;
                }
                continue;
            }
            ogg_int64_t granule = -1;
            int r = mTheora->decode_packetin(mDecoder, &packet, &granule);
            if (r != 0 && r != TH_DUPFRAME) continue;  // a damaged packet is not a frame
            out.index = mNextIndex++;
            out.time = static_cast<double>(out.index) * mInfo.fps_denominator / mInfo.fps_numerator;
            if (convert) Convert(out);
            return true;
        }
    }

    // The picture of the frame decoded last, for a frame that was decoded unconverted.
    void ConvertLast(Frame& out) { Convert(out); }

    bool Ended() const { return mEnded; }
    int Serial() const { return mSerial; }
    long NextIndex() const { return mNextIndex; }

private:
    // Everything read from the Theora stream so far; the page reader stays.
    void FreeStream() {
        if (mDecoder) mTheora->decode_free(mDecoder);
        mDecoder = nullptr;
        if (mSetup) mTheora->setup_free(mSetup);
        mSetup = nullptr;
        if (mHaveStream) ogg_stream_clear(&mStream);
        mHaveStream = false;
        mTheora->comment_clear(&mComment);
        mTheora->info_clear(&mInfo);
    }

    void Free() {
        FreeStream();
        ogg_sync_clear(&mSync);
    }

    bool ReadPage(ogg_page& page) {
        for (;;) {
            int r = ogg_sync_pageout(&mSync, &page);
            if (r == 1) return true;
            if (r < 0) continue;  // skipped bytes that were no page
            char* buffer = ogg_sync_buffer(&mSync, kReadChunk);
            if (!buffer) return false;
            std::size_t n = mSource->Read(buffer, kReadChunk);
            if (n == 0) return false;
            ogg_sync_wrote(&mSync, static_cast<long>(n));
            mBytesRead += n;
        }
    }

    // The next page of the chosen stream goes into it; pages of other streams are skipped.
    bool FeedPage() {
        ogg_page page;
        while (ReadPage(page)) {
            if (ogg_page_serialno(&page) == mSerial) {
                ogg_stream_pagein(&mStream, &page);
                return true;
            }
        }
        return false;
    }

    void ReadHeaders() {
        mBytesRead = 0;
        std::map<int, bool> seen;
        ogg_page page;
        // Find the first stream whose first packet is a Theora header.
        while (!mHaveStream) {
            if (!ReadPage(page) || mBytesRead > kMaxHeaderBytes) throw VideoError("no Theora stream in the data");
            if (!ogg_page_bos(&page)) continue;
            int serial = ogg_page_serialno(&page);
            if (seen.count(serial)) continue;
            seen[serial] = true;
            ogg_stream_state probe;
            ogg_stream_init(&probe, serial);
            ogg_stream_pagein(&probe, &page);
            ogg_packet packet;
            bool theora = false;
            if (ogg_stream_packetpeek(&probe, &packet) == 1)
                theora = mTheora->decode_headerin(&mInfo, &mComment, &mSetup, &packet) > 0;
            if (theora) {
                ogg_stream_packetout(&probe, &packet);
                mStream = probe;
                mHaveStream = true;
                mSerial = serial;
            } else {
                ogg_stream_clear(&probe);
                mTheora->info_clear(&mInfo);
                mTheora->info_init(&mInfo);
                mTheora->comment_clear(&mComment);
                mTheora->comment_init(&mComment);
            }
        }
        // The other two headers; the first data packet stays in the stream.
        for (;;) {
            ogg_packet packet;
            int got = ogg_stream_packetpeek(&mStream, &packet);
            if (got < 0) {
                ogg_stream_packetout(&mStream, &packet);
                continue;
            }
            if (got == 0) {
                if (mBytesRead > kMaxHeaderBytes || !FeedPage()) throw VideoError("incomplete Theora headers");
                continue;
            }
            int r = mTheora->decode_headerin(&mInfo, &mComment, &mSetup, &packet);
            if (r > 0) {
                ogg_stream_packetout(&mStream, &packet);
                continue;
            }
            if (r == 0) break;
            throw VideoError("damaged Theora headers");
        }
        if (!mSetup) throw VideoError("incomplete Theora headers");
        // The decoder's buffers follow the coded frame: it is checked before one is made.
        if (mInfo.pic_width == 0 || mInfo.pic_height == 0 || mInfo.frame_width > std::uint32_t(kMaxPictureSide) ||
            mInfo.frame_height > std::uint32_t(kMaxPictureSide) || mInfo.pic_x + mInfo.pic_width > mInfo.frame_width ||
            mInfo.pic_y + mInfo.pic_height > mInfo.frame_height)
            throw VideoError("unusable Theora picture size " + std::to_string(mInfo.frame_width) + "x" +
                             std::to_string(mInfo.frame_height));
        if (mInfo.pic_width > mMaxWidth || mInfo.pic_height > mMaxHeight)
            throw VideoError("Theora picture " + std::to_string(mInfo.pic_width) + "x" +
                             std::to_string(mInfo.pic_height) + " larger than " + std::to_string(mMaxWidth) + "x" +
                             std::to_string(mMaxHeight));
        // Both terms reach callers as ints.
        const std::uint32_t num = mInfo.fps_numerator, den = mInfo.fps_denominator;
        if (num == 0 || den == 0 || num > INT_MAX || den > INT_MAX ||
            static_cast<double>(num) < kMinFps * den || static_cast<double>(num) > kMaxFps * den)
            throw VideoError("Theora frame rate " + std::to_string(num) + "/" + std::to_string(den) + " out of range");
        if (mInfo.pixel_fmt != TH_PF_420 && mInfo.pixel_fmt != TH_PF_422 && mInfo.pixel_fmt != TH_PF_444)
            throw VideoError("unknown Theora pixel format");
        mDecoder = mTheora->decode_alloc(&mInfo, mSetup);
        if (!mDecoder) throw VideoError("cannot start the Theora decoder");
        int level = 0;
        mTheora->decode_ctl(mDecoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof level);
    }

    // The picture region only, with the chroma planes read at the stream's own subsampling.
    void Convert(Frame& out) {
        th_ycbcr_buffer ycbcr;
        mTheora->decode_ycbcr_out(mDecoder, ycbcr);
        const int w = static_cast<int>(mInfo.pic_width), h = static_cast<int>(mInfo.pic_height);
        const YCbCrPlane planes[3] = {{ycbcr[0].data, ycbcr[0].stride},
                                      {ycbcr[1].data, ycbcr[1].stride},
                                      {ycbcr[2].data, ycbcr[2].stride}};
        out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
        YCbCrToBgra(planes, mInfo.pixel_fmt == TH_PF_444 ? 0 : 1, mInfo.pixel_fmt == TH_PF_420 ? 1 : 0,
                    static_cast<int>(mInfo.pic_x), static_cast<int>(mInfo.pic_y), w, h, out.pixels.data());
    }

    std::unique_ptr<DataSource> mSource;
    std::uint32_t mMaxWidth, mMaxHeight;
    ogg_sync_state mSync;
    ogg_stream_state mStream;
    bool mHaveStream = false;
    // The picture size read first, which callers size their buffers by.
    std::uint32_t mPictureWidth = 0, mPictureHeight = 0;
    int mSerial = 0;
    const TheoraLibrary* mTheora = nullptr;
    th_info mInfo;
    th_comment mComment;
    th_setup_info* mSetup = nullptr;
    th_dec_ctx* mDecoder = nullptr;
    std::uint64_t mBytesRead = 0;
    bool mEnded = false;
    long mNextIndex = 0;
};

namespace {
// Frames in the data, counted on a reader of its own so that the clip's own position is
// untouched: the last granule position of the Theora stream names the last frame.
long CountFramesOn(DataSource& reader, const th_info& info, int serialHint) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_int64_t last = -1;
    ogg_page page;
    for (;;) {
        int r = ogg_sync_pageout(&sync, &page);
        if (r == 1) {
            if (ogg_page_serialno(&page) == serialHint && ogg_page_granulepos(&page) >= 0)
                last = ogg_page_granulepos(&page);
            continue;
        }
        if (r < 0) continue;
        char* buffer = ogg_sync_buffer(&sync, 65536);
        std::size_t n = buffer ? reader.Read(buffer, 65536) : 0;
        if (n == 0) break;
        ogg_sync_wrote(&sync, static_cast<long>(n));
    }
    ogg_sync_clear(&sync);
    if (last < 0) return 0;
    int shift = info.keyframe_granule_shift;
    ogg_int64_t iframe = last >> shift;
    ogg_int64_t pframe = last - (iframe << shift);
    // From version 3.2.1 on, granule positions count frames from 1.
    bool fromOne = info.version_major > 3 || (info.version_major == 3 && (info.version_minor > 2 ||
                                                                          (info.version_minor == 2 && info.version_subminor >= 1)));
    // No overflow: pframe is below 2^shift and iframe at most last >> shift.
    ogg_int64_t index = iframe + pframe - (fromOne ? 1 : 0);
    // A count no clip can have says nothing: it is unknown.
    if (index < 0 || index >= MaxFrames(info)) return 0;
    return static_cast<long>(index + 1);
}

long CountFrames(const DataSource& source, const th_info& info, int serialHint) {
    std::unique_ptr<DataSource> reader = source.Clone();
    return CountFramesOn(*reader, info, serialHint);
}

VideoManager* gCurrent = nullptr;
}  // namespace

// A clip's count of frames, taken the first time the clip or a worker seeking in it asks,
// on a reader made when the clip was opened: a clip that opens can always count, as it
// could when the count was taken at once.
struct FrameCounter {
    FrameCounter(const DataSource& source, const th_info& streamInfo, int streamSerial)
        : reader(source.Clone()), info(streamInfo), serial(streamSerial) {}

    long Count() {
        std::lock_guard<std::mutex> lock(mutex);
        if (reader) {
            count = CountFramesOn(*reader, info, serial);
            reader.reset();
        }
        return count;
    }

    std::mutex mutex;
    std::unique_ptr<DataSource> reader;  // until counted
    th_info info;
    int serial;
    long count = 0;
};

// ---- synchronous stream

TheoraStream::TheoraStream(std::unique_ptr<DataSource> source, int maxWidth, int maxHeight) {
    if (!source) throw VideoError("no video data");
    mDecoder = std::make_unique<Decoder>(std::move(source), maxWidth, maxHeight);
}
TheoraStream::~TheoraStream() = default;
int TheoraStream::GetWidth() const { return mDecoder->PictureWidth(); }
int TheoraStream::GetHeight() const { return mDecoder->PictureHeight(); }
int TheoraStream::GetFpsNumerator() const { return static_cast<int>(mDecoder->Info().fps_numerator); }
int TheoraStream::GetFpsDenominator() const { return static_cast<int>(mDecoder->Info().fps_denominator); }
long TheoraStream::CountFrames() const { return backend::video::CountFrames(mDecoder->Source(), mDecoder->Info(), mDecoder->Serial()); }
bool TheoraStream::DecodeNext() {
    Frame frame;
    if (!mDecoder->Next(frame, false)) return false;
    ++mDecoded;
    return true;
}
double TheoraStream::LastFrameTime() const {
    if (mDecoded == 0) return -1.0;
    return static_cast<double>(mDecoded - 1) * GetFpsDenominator() / GetFpsNumerator();
}
void TheoraStream::Picture(std::vector<std::uint32_t>& words) const {
    if (mDecoded == 0) {
        words.clear();
        return;
    }
    mDecoder->Words(words);
}
void TheoraStream::Rewind() {
    mDecoded = 0;
    mDecoder->Reset();
}

namespace {
std::mutex gCurrentMutex;
}  // namespace

// ---- clip

VideoClip::VideoClip(VideoManager* manager, std::unique_ptr<DataSource> source, int precache, int maxWidth,
                     int maxHeight)
    : mManager(manager), mPrecache(std::max(1, precache)) {
    mDecoder = std::make_unique<Decoder>(std::move(source), maxWidth, maxHeight);
    const th_info& info = mDecoder->Info();
    mWidth = static_cast<int>(info.pic_width);
    mHeight = static_cast<int>(info.pic_height);
    mFpsNum = static_cast<int>(info.fps_numerator);
    mFpsDen = static_cast<int>(info.fps_denominator);
    mCounter = std::make_unique<FrameCounter>(mDecoder->Source(), info, SerialOf());
    const std::size_t frameBytes = static_cast<std::size_t>(mWidth) * mHeight * 4;
    mAheadByBytes = static_cast<int>(std::clamp<std::size_t>(kMaxAheadBytes / frameBytes, 1, INT_MAX));
}

VideoClip::~VideoClip() = default;

long VideoClip::GetFrameCount() const { return mCounter->Count(); }

double VideoClip::GetDuration() const { return static_cast<double>(GetFrameCount()) * mFpsDen / mFpsNum; }

double VideoClip::GetLastFrameTime() const {
    const long count = GetFrameCount();
    return count > 0 ? static_cast<double>(count - 1) * mFpsDen / mFpsNum : 0.0;
}

void VideoClip::Play() {
    std::lock_guard<std::mutex> lock(mMutex);
    mPaused = false;
}

void VideoClip::Pause() {
    std::lock_guard<std::mutex> lock(mMutex);
    mPaused = true;
}

bool VideoClip::IsPaused() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPaused;
}

void VideoClip::Update(double seconds) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mPaused) mClock += seconds * mSpeed;
}

double VideoClip::GetTimePosition() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mClock;
}

void VideoClip::SetPlaybackSpeed(double speed) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSpeed = speed;
}

double VideoClip::GetPlaybackSpeed() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSpeed;
}

const Frame* VideoClip::NextFrame() {
    const Frame* due = nullptr;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        while (!mFrames.empty() && mFrames.front().time < mClock - 0.1) {
            KeepPixels(mFrames.front());
            mFrames.pop_front();
            dropped = true;
        }
        if (!mFrames.empty() && mFrames.front().time <= mClock) due = &mFrames.front();
    }
    if (dropped) mManager->Wake();
    return due;
}

double VideoClip::AdvanceToNextFrame() {
    double step = 0.0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFrames.empty()) return 0.0;
        step = mFrames.front().time - mClock;
    }
    Update(step);
    return step;
}

void VideoClip::PopFrame() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mFrames.empty()) return;
        KeepPixels(mFrames.front());
        mFrames.pop_front();
    }
    mManager->Wake();
}

void VideoClip::KeepPixels(Frame& frame) {
    // Two cover a worker decoding while the next frame is taken.
    if (mSparePixels.size() < 2 && !frame.pixels.empty()) mSparePixels.push_back(std::move(frame.pixels));
}

int VideoClip::ReadyFrames() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mFrames.size());
}

void VideoClip::Restart() {
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mIdle.wait(lock, [this] { return !mBusy; });
        mClock = 0.0;
        mFrames.clear();
        mDecodeEnded = false;
        mSeekPending = true;
        mSeekTarget = 0.0;
        mRefusal.clear();
        ++mGeneration;
    }
    mManager->Wake();
}

void VideoClip::Seek(double seconds) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // No clip lasts longer; a seek beyond its data lands on its last frame.
        if (!(seconds > 0.0)) seconds = 0.0;
        seconds = std::min(seconds, kMaxClipSeconds);
        mClock = seconds;
        mFrames.clear();
        mDecodeEnded = false;
        mSeekPending = true;
        mSeekTarget = seconds;
        mRefusal.clear();
        ++mGeneration;
    }
    mManager->Wake();
}

bool VideoClip::IsDone() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDecodeEnded && !mSeekPending && mFrames.empty();
}

std::string VideoClip::GetRefusal() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRefusal;
}

void VideoClip::SetPrecachedFrames(int count) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPrecache = std::max(1, count);
    }
    mManager->Wake();
}

int VideoClip::GetPrecachedFrames() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPrecache;
}

bool VideoClip::WaitForFrame(int milliseconds) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mArrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return !mFrames.empty() || (mDecodeEnded && !mSeekPending); }) &&
           !mFrames.empty();
}

bool VideoClip::WaitForDecoding(int milliseconds) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mIdle.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !mBusy && !WantsWork(); });
}

bool VideoClip::WantsWork() const {
    const int ahead = std::min(mPrecache, mAheadByBytes);
    return !mBusy && (mSeekPending || (!mDecodeEnded && static_cast<int>(mFrames.size()) < ahead));
}

int VideoClip::SerialOf() const { return mDecoder->Serial(); }

// Called by the one worker that has marked the clip busy: the decoder is its alone.
void VideoClip::DecodeStep() {
    bool seek;
    double target;
    unsigned generation;
    Frame frame;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        seek = mSeekPending;
        target = mSeekTarget;
        generation = mGeneration;
        mSeekPending = false;
        if (!mSparePixels.empty()) {
            frame.pixels = std::move(mSparePixels.back());
            mSparePixels.pop_back();
        }
    }
    if (frame.pixels.empty()) frame.pixels = mManager->TakePixels();
    bool got = false;
    // The seek's target lies past the last frame: the clip stands on that frame, and its
    // clock with it.
    bool pastTheEnd = false;
    std::string refusal;
    try {
        if (seek) {
            try {
                mDecoder->Reset();
            } catch (const std::exception& e) {
                refusal = e.what();
                throw;
            }
            // The target is at most a day, so this is at most a day of frames.
            long wanted = static_cast<long>(target * mFpsNum / mFpsDen + 1e-9);
            const long count = GetFrameCount();
            if (count > 0 && wanted > count - 1) {
                wanted = count - 1;
                pastTheEnd = true;
            }
            // Frames before the target are decoded (later frames depend on them) but not
            // converted.
            bool any = false;
            while (mDecoder->Next(frame, mDecoder->NextIndex() >= wanted)) {
                any = true;
                if (frame.index >= wanted) {
                    got = true;
                    break;
                }
            }
            if (!got && any) {
                mDecoder->ConvertLast(frame);
                got = pastTheEnd = true;
            }
        } else {
            got = mDecoder->Next(frame, true);
        }
    } catch (const std::exception&) {
        // Data that fails on the way is treated as its end.
        got = false;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        bool kept = false;
        if (generation == mGeneration) {
            if (got && pastTheEnd) mClock = frame.time;
            if (got) {
                mFrames.push_back(std::move(frame));
                kept = true;
            } else {
                mDecodeEnded = true;
            }
            if (!refusal.empty()) mRefusal = refusal;
        }
        // The memory of a try that found the end, or of a frame a seek made stale, was
        // taken from the frames given back: it goes back with them.
        if (!kept) KeepPixels(frame);
        mBusy = false;
        // Under the lock: once it is released, DestroyClip may free the clip.
        mIdle.notify_all();
        mArrived.notify_all();
    }
}

// ---- manager

VideoManager::VideoManager(int workerThreads) {
    {
        std::lock_guard<std::mutex> lock(gCurrentMutex);
        if (!gCurrent) gCurrent = this;
    }
    StartWorkers(workerThreads);
}

VideoManager::~VideoManager() {
    StopWorkers();
    std::vector<VideoClip*> clips;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        clips.swap(mClips);
    }
    for (VideoClip* clip : clips) delete clip;
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    if (gCurrent == this) gCurrent = nullptr;
}

VideoManager* VideoManager::Current() {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    return gCurrent;
}

VideoClip* VideoManager::CreateClip(std::unique_ptr<DataSource> source, int precachedFrames, int maxWidth,
                                    int maxHeight) {
    if (!source) throw VideoError("no video data");
    VideoClip* clip = new VideoClip(this, std::move(source), precachedFrames, maxWidth, maxHeight);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mClips.push_back(clip);
    }
    Wake();
    return clip;
}

void VideoManager::DestroyClip(VideoClip* clip) {
    if (!clip) return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = std::find(mClips.begin(), mClips.end(), clip);
        if (it == mClips.end()) return;
        mClips.erase(it);
    }
    std::vector<std::vector<unsigned char> > pixels;
    {
        std::unique_lock<std::mutex> lock(clip->mMutex);
        clip->mIdle.wait(lock, [clip] { return !clip->mBusy; });
        for (Frame& frame : clip->mFrames) clip->KeepPixels(frame);
        pixels.swap(clip->mSparePixels);
    }
    delete clip;
    KeepPixels(pixels);
}

std::vector<unsigned char> VideoManager::TakePixels() {
    std::vector<unsigned char> pixels;
    std::lock_guard<std::mutex> lock(mPixelsMutex);
    if (!mSparePixels.empty()) {
        pixels = std::move(mSparePixels.back());
        mSparePixels.pop_back();
    }
    return pixels;
}

void VideoManager::KeepPixels(std::vector<std::vector<unsigned char> >& pixels) {
    std::lock_guard<std::mutex> lock(mPixelsMutex);
    std::size_t kept = 0;
    for (const std::vector<unsigned char>& p : mSparePixels) kept += p.capacity();
    for (std::vector<unsigned char>& p : pixels)
        if (mSparePixels.size() < 2 && !p.empty() && kept + p.capacity() <= kMaxSpareBytes) {
            kept += p.capacity();
            mSparePixels.push_back(std::move(p));
        }
}

void VideoManager::ReleaseSparePixels() {
    std::vector<std::vector<unsigned char> > released;
    {
        std::lock_guard<std::mutex> lock(mPixelsMutex);
        if (mSparePixels.empty()) return;
        released.swap(mSparePixels);
    }
}

std::size_t VideoManager::SparePixelBytes() {
    std::lock_guard<std::mutex> lock(mPixelsMutex);
    std::size_t kept = 0;
    for (const std::vector<unsigned char>& p : mSparePixels) kept += p.capacity();
    return kept;
}

void VideoManager::SetWorkerThreadCount(int count) {
    count = std::max(1, count);
    if (count == GetWorkerThreadCount()) return;
    StopWorkers();
    StartWorkers(count);
}

int VideoManager::GetWorkerThreadCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int>(mThreads.size());
}

void VideoManager::StartWorkers(int count) {
    count = std::max(1, count);
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = false;
    for (int i = 0; i < count; ++i) mThreads.emplace_back(&VideoManager::WorkerLoop, this);
}

void VideoManager::StopWorkers() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        threads.swap(mThreads);
    }
    mWork.notify_all();
    for (std::thread& t : threads) t.join();
}

void VideoManager::Wake() {
    { std::lock_guard<std::mutex> lock(mMutex); }
    mWork.notify_all();
}

void VideoManager::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping) {
        VideoClip* claimed = nullptr;
        for (std::size_t n = 0; n < mClips.size() && !claimed; ++n) {
            VideoClip* clip = mClips[(mNext + n) % mClips.size()];
            std::lock_guard<std::mutex> clipLock(clip->mMutex);
            if (clip->WantsWork()) {
                clip->mBusy = true;
                claimed = clip;
                mNext = (mNext + n + 1) % mClips.size();
            }
        }
        if (!claimed) {
            mWork.wait(lock);
            continue;
        }
        lock.unlock();
        claimed->DecodeStep();
        lock.lock();
    }
}

}  // namespace video
}  // namespace backend
