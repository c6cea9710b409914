/*
 * Plays a video clip as a game entity. A VideoManager shared by all entities decodes the clip, and
 * each new frame is copied into the texture of an animation that Render draws. A clip may carry
 * its alpha in its right half, which CopyFrame moves into the alpha byte of the left half. An
 * optional soundtrack entity is started, paused, stopped and positioned along with the clip.
 * Update advances the clip by the frame time, restarts it when looping, and otherwise stops and
 * calls the script's end action; after DestroyVideo the methods that check mClip do nothing.
 */
#include "Tarrock/Video/VideoEntity.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Sound/SoundEntity.h"
#include "backend/video/video.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Audio/Track.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"

namespace Tarrock {

namespace {
// How long the main thread may wait for a frame it must have: 300 tries of 1 ms.
constexpr int kFrameWaitTries = 300;

// A function-local static, so the manager is made on first use and not during static
// initialisation.
std::unique_ptr<backend::video::VideoManager>& SharedManager() {
    // Destroyed at exit, which joins the workers.
    static std::unique_ptr<backend::video::VideoManager> manager;
    return manager;
}
}  // namespace

backend::video::VideoManager* VideoManagerForEntities(int workerThreads) {
    // The mutex makes sure that concurrent first calls create exactly one manager. workerThreads
    // counts only on that first creation; later calls return the same manager unchanged.
    static std::mutex made;
    std::lock_guard<std::mutex> lock(made);
    std::unique_ptr<backend::video::VideoManager>& manager = SharedManager();
    if (!manager) manager = std::make_unique<backend::video::VideoManager>(workerThreads);
    return manager.get();
}

CVideoEntity::CVideoEntity(const std::string& file, const std::string& soundtrack, bool alphaInRightHalf,
                           bool wholeFileInMemory)
    : mFileName(file),
      mSoundtrackName(soundtrack),
      mAlphaInRightHalf(alphaInRightHalf),
      mWholeFileInMemory(wholeFileInMemory) {
    mManager = VideoManagerForEntities(mWorkerThreads);
    std::unique_ptr<backend::video::DataSource> source;
    // An in-memory source is used for CreateVideoEntity and a file-streaming source for
    // CreateStreamVideoEntity.
    if (wholeFileInMemory) source = std::make_unique<backend::video::MemoryDataSource>(file);
    else source = std::make_unique<backend::video::FileDataSource>(file);
    // A picture the device's textures cannot hold is refused before anything decodes it;
    // of a clip with its alpha in the right half only the left half is shown.
    int side = backend::video::kMaxPictureSide;
    if (OAK_Impl* oak = OAK_Impl::Instance())
        if (int device = oak->Texture_MaxImageSide()) side = std::min(side, device);
    // With alpha in the right half the clip may be twice as wide, plus one. For a side of 4096
    // that is 8193 pixels, whose shown half, 8193 / 2 = 4096, still fits the texture.
    mClip = mManager->CreateClip(std::move(source), mPrecachedFrames, alphaInRightHalf ? 2 * side + 1 : side, side);
    mWidth = mClip->GetWidth();
    // Only the left half is shown: a 1280-wide clip with alpha gives 640.
    if (alphaInRightHalf) mWidth /= 2;
    mHeight = mClip->GetHeight();
    // mPictureWidth keeps the shown width before mWidth is replaced by the texture's allocated
    // width just below.
    mPictureWidth = mWidth;
    mAnimation = CreateEmptyAnimation(mWidth, mHeight);
    mAnimation->SetHotSpot(mWidth * 0.5f, mHeight * 0.5f);
    mTexture = mAnimation->GetTexture();
    if (OAK* oak = OAK_Impl::Instance()) {
        // Without the true flag this is the allocated width, which may exceed the picture's width;
        // ApplySoftEdges later sizes the mask by it.
        int allocated = oak->Texture_GetWidth(mTexture);
        if (allocated > 0) mWidth = allocated;
    }
    if (!mSoundtrackName.empty()) {
        AudioManager* audio = CurrentAudioManager();
        // The soundtrack is loaded under its own name only if the audio manager lacks it; the
        // sound entity is then made and attached to this entity.
        if (audio && !audio->HasSound(mSoundtrackName)) audio->LoadSound(mSoundtrackName, mSoundtrackName, 1.0f);
        mSoundtrack = new CSoundEntity(mSoundtrackName);
        mSoundtrack->AttachTo(this);
    }
}

CVideoEntity::~CVideoEntity() {
    // The soundtrack is detached before it is deleted, and the clip and animation are released
    // last.
    if (mSoundtrack) {
        mSoundtrack->Detach();
        DeleteScriptObject(mSoundtrack);
        mSoundtrack = nullptr;
    }
    DestroyVideo();
}

void CVideoEntity::PlayVideo() {
    if (!mClip) return;
    mPlaying = true;
    mPaused = false;
    if (!mSoundtrackName.empty())
        if (AudioManager* audio = CurrentAudioManager()) audio->PlaySound(mSoundtrackName, mLoop);
    mClip->Play();
    Show();
    // Only the first play waits for a frame, so a picture is on screen at once; later plays keep
    // the current picture until Update copies the next one.
    if (!mFrameShown) {
        mFrameShown = true;
        CopyFrame(WaitForFirstFrame());
    }
}

void CVideoEntity::PauseVideo() {
    mPaused = true;
    mPlaying = false;
    if (mClip) mClip->Pause();
    // The track is paused and the entity is marked stopped, but the track's position is kept for
    // PlayVideo.
    if (!mSoundtrackName.empty() && mSoundtrack) {
        if (PlinthFramework::CSoundTrack* track = mSoundtrack->Track()) {
            track->Pause();
            mSoundtrack->SetStopped(true);
        }
    }
}

void CVideoEntity::StopVideo() {
    if (!mClip) return;
    // Rewinds only once a frame has been shown; a clip never played is already at its start.
    if (mFrameShown) {
        mClip->Restart();
        if (mSoundtrack) mSoundtrack->StopSound();
    }
    // Playing, copying the first frame and pausing leaves the first frame on screen with the clip
    // paused.
    PlayVideo();
    mFrameShown = true;
    CopyFrame(WaitForFirstFrame());
    PauseVideo();
    if (mHideOnStop) Hide();
}

void CVideoEntity::RestartVideo() {
    if (!mClip) return;
    if (mFrameShown) {
        mClip->Restart();
        if (mSoundtrack) mSoundtrack->StopSound();
    }
    PlayVideo();
}

float CVideoEntity::UpdateToNextFrame() { return mClip ? static_cast<float>(mClip->AdvanceToNextFrame()) : 0.0f; }

void CVideoEntity::SetOnFirstFrame() {
    if (!mClip) return;
    mFrameShown = true;
    CopyFrame(WaitForFirstFrame());
}

void CVideoEntity::SetOnLastFrame() {
    if (!mClip) return;
    CopyFrame(SeekToLastFrame());
}

// No clip counts as done, so a destroyed video reads as finished.
bool CVideoEntity::IsDone() const { return mClip ? mClip->IsDone() : true; }

const backend::video::Frame* CVideoEntity::WaitForFirstFrame() {
    // Waits at most 300 times for 1 ms each; it returns null if no frame came, and CopyFrame
    // ignores null.
    const backend::video::Frame* frame = mClip->NextFrame();
    for (int tries = 0; !frame && tries < kFrameWaitTries; ++tries) {
        mClip->WaitForFrame(1);
        mClip->AdvanceToNextFrame();
        frame = mClip->NextFrame();
    }
    return frame;
}

const backend::video::Frame* CVideoEntity::SeekToLastFrame() {
    // Popping an empty queue changes nothing, however many pops a script asked for.
    for (long i = 0; i < mPrecachedFrames + 10L && mClip->ReadyFrames() > 0; ++i) mClip->PopFrame();
    // When the last frame is shown: both terms of the frame rate count. With the count
    // unknown, as far as any clip goes: the seek stops on the last frame of the data.
    mClip->Seek(mClip->GetFrameCount() > 0 ? mClip->GetLastFrameTime() : backend::video::kMaxClipSeconds);
    const backend::video::Frame* frame = mClip->NextFrame();
    for (int tries = 0; !frame && tries < kFrameWaitTries; ++tries) {
        mClip->WaitForFrame(1);
        mClip->AdvanceToNextFrame();
        frame = mClip->NextFrame();
    }
    return frame;
}

void CVideoEntity::Update(float dt) {
    if (!mPlaying || !mClip) return;
    float t = dt;
    // At a low frame rate the calls alternate. At 20 fps (dt 0.05) the first call only stores
    // 0.05, and the next advances the clip by 0.10 and clears the store.
    if (mFrameSkipped) {
        t = dt + mSkippedTime;
        mFrameSkipped = false;
        mSkippedTime = 0.0f;
    } else if (OAK* oak = OAK_Impl::Instance()) {
        // Below 24 frames per second the clip moves every other frame, with the summed time.
        if (oak->Timer_GetFPS() < 24.0f) {
            mSkippedTime += dt;
            mFrameSkipped = true;
            return;
        }
    }
    mClip->Update(t);
    // Only a ready frame is copied; otherwise the previous picture stays.
    if (const backend::video::Frame* frame = mClip->NextFrame()) CopyFrame(frame);
    if (!mClip->IsDone()) return;
    // A clip whose data was refused when it started over (its file rewritten with a
    // picture of another size) ends here, loop or not: starting it over again would only
    // be refused again, and the clip would never end.
    const std::string refusal = mClip->GetRefusal();
    if (mLoop && refusal.empty()) {
        mClip->Restart();
        return;
    }
    if (!refusal.empty())
        CGameLog::Instance()->Warning("Can't play video file again: " + HtmlEscape(mFileName) + " (" +
                                      HtmlEscape(refusal) + ")");
    // The entity is hidden, paused and silenced before the end action, because the action runs
    // last and may destroy the entity.
    if (mHideOnStop) Hide();
    mPlaying = false;
    mClip->Pause();
    if (!mSoundtrackName.empty() && mSoundtrack) mSoundtrack->StopSound();
    RunEndAction();
}

void CVideoEntity::RunEndAction() {
    if (mEndActionName.empty()) return;
    // Copies: the action may destroy this entity.
    std::string name = mEndActionName;
    luabind::object object = mEndActionObject;
    int kind = object.is_valid() ? luabind::type(object) : LUA_TNIL;
    // A nil or false object means a plain function of that name. Any other value, true included,
    // is the object on which the method is called.
    bool method = kind != LUA_TNIL && !(kind == LUA_TBOOLEAN && !luabind::object_cast<bool>(object));
    if (method) CScriptManager::Instance()->CallMethod(object, name);
    else CScriptManager::Instance()->CallFunction(name);
}

void CVideoEntity::CopyFrame(const backend::video::Frame* frame) {
    if (!frame || !mClip || !mTexture) return;
    OAK* oak = OAK_Impl::Instance();
    if (!oak) return;
    // W and H are the picture's size, AW and AH the allocated texture's size used as its row
    // stride, and SW and SH the whole clip's size.
    const int W = oak->Texture_GetWidth(mTexture, true), H = oak->Texture_GetHeight(mTexture, true);
    const int AW = oak->Texture_GetWidth(mTexture), AH = oak->Texture_GetHeight(mTexture);
    const int SW = mClip->GetWidth(), SH = mClip->GetHeight();
    // The frame must hold SW*SH four-byte pixels; a shorter buffer is not copied at all.
    if (W <= 0 || H <= 0 || frame->pixels.size() < static_cast<std::size_t>(SW) * SH * 4) return;
    std::uint32_t* dst = oak->Texture_Lock(mTexture, false);
    if (!dst) return;
    const std::uint32_t* src = reinterpret_cast<const std::uint32_t*>(frame->pixels.data());
    // The frame's byte order is the texture's: a row is one copy.
    const int copy = std::min(W, SW);
    for (int y = 0; y < H && y < SH; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * AW, src + static_cast<std::size_t>(y) * SW,
                    static_cast<std::size_t>(copy) * 4);
    if (mAlphaInRightHalf) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint32_t red = 0;
                // The byte at bits 16 to 23 of the pixel W columns to the right becomes this
                // pixel's alpha: a right-half pixel of 0x00FF0000 gives alpha 255. Rows or columns
                // beyond the clip get alpha 0.
                if (W + x < SW && y < SH) red = (src[static_cast<std::size_t>(y) * SW + W + x] >> 16) & 0xFF;
                std::uint32_t& p = dst[static_cast<std::size_t>(y) * AW + x];
                p = (p & 0x00FFFFFFu) | (red << 24);
            }
    }
    PadBitmapEdges(dst, W, H, AW, AH);
    oak->Texture_Unlock(mTexture);
}

