/*
 * Drives a named sound-effect or voice track of the audio manager from an entity that the engine
 * updates each frame. The entity keeps its own play state in mStopped, mSuspended and mCyclic:
 * PlaySound, StopSound and PauseSound are the script's requests, Stop and Go halt and resume with
 * the screen, and Update replays a cyclic track once its stream has ended. Tracks are found by
 * name on every call through the virtual Track, which CVoiceEntity points at voice tracks, and
 * KindVolume supplies the user's volume for that kind. Positions and durations convert stream
 * frames to seconds at a fixed 44100 frames per second.
 */
#include "Tarrock/Sound/SoundEntity.h"

#include "framework/Audio/AudioManager.h"
#include "framework/Audio/Track.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {

namespace {
// Seconds of a sound entity are always frames at this rate, whatever the file's own.
constexpr double kFramesPerSecond = 44100.0;

// With no engine or no entity manager, the entity is left unregistered and only returned to the
// caller.
void Register(PlinthFramework::CEntity* entity) {
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(entity);
}
}  // namespace

// Null when there is no engine, and whatever the engine holds otherwise, which may itself be null.
AudioManager* CurrentAudioManager() {
    PlinthFramework::CEngine* engine = GetEngine();
    return engine ? engine->mAudioManager : nullptr;
}

CSoundEntity::CSoundEntity(const std::string& name) : mSoundName(name) { Init(); }

// The only constructor that sets mVoice, which makes the base destructor leave the stop to
// CVoiceEntity's destructor.
CSoundEntity::CSoundEntity(const std::string& name, VoiceTag) : mSoundName(name), mVoice(true) { Init(); }

void CSoundEntity::Init() {
    SetVisible(false);
    UpdateRenderRegistration();
}

// While the base destructor runs, a call to Track would resolve to the base version and reach a
// sound track of the same name, so the mVoice flag decides instead of virtual dispatch. mReleased
// is not consulted here, so a released entity still stops its named sound.
CSoundEntity::~CSoundEntity() {
    // A voice entity has stopped its own track already.
    if (mVoice) return;
    AudioManager* audio = CurrentAudioManager();
    // HasSound is checked first because GetSoundTrack's result is used without a null check.
    if (!mSoundName.empty() && audio && audio->HasSound(mSoundName)) audio->GetSoundTrack(mSoundName)->Stop();
}

// After ReleaseTrack every operation that goes through Track does nothing.
PlinthFramework::CSoundTrack* CSoundEntity::Track() const {
    if (mReleased || mSoundName.empty()) return nullptr;
    AudioManager* audio = CurrentAudioManager();
    return audio ? audio->GetSoundTrack(mSoundName) : nullptr;
}

// 1.0 with no audio manager, so the entity's own volume is applied alone.
float CSoundEntity::KindVolume() const {
    AudioManager* audio = CurrentAudioManager();
    return audio ? audio->GetSoundVolume() : 1.0f;
}

void CSoundEntity::PlaySound(bool cyclic) {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track) return;
    // The track itself never cycles: the entity's update starts it again, so that a
    // screen's pause halts the cycle as well.
    track->Play(false);
    // Clearing mStopped lets Update restart and Go resume it; mCyclic is set on every play, so
    // PlaySound(false) ends a cycle that SetCyclic started.
    mStopped = false;
    mCyclic = cyclic;
}

void CSoundEntity::StopSound() {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track) return;
    track->Stop();
    // Marked stopped, so Update no longer restarts it and Go will not resume it.
    mStopped = true;
}

void CSoundEntity::PauseSound() {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track) return;
    track->Pause();
    // Marked stopped like StopSound, so a paused sound is not restarted by Update or resumed by
    // Go; only PlaySound plays it again.
    mStopped = true;
}

void CSoundEntity::SetVolume(float volume) {
    // An equal value returns before clamping; otherwise the value is kept within 0.001..0.999, so
    // 0 becomes 0.001 and 1.2 becomes 0.999.
    if (volume == mVolume) return;
    if (volume < 0.001f) volume = 0.001f;
    if (volume > 0.999f) volume = 0.999f;
    mVolume = volume;
    // The track gets the product with the kind's volume: 0.5 with a user sound volume of 0.8 gives
    // 0.4. mVolume is kept even with no track.
    if (PlinthFramework::CSoundTrack* track = Track()) track->SetVolume(volume * KindVolume());
}

bool CSoundEntity::IsPlaying() const {
    PlinthFramework::CSoundTrack* track = Track();
    // Asks the stream, not mStopped, so a sound that ended on its own reads as not playing.
    return track && track->GetStream() && track->GetStream()->IsPlaying();
}

