// Our Theora playback kit: clips decoded ahead of their clock by a pool of worker threads
// over libogg and libtheora, delivered as rows of blue, green, red, 255 bytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace backend {
namespace video {

// The largest picture side a clip may have, whatever its caller can show: far more than
// a game clip needs.
constexpr int kMaxPictureSide = 4096;
// No game clip lasts longer: a seek there lands on a clip's last frame.
constexpr double kMaxClipSeconds = 24.0 * 3600.0;
// The most bytes of decoded frames a clip keeps ahead of its clock, whatever its count of
// precached frames says (at least one frame is always kept).
constexpr std::size_t kMaxAheadBytes = std::size_t(128) << 20;
// The most bytes of frame memory a manager keeps once the clips that used it are gone.
constexpr std::size_t kMaxSpareBytes = std::size_t(32) << 20;

// Raised when a file cannot be read or holds no usable Theora stream.
class VideoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataSource {
public:
    virtual ~DataSource() = default;
    // Up to `size` bytes; 0 at the end.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    virtual void Rewind() = 0;
    virtual std::uint64_t Size() const = 0;
    // A second, independent reader of the same data (for measuring without disturbing).
    virtual std::unique_ptr<DataSource> Clone() const = 0;
};

// Reads the whole file when built; decoding never touches the disk.
class MemoryDataSource : public DataSource {
public:
    explicit MemoryDataSource(const std::string& path);
    explicit MemoryDataSource(std::shared_ptr<const std::vector<unsigned char> > bytes);
    std::size_t Read(void* buffer, std::size_t size) override;
    void Rewind() override { mPos = 0; }
    std::uint64_t Size() const override { return mBytes->size(); }
    std::unique_ptr<DataSource> Clone() const override;

private:
    std::shared_ptr<const std::vector<unsigned char> > mBytes;
    std::size_t mPos = 0;
};

// Keeps the file open and reads it as decoding proceeds.
class FileDataSource : public DataSource {
public:
    explicit FileDataSource(const std::string& path);
    ~FileDataSource() override;
    std::size_t Read(void* buffer, std::size_t size) override;
    void Rewind() override;
    std::uint64_t Size() const override { return mSize; }
    std::unique_ptr<DataSource> Clone() const override;

private:
    std::string mPath;
    std::FILE* mFile = nullptr;
    std::uint64_t mSize = 0;
};

struct Frame {
    double time = 0.0;
    long index = 0;
    std::vector<unsigned char> pixels;  // width x height x 4: B, G, R, 255
};

class VideoManager;
class Decoder;
struct FrameCounter;

// One Theora stream read and decoded in order on the caller's thread (for the movie
// entity, which decodes as its clock asks).
class TheoraStream {
public:
    // Raises VideoError for data without a usable Theora stream, or whose picture is
    // larger than the caller can show.
    explicit TheoraStream(std::unique_ptr<DataSource> source, int maxWidth = kMaxPictureSide,
                          int maxHeight = kMaxPictureSide);
    ~TheoraStream();
    TheoraStream(const TheoraStream&) = delete;
    TheoraStream& operator=(const TheoraStream&) = delete;

    int GetWidth() const;   // the picture region
    int GetHeight() const;
    int GetFpsNumerator() const;
    int GetFpsDenominator() const;
    // Counted on a reader of its own: the stream's position is not touched. 0 when
    // unknown, as VideoClip::GetFrameCount.
    long CountFrames() const;
    // Decodes the next frame; false at the end of the data.
    bool DecodeNext();
    // Frames decoded so far, and the time of the last one (-1 before the first).
    long DecodedFrames() const { return mDecoded; }
    double LastFrameTime() const;
    // The last decoded picture as words Y << 16 | Cb << 8 | Cr, rows top first, with the
    // chroma planes read at the stream's own subsampling.
    void Picture(std::vector<std::uint32_t>& words) const;
    // Back to the first frame; raises VideoError when the data no longer holds a stream,
    // or holds one whose picture is not the size read first. Either way no more frames
    // follow.
    void Rewind();

private:
    std::unique_ptr<Decoder> mDecoder;
    long mDecoded = 0;
};

class VideoClip {
public:
    ~VideoClip();
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;

    // The picture that the stream shows (its picture region), in pixels.
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // 0 when unknown: the stream names no last frame, or one no clip can have. Counted
    // the first time it is asked for, from any thread: the count takes a pass over the
    // whole data, which a clip played through never needs.
    long GetFrameCount() const;
    int GetFpsNumerator() const { return mFpsNum; }
    int GetFpsDenominator() const { return mFpsDen; }
    double GetFrameDuration() const { return static_cast<double>(mFpsDen) / mFpsNum; }
    // Up to the end of the last frame; 0 when the count is unknown.
    double GetDuration() const;
    // When the last frame is shown.
    double GetLastFrameTime() const;

    void Play();
    void Pause();
    bool IsPaused() const;
    void Update(double seconds);
    double GetTimePosition() const;
    void SetPlaybackSpeed(double speed);
    double GetPlaybackSpeed() const;