void CVideoEntity::ApplySoftEdges() {
    if (!mAnimation) return;
    OAK* oak = OAK_Impl::Instance();
    if (!oak) return;
    // The mask is made on first use at mWidth by mHeight, where mWidth is the allocated texture
    // width.
    if (!mAnimation->GetMaskHandle().GetValue())
        mAnimation->CreateMask(0.0f, 0.0f, static_cast<float>(mWidth), static_cast<float>(mHeight));
    HTEXTURE mask = mAnimation->GetMaskHandle().GetValue();
    if (!mask) return;
    const int W = oak->Texture_GetWidth(mTexture, true), H = oak->Texture_GetHeight(mTexture, true);
    const int P = oak->Texture_GetWidth(mask);
    const int MH = oak->Texture_GetHeight(mask);
    // kx and ky turn a distance from the edge into alpha: with a soft size of 10, each pixel adds
    // 25.5.
    const float kx = 255.0f / mSoftSizeX, ky = 255.0f / mSoftSizeY;
    std::uint32_t* bits = oak->Texture_Lock(mask, false);
    if (!bits) return;
    // White and opaque, within the mask texture's own size.
    for (int j = 0; j < mHeight && j < MH; ++j)
        for (int i = 0; i < mWidth && i < P; ++i) bits[static_cast<std::size_t>(j) * P + i] = 0xFFFFFFFFu;
    const int sx = mSoftSizeX, sy = mSoftSizeY;
    for (int j = 0; j < H && j < MH; ++j)
        for (int i = 0; i < W && i < P; ++i) {
            long a = 255;
            bool reached = false;
            // Within sx of a side and sy of a top or bottom, the corner alpha is the product of
            // both ramps. For sx = sy = 10, i = 5 and j = 5 this gives 255*25/100 = 63.
            if ((i <= sx || i >= W - sx) && (j <= sy || j >= H - sy)) {
                reached = true;
                if (i <= sx && j <= sy) a = 255L * i * j / (sx * sy);
                else if (i <= sx && j >= H - sy) a = 255L * i * (H - j) / (sx * sy);
                else if (i >= W - sx && j <= sy) a = 255L * j * (W - i) / (sx * sy);
                else a = 255L * (W - i) * (H - j) / (sx * sy);
            } else {
                // Along one edge only, a single ramp applies: i = 5, j = 100 and sx = 10 give
                // 5*25.5 = 127. Pixels away from every edge stay opaque white.
                if (i <= sx) a = static_cast<long>(i * kx), reached = true;
                else if (i > W - sx) a = static_cast<long>((W - i) * kx), reached = true;
                if (j <= sy) a = static_cast<long>(j * ky), reached = true;
                else if (j > H - sy) a = static_cast<long>((H - j) * ky), reached = true;
            }
            if (!reached) continue;
            std::uint32_t& p = bits[static_cast<std::size_t>(j) * P + i];
            p = (p & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a & 0xFF) << 24);
        }
    oak->Texture_Unlock(mask);
}