void CSoundEntity::SetFadingRate(float rate) {
    if (PlinthFramework::CSoundTrack* track = Track()) track->SetFadingRate(rate);
}
float CSoundEntity::GetFadingRate() const {
    PlinthFramework::CSoundTrack* track = Track();
    return track ? track->GetFadingRate() : 1.0f;
}
void CSoundEntity::SetFading(bool fading) {
    if (PlinthFramework::CSoundTrack* track = Track()) track->SetFading(fading);
}
bool CSoundEntity::IsFading() const {
    PlinthFramework::CSoundTrack* track = Track();
    return track ? track->IsFading() : false;
}
void CSoundEntity::SetFadeOnPlay(bool fade) {
    if (PlinthFramework::CSoundTrack* track = Track()) track->mFadeOnPlay = fade;
}
void CSoundEntity::SetFadeOnStop(bool fade) {
    if (PlinthFramework::CSoundTrack* track = Track()) track->mFadeOnStop = fade;
}
// With no track both fade flags read as true.
bool CSoundEntity::IsFadeOnPlay() const {
    PlinthFramework::CSoundTrack* track = Track();
    return track ? track->mFadeOnPlay : true;
}
bool CSoundEntity::IsFadeOnStop() const {
    PlinthFramework::CSoundTrack* track = Track();
    return track ? track->mFadeOnStop : true;
}
void CSoundEntity::SetStreamResetOnPlay(bool reset) {
    if (PlinthFramework::CSoundTrack* track = Track()) track->mResetOnPlay = reset;
}

float CSoundEntity::GetDuration() const {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track || !track->GetStream()) return 0.0f;
    // Frames over 44100: a stream of 88200 frames reports 2.0 seconds.
    return static_cast<float>(track->GetStream()->GetLength() / kFramesPerSecond);
}

float CSoundEntity::GetPosition() const {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track || !track->GetStream()) return 0.0f;
    return static_cast<float>(track->GetStream()->GetPosition() / kFramesPerSecond);
}

void CSoundEntity::SetPosition(float seconds) {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track || !track->GetStream()) return;
    // A stream that cannot seek ignores the request.
    track->GetStream()->SetPosition(static_cast<std::int64_t>(seconds * kFramesPerSecond));
}

void CSoundEntity::Update(float) {
    PlinthFramework::CSoundTrack* track = Track();
    // Nothing happens while halted with the screen or after a stop, so a cyclic sound does not
    // restart during either.
    if (!track || mSuspended || mStopped) return;
    if (mCyclic && !(track->GetStream() && track->GetStream()->IsPlaying())) track->Play(false);
    // Every frame, so that a change of the user's sound volume is heard within a frame.
    track->SetVolume(mVolume * KindVolume());
}

void CSoundEntity::Stop() {
    PlinthFramework::CSoundTrack* track = Track();
    // Acts only on a stream that is playing, so a sound that was not playing is never marked
    // suspended and Go will not start it.
    if (!track || !track->GetStream() || !track->GetStream()->IsPlaying()) return;
    // Halted where it is, without the track's own pause, so that Go resumes it.
    track->GetStream()->Stop();
    mSuspended = true;
}

void CSoundEntity::Go() {
    PlinthFramework::CSoundTrack* track = Track();
    // A StopSound or PauseSound made while halted leaves mStopped set, and Go then leaves the
    // sound silent.
    if (!track || !mSuspended || mStopped) return;
    track->Play(false);
    mSuspended = false;
}

CVoiceEntity::CVoiceEntity(const std::string& name) : CSoundEntity(name, VoiceTag()) {
    // In this constructor's body Track already resolves to the voice version; the track gets
    // mVolume alone, without the user's voice volume.
    if (PlinthFramework::CSoundTrack* track = Track()) track->SetVolume(mVolume);
}

// Runs before the base destructor, which then returns at once because mVoice is set.
CVoiceEntity::~CVoiceEntity() {
    AudioManager* audio = CurrentAudioManager();
    if (!mSoundName.empty() && audio && audio->HasVoice(mSoundName)) audio->GetVoiceTrack(mSoundName)->Stop();
}

PlinthFramework::CSoundTrack* CVoiceEntity::Track() const {
    if (mReleased || mSoundName.empty()) return nullptr;
    AudioManager* audio = CurrentAudioManager();
    return audio ? audio->GetVoiceTrack(mSoundName) : nullptr;
}

float CVoiceEntity::KindVolume() const {
    AudioManager* audio = CurrentAudioManager();
    return audio ? audio->GetVoiceVolume() : 1.0f;
}

// The base version calls Track and KindVolume virtually, so it reaches the voice track and scales
// by the voice volume.
void CVoiceEntity::SetVolume(float volume) { CSoundEntity::SetVolume(volume); }

// Unlike the sound entity's Update, the volume is not applied again every frame, so a change of
// the user's voice volume reaches the track only at the next SetVolume.
void CVoiceEntity::Update(float) {
    PlinthFramework::CSoundTrack* track = Track();
    if (!track || mSuspended || mStopped) return;
    if (mCyclic && !(track->GetStream() && track->GetStream()->IsPlaying())) track->Play(false);
}

CSoundEntity* CreateSoundEntity(const std::string& name) {
    CSoundEntity* entity = new CSoundEntity(name);
    Register(entity);
    return entity;
}

CVoiceEntity* CreateVoiceEntity(const std::string& name) {
    CVoiceEntity* entity = new CVoiceEntity(name);
    Register(entity);
    return entity;
}

}  // namespace Tarrock