    // The oldest decoded frame that is due and no more than 0.1 s behind the clock; older
    // frames are dropped. Null when none is due. Valid until it is popped or dropped.
    const Frame* NextFrame();
    // Moves the clock to the oldest decoded frame's time; the seconds moved, or 0.
    double AdvanceToNextFrame();
    void PopFrame();
    int ReadyFrames() const;
    // Waits for any decoding of the clip, then starts again from the first frame.
    void Restart();
    // A request: the workers jump to that time and the clock follows; when the data ends
    // before it, the clip stands on its last frame and the clock on that frame's time.
    // Restart and Seek read the data from its start again: when it no longer holds the
    // clip's stream, or its picture is of another size, the clip ends there.
    void Seek(double seconds);
    // The data is exhausted and no decoded frame is left.
    bool IsDone() const;
    // Why the data was refused when the clip last started over (Restart or Seek): it no
    // longer holds the clip's stream, or its picture is of another size. Empty when it was
    // not refused, and again from the next Restart or Seek, which reads the data anew. A
    // refused clip is done.
    std::string GetRefusal() const;
    void SetPrecachedFrames(int count);
    int GetPrecachedFrames() const;
    // Blocks until a decoded frame is ready or the data has ended, at most that long; for
    // the first frame a caller must have before it can go on.
    bool WaitForFrame(int milliseconds);
    // Blocks until the workers have decoded as far ahead as the clip keeps, or to the end
    // of its data, at most that long; false when they had not.
    bool WaitForDecoding(int milliseconds);

private:
    friend class VideoManager;
    VideoClip(VideoManager* manager, std::unique_ptr<DataSource> source, int precache, int maxWidth, int maxHeight);
    // Worker side: whether the clip wants a frame decoded, and decoding one.
    bool WantsWork() const;
    void DecodeStep();
    int SerialOf() const;
    // Under mMutex: the pixels of a frame let go, kept for a frame still to be decoded,
    // which then needs no fresh memory (nor its clearing).
    void KeepPixels(Frame& frame);

    VideoManager* mManager;
    std::unique_ptr<Decoder> mDecoder;
    int mWidth = 0, mHeight = 0;
    std::unique_ptr<FrameCounter> mCounter;
    int mFpsNum = 1, mFpsDen = 1;

    mutable std::mutex mMutex;
    std::condition_variable mIdle;
    std::condition_variable mArrived;
    std::deque<Frame> mFrames;
    std::vector<std::vector<unsigned char> > mSparePixels;  // see KeepPixels
    double mClock = 0.0;
    double mSpeed = 1.0;
    bool mPaused = true;
    bool mBusy = false;  // a worker is decoding it
    bool mDecodeEnded = false;
    bool mSeekPending = false;
    double mSeekTarget = 0.0;
    unsigned mGeneration = 0;  // frames decoded before a restart or seek are thrown away
    std::string mRefusal;      // see GetRefusal
    int mPrecache;
    int mAheadByBytes = 1;  // the frames kMaxAheadBytes holds
};

class VideoManager {
public:
    explicit VideoManager(int workerThreads = 4);
    ~VideoManager();
    VideoManager(const VideoManager&) = delete;
    VideoManager& operator=(const VideoManager&) = delete;

    // The manager made first in the process and still alive, or null.
    static VideoManager* Current();

    // Raises VideoError for data without a usable Theora stream, or whose picture is
    // larger than the caller can show.
    VideoClip* CreateClip(std::unique_ptr<DataSource> source, int precachedFrames = 8, int maxWidth = kMaxPictureSide,
                          int maxHeight = kMaxPictureSide);
    // Waits until no worker decodes the clip, then frees it and its frames.
    void DestroyClip(VideoClip* clip);

    // Frees the pixels destroyed clips left for the clips made after them. The frame loop
    // calls it at the end of each frame: a clip that follows another at once (in the frame
    // that destroyed it) decodes into its memory, and a game whose clips are over, an
    // intro played and gone, holds none of their frames. Any thread.
    void ReleaseSparePixels();
    // Bytes of such pixels kept now.
    std::size_t SparePixelBytes();

    // Replaces the workers; clips keep decoding on the new ones.
    void SetWorkerThreadCount(int count);
    int GetWorkerThreadCount() const;

private:
    friend class VideoClip;
    void StartWorkers(int count);
    void StopWorkers();
    void WorkerLoop();
    void Wake();
    // The pixels of destroyed clips, kept for the first frames of clips made later, which
    // then need no fresh memory (nor its clearing): at most two frames, of at most
    // kMaxSpareBytes together.
    std::vector<unsigned char> TakePixels();
    void KeepPixels(std::vector<std::vector<unsigned char> >& pixels);

    mutable std::mutex mMutex;
    std::condition_variable mWork;
    std::vector<std::thread> mThreads;
    std::vector<VideoClip*> mClips;
    bool mStopping = false;
    std::size_t mNext = 0;
    std::mutex mPixelsMutex;
    std::vector<std::vector<unsigned char> > mSparePixels;
};

}  // namespace video
}  // namespace backend