void CVideoEntity::SetSoftEdges(bool soft) {
    if (!mAnimation) return;
    if (soft) ApplySoftEdges();
    else if (mAnimation->GetMaskHandle().GetValue()) mAnimation->DeleteMask();
}

void CVideoEntity::SetSoftSizeXY(int x, int y) {
    // Zero or negative sizes become 1, as ApplySoftEdges divides by both sizes.
    mSoftSizeX = x > 0 ? x : 1;
    mSoftSizeY = y > 0 ? y : 1;
    ApplySoftEdges();
}

void CVideoEntity::SetBlendMode(int blend) {
    if (mAnimation) mAnimation->SetBlendMode(blend);
}

void CVideoEntity::SetMask(const std::string& name) {
    if (mAnimation) mAnimation->SetMask(name);
}

void CVideoEntity::Seek(float seconds) {
    if (!mClip) return;
    mClip->Seek(seconds);
    // The soundtrack is moved to the same time as the clip.
    if (mSoundtrack) mSoundtrack->SetPosition(seconds);
}

float CVideoEntity::GetDuration() const { return mClip ? static_cast<float>(mClip->GetDuration()) : 0.0f; }

float CVideoEntity::GetTimePosition() const { return mClip ? static_cast<float>(mClip->GetTimePosition()) : 0.0f; }

