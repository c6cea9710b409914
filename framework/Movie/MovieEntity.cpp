/*
 * Plays a Theora video file, optionally timed by a soundtrack. Update decodes frames and uploads
 * the converted pixels into a texture that a sprite draws. The entity is in the movie registry for
 * its whole life, so the application can pause and resume it through Stop and Go. PlayMovie opens
 * the source, the stream, the texture and the soundtrack in that order; Close frees them all, and
 * it runs before each new movie, on a failed rewind, on stop and on destruction. CreateMovieEntity
 * builds one and hands it to the engine's entity manager.
 */
#include "framework/Movie/MovieEntity.h"

#include <algorithm>
#include <cstdio>

#include "backend/audio/file.h"
#include "backend/video/video.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Entity/MovieRegistry.h"
#include "platform/graphics/Bitmap.h"
#include "platform/helpers/oakSprite.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"

namespace PlinthFramework {

namespace {
// Keeps a colour channel in 0..255.
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The decoder's reason goes in a row of its own, after the row that names the file.
void RefusalWarning(const std::string& file, const std::string& reason) {
    CGameLog::Instance()->Warning("Can't find theora stream in file: " + HtmlEscape(file));
    CGameLog::Instance()->Warning(HtmlEscape(reason));
}

AudioManager* Audio() {
    CEngine* engine = GetEngine();
    return engine ? engine->mAudioManager : nullptr;
}
}  // namespace

CMovieEntity::CMovieEntity() { RegisterMovieEntity(this); }

// StopMovie leaves things open when not playing and mDestroyOnEnd is set, so Close frees whatever
// is left.
CMovieEntity::~CMovieEntity() {
    UnregisterMovieEntity(this);
    StopMovie();
    Close();
}

// Returns -1 without changing anything while a movie plays, 0 when the file or stream cannot be
// opened, and 1 once playback starts. The cached duration is reset so GetDuration measures the new
// file.
int CMovieEntity::PlayMovie(const std::string& movieFile, const std::string& soundtrackFile) {
    if (mPlaying) return -1;
    mDuration = -1.0f;
    // Whatever an earlier movie left on its last frame goes.
    Close();
    std::unique_ptr<backend::video::DataSource> source;
    try {
        // FileDataSource reports a failed open by throwing.
        source = std::make_unique<backend::video::FileDataSource>(movieFile);
    } catch (const std::exception&) {
        CGameLog::Instance()->Warning("Can't open movie file: " + HtmlEscape(movieFile));
        return 0;
    }
    // Reached only when the file opened.
    mMovieFile = movieFile;
    mSoundtrackFile = soundtrackFile;
    // A picture the device's textures cannot hold is refused before anything decodes it.
    int side = backend::video::kMaxPictureSide;
    // A device that reports 0 leaves the backend limit alone.
    if (OAK_Impl* oak = OAK_Impl::Instance())
        if (int device = oak->Texture_MaxImageSide()) side = std::min(side, device);
    try {
        mStream = std::make_unique<backend::video::TheoraStream>(std::move(source), side, side);
    } catch (const std::exception& e) {
        RefusalWarning(movieFile, e.what());
        Close();
        return 0;
    }
    // The texture is sized to the picture before any frame is decoded.
    SetupTexture();
    AudioManager* audio = Audio();
    // The soundtrack needs a name, an audio manager and a device. A failed open or a rate of 0
    // leaves the movie timed by its own clock, and the rate check keeps Update from dividing by
    // zero.
    if (!soundtrackFile.empty() && audio && audio->GetDevice()) {
        backend::audio::SampleSourcePtr sound =
            backend::audio::OpenSampleSource(backend::audio::OpenDiskFile(soundtrackFile));
        if (sound) {
            backend::audio::SampleFormat format;
            sound->GetFormat(mSoundtrackChannels, mSoundtrackRate, format);
            backend::audio::OutputStreamPtr stream = backend::audio::OpenSound(audio->GetDevice(), sound, false);
            if (stream && mSoundtrackRate > 0) {
                mSoundtrack = stream;
                mSoundtrack->SetRepeat(false);
                mSoundtrack->Play();
                UpdateSoundVolume();
            }
        }
    }
    // With no soundtrack, Update(0) has target 0 while FrameEndTime is -0.1, so the first frame is
    // decoded and shown at once.
    mClock = 0.0;
    mPlaying = true;
    Update(0.0f);
    return 1;
}

double CMovieEntity::FrameEndTime() const {
    // The end of the shown frame; nothing decoded yet counts as before the start.
    long n = mStream ? mStream->DecodedFrames() : 0;
    // Example: 25 decoded frames at 25/1 fps end at 1.0 s.
    if (n == 0) return -0.1;
    return static_cast<double>(n) * mStream->GetFpsDenominator() / mStream->GetFpsNumerator();
}

// The target is the soundtrack position in seconds, or the accumulated clock without a soundtrack.
// Once the soundtrack stops, `end` makes the loop decode until the stream runs out.
void CMovieEntity::Update(float dt) {
    if (!mPlaying || !mStream) return;
    mClock += dt;
    double target = mClock;
    bool end = false;
    if (mSoundtrack) {
        target = static_cast<double>(mSoundtrack->GetPosition()) / mSoundtrackRate;
        if (!mSoundtrack->IsPlaying()) {
            target = static_cast<double>(mSoundtrack->GetLength()) / mSoundtrackRate;
            end = true;
        }
        UpdateSoundVolume();
    }
    double t = FrameEndTime();
    // The shown frame already covers the target, so nothing is decoded.
    if (t >= target && !end) return;
    bool decoded = false;
    // Catches up several frames at once, but only the last one is uploaded.
    while (t < target || end) {
        if (!mStream->DecodeNext()) {
            // The end of the movie; the last decoded frame is still shown.
            if (decoded) UploadFrame();
            // A repeating movie rewinds. With mDestroyOnEnd set, StopMovie closes everything,
            // texture included. Otherwise the movie stops with its last frame kept in the texture.
            if (mRepeat && mPlaying) {
                if (!Rewind()) mPlaying = false;
            } else if (mDestroyOnEnd) {
                StopMovie();
            } else {
                mPlaying = false;
                if (mSoundtrack) mSoundtrack->Stop();
            }
            return;
        }
        decoded = true;
        t = FrameEndTime();
    }
    if (decoded) UploadFrame();
}

// Resets the soundtrack and the clock before the stream; a stream that cannot rewind is closed,
// and the call returns false.
bool CMovieEntity::Rewind() {
    if (mSoundtrack) {
        mSoundtrack->Reset();
        mSoundtrack->Play();
    }
    mClock = 0.0;
    try {
        mStream->Rewind();
    } catch (const std::exception& e) {
        RefusalWarning(mMovieFile, e.what());
        // Nothing is left to decode: the movie no longer plays.
        Close();
        mPlaying = false;
        return false;
    }
    return true;
}

// The hot spot uses integer halves (321 wide gives 160); mBlendMode carries over a blend set
// before PlayMovie.
void CMovieEntity::SetupTexture() {
    OAK* oak = OAK_Impl::Instance();
    // The picture region, not the coded frame around it.
    int w = mStream->GetWidth(), h = mStream->GetHeight();
    FreeTexture();
    if (!oak) return;
    mTexture = oak->Texture_Create(w, h);
    mSprite = new oakSprite(mTexture, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    mSprite->SetHotSpot(static_cast<float>(w / 2), static_cast<float>(h / 2));
    mSprite->SetBlendMode(mBlendMode);
}

// Frees the texture only while OAK exists; mTexture is cleared either way.
void CMovieEntity::FreeTexture() {
    Tarrock::DeleteScriptObject(mSprite);
    mSprite = nullptr;
    if (mTexture)
        if (OAK* oak = OAK_Impl::Instance()) oak->Texture_Free(mTexture);
    mTexture = 0;
}

// The word holds Y in bits 16-23, Cb in 8-15 and Cr in 0-7; each channel is a fixed-point sum
// shifted down by 8 with +128 for rounding, then clamped.
std::uint32_t CMovieEntity::ConvertPixel(std::uint32_t word) const {
    int Y = (word >> 16) & 0xFF, Cb = (word >> 8) & 0xFF, Cr = word & 0xFF;
    int y = 298 * (Y - 16);
    int c[3];
    c[0] = Clamp255((y + 409 * (Cr - 128) + 128) >> 8);
    c[1] = Clamp255((y - 100 * (Cb - 128) - 208 * (Cr - 128) + 128) >> 8);
    c[2] = Clamp255((y + 516 * (Cb - 128) + 128) >> 8);
    int a = 255;
    // Keying applies only when the key channel beats both others. That channel becomes their
    // average m, and the excess e sets the alpha. Example: channels 40,60,200 keyed on 2 give m 50
    // and e 150; with threshold 30, add 20 and full 200, the alpha is 255 - 170 = 85.
    if (mColorKey) {
        int k = c[mKeyChannel];
        int p = c[(mKeyChannel + 1) % 3], q = c[(mKeyChannel + 2) % 3];
        if (k > p && k > q) {
            int m = (p + q) >> 1;
            int e = k - m;
            if (e > mKeyThreshold) a = e > mKeyFull ? 0 : 255 - (e + mKeyAdd);
            c[mKeyChannel] = m;
        }
    }
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(c[0]) << 16 |
           static_cast<std::uint32_t>(c[1]) << 8 | static_cast<std::uint32_t>(c[2]);
}

void CMovieEntity::UploadFrame() {
    OAK* oak = OAK_Impl::Instance();
    if (!oak || !mTexture || !mStream) return;
    mStream->Picture(mFrame);
    const int W = mStream->GetWidth(), H = mStream->GetHeight();
    // A picture of another size than the stream reports is skipped.
    if (mFrame.size() != static_cast<std::size_t>(W) * H) return;
    // Never more than the texture was made for.
    if (W > oak->Texture_GetWidth(mTexture, true) || H > oak->Texture_GetHeight(mTexture, true)) return;
    std::uint32_t* bits = oak->Texture_Lock(mTexture, false);
    if (!bits) {
        CGameLog::Instance()->Warning("Theora: Can't lock texture");
        return;
    }
    // Rows are written at the texture's width as the stride, which can exceed W.
    const int pitch = oak->Texture_GetWidth(mTexture);
    const int sx = mSoftSizeX, sy = mSoftSizeY;
    // Seeded with the conversion of word 0, so runs of equal words are converted once.
    std::uint32_t lastWord = 0, lastColour = ConvertPixel(0);
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            std::uint32_t word = mFrame[static_cast<std::size_t>(j) * W + i];
            if (word != lastWord) {
                lastWord = word;
                lastColour = ConvertPixel(word);
            }
            std::uint32_t c = lastColour;
            // Alpha ramps linearly to 0 over sx pixels at the left and right and over sy pixels at
            // the top and bottom, as a product in the corners. Example with sx = sy = 10: i = 5, j
            // = 2 gives 25, and i = 5 on the side gives 127. Inside the ramps `a` stays -1.
            if (mSoftEdges) {
                long a = -1;
                if (i < sx && j < sy) a = 255L * i * j / (sx * sy);
                else if (i < sx && j > H - sy) a = 255L * i * (H - j) / (sx * sy);
                else if (i > W - sx && j < sy) a = 255L * (W - i) * j / (sx * sy);
                else if (i > W - sx && j > H - sy) a = 255L * (W - i) * (H - j) / (sx * sy);
                else {
                    if (i < sx) a = 255L * i / sx;
                    else if (i > W - sx) a = 255L * (W - i) / sx;
                    else if (j < sy) a = 255L * j / sy;
                    else if (j > H - sy) a = 255L * (H - j) / sy;
                    if (a > 240) a = 255;
                }
                // Within the ramps the edge alpha replaces the colour-key alpha.
                if (a >= 0) c = (c & 0x00FFFFFFu) | static_cast<std::uint32_t>(a & 0xFF) << 24;
            }
            bits[static_cast<std::size_t>(j) * pitch + i] = c;
        }
    PadPixelEdges(bits, mTexture);
    oak->Texture_Unlock(mTexture);
}

// The opacity becomes the alpha; RGB stays white so the texture's colours show as they are.
void CMovieEntity::Render() {
    if (!mSprite) return;
    std::uint32_t alpha = static_cast<std::uint32_t>(255.0f * GetScrOpacity());
    mSprite->SetColor(alpha << 24 | 0x00FFFFFFu);
    mSprite->RenderEx(GetScrX(), GetScrY(), GetScrAngle(), GetScrScaleX(), GetScrScaleY());
}

// Runs on every Update with a soundtrack, so volume settings changed during playback take effect.
void CMovieEntity::UpdateSoundVolume() {
    AudioManager* audio = Audio();
    if (mSoundtrack && audio) mSoundtrack->SetVolume(mUseSfxVolume ? audio->GetSoundVolume() : audio->GetMusicVolume());
}

// The soundtrack follows the entity's Stop and Go only while a movie plays.
void CMovieEntity::Stop() {
    CEntity::Stop();
    if (mPlaying && mSoundtrack) mSoundtrack->Stop();
}

void CMovieEntity::Go() {
    CEntity::Go();
    if (mPlaying && mSoundtrack) mSoundtrack->Play();
}

// A finished movie without mDestroyOnEnd still holds its stream and texture, and those are closed
// here; with mDestroyOnEnd set and nothing playing, nothing changes.
void CMovieEntity::StopMovie() {
    if (mPlaying) {
        Close();
        mPlaying = false;
    } else if (!mDestroyOnEnd && (mStream || mSoundtrack)) {
        Close();
    }
}

void CMovieEntity::Close() {
    mStream.reset();
    if (mSoundtrack) mSoundtrack->Stop();
    mSoundtrack = nullptr;
    FreeTexture();
    mClock = 0.0;
}

// A finished movie is not restarted.
void CMovieEntity::RestartMovie() {
    if (mPlaying) Rewind();
}

// Channels above 2 become 2.
void CMovieEntity::SetAlpha(bool enabled, std::uint8_t channel) {
    mColorKey = enabled;
    mKeyChannel = channel < 3 ? channel : 2;
}

void CMovieEntity::SetAlphaSettings(std::uint8_t threshold, std::uint8_t add, std::uint8_t full) {
    mKeyThreshold = threshold;
    mKeyAdd = add;
    mKeyFull = full;
}

void CMovieEntity::SetSoftSizeXY(int x, int y) {
    // A size of 0 would divide by zero at the corners.
    mSoftSizeX = x > 0 ? x : 1;
    mSoftSizeY = y > 0 ? y : 1;
}

void CMovieEntity::SetUseSfxVolume(bool sfx) {
    mUseSfxVolume = sfx;
    UpdateSoundVolume();
}

// 0 before the first frame, otherwise the end time of the shown frame.
float CMovieEntity::GetTimePosition() const {
    if (!mStream || mStream->DecodedFrames() == 0) return 0.0f;
    return static_cast<float>(FrameEndTime());
}

// Measured once per PlayMovie and then cached; it stays -1 while there is no stream.
float CMovieEntity::GetDuration() {
    // Measured on a reader of its own, so a playing movie keeps its packets.
    if (mStream && mDuration < 0.0f)
        mDuration = static_cast<float>(static_cast<double>(mStream->CountFrames()) * mStream->GetFpsDenominator() /
                                       mStream->GetFpsNumerator());
    return mDuration;
}

// Stored so that SetupTexture applies it to sprites made later.
void CMovieEntity::SetBlendMode(int blend) {
    mBlendMode = blend;
    if (mSprite) mSprite->SetBlendMode(blend);
}

// The entity is returned even when there is no entity manager to take it.
CMovieEntity* CreateMovieEntity() {
    CMovieEntity* entity = new CMovieEntity();
    CEngine* engine = GetEngine();
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(entity);
    return entity;
}

}  // namespace PlinthFramework