void CVideoEntity::SetLoop(bool loop) {
    mLoop = loop;
    // A looping video also makes its soundtrack loop.
    if (mSoundtrack) mSoundtrack->SetCyclic(loop);
}

void CVideoEntity::SetPlaybackSpeed(float speed) {
    if (mClip) mClip->SetPlaybackSpeed(speed);
}

void CVideoEntity::SetNumPrecachedFrames(int count) {
    // Unchanged counts are skipped. A new worker count changes the manager shared by every video
    // entity.
    if (count == mPrecachedFrames) return;
    mPrecachedFrames = count;
    if (mClip) mClip->SetPrecachedFrames(count);
}

void CVideoEntity::SetNumWorkerThreads(int count) {
    if (count == mWorkerThreads) return;
    mWorkerThreads = count;
    if (mManager) mManager->SetWorkerThreadCount(count);
}

void CVideoEntity::DestroyVideo() {
    // mVideoDestroyed makes a second call, such as the destructor's after an explicit one, do
    // nothing.
    if (mVideoDestroyed) return;
    if (mClip) {
        mClip->Pause();
        // The clip is paused before the manager destroys it.
        mManager->DestroyClip(mClip);
        mClip = nullptr;
    }
    DeleteScriptObject(mAnimation);
    mAnimation = nullptr;
    mTexture = 0;
    mManager = nullptr;
    mVideoDestroyed = true;
    mPlaying = false;
}

// Setting only a name leaves any object stored by the other overload in place.
void CVideoEntity::SetEndAction(const std::string& name) { mEndActionName = name; }

void CVideoEntity::SetEndAction(const std::string& name, const luabind::object& object) {
    mEndActionName = name;
    mEndActionObject = KeepOnMainState(object);
}

void CVideoEntity::Render() {
    if (!mFrameShown || !mAnimation) return;
    PlinthFramework::CEntity* parent = GetParent();
    // Opacity is the product with the parent's; the colour's alpha then comes from GetScrOpacity,
    // so 0.5 gives 127 and the colour 0x7FFFFFFF.
    float o = parent ? parent->GetScrOpacity() * GetOpacity() : GetOpacity();
    if (!(o > 0.0f) || !GetVisibleFlag() || IsDestroyed() || IsHidden() || (parent && parent->IsHidden())) return;
    std::uint32_t alpha = static_cast<std::uint32_t>(255.0f * GetScrOpacity());
    mAnimation->SetColor((alpha << 24) | 0x00FFFFFFu);
    mAnimation->RenderEx(GetScrX(), GetScrY(), GetScrAngle(), GetScrScaleX(), GetScrScaleY());
}

void CVideoEntity::Stop() {
    PlinthFramework::CEntity::Stop();
    // The soundtrack follows the entity's stop and go only while the video plays; a paused video
    // stays silent on Go.
    if (mPlaying && mSoundtrack) {
        if (PlinthFramework::CSoundTrack* track = mSoundtrack->Track()) {
            track->Pause();
            mSoundtrack->SetStopped(true);
        }
    }
}

void CVideoEntity::Go() {
    PlinthFramework::CEntity::Go();
    if (mPlaying && mSoundtrack) {
        if (PlinthFramework::CSoundTrack* track = mSoundtrack->Track()) {
            track->Play(false);
            mSoundtrack->SetStopped(false);
        }
    }
}

namespace {
CVideoEntity* MakeVideoEntity(const std::string& file, const std::string& soundtrack, bool alpha, bool memory) {
    CVideoEntity* entity = nullptr;
    // Any std::exception from opening the clip is caught here, so the script gets nil instead.
    try {
        entity = new CVideoEntity(file, soundtrack, alpha, memory);
    } catch (const std::exception& e) {
        // Nothing the kit raises reaches the script: it gets nil and the log says why.
        CGameLog::Instance()->Warning("Can't open video file: " + HtmlEscape(file) + " (" + HtmlEscape(e.what()) + ")");
        return nullptr;
    }
    PlinthFramework::CEngine* engine = GetEngine();
    // The entity joins the entity manager only when an engine with one exists.
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(entity);
    return entity;
}
}  // namespace

CVideoEntity* CreateVideoEntity(const std::string& file, const std::string& soundtrack, bool alphaInRightHalf) {
    return MakeVideoEntity(file, soundtrack, alphaInRightHalf, true);
}

CVideoEntity* CreateStreamVideoEntity(const std::string& file, const std::string& soundtrack, bool alphaInRightHalf) {
    return MakeVideoEntity(file, soundtrack, alphaInRightHalf, false);
}

}  // namespace Tarrock
