/*
 * Loads named sound, music, ambient and voice tracks from files into four lists, finds them by
 * name, plays and stops them, and updates them each frame. Most calls do nothing when mDevice is
 * null. Music and ambient each keep a current track: PlayCurrent sets it, and stopping or removing
 * a track of that name clears it. While Update walks the lists, mUpdating is set and Discard parks
 * tracks in mRemoved instead of deleting them, so a track's own update can remove tracks without
 * freeing one still in use; Update deletes them once every list is done.
 */
#include "framework/Audio/AudioManager.h"

#include <algorithm>

#include "backend/os/paths.h"
#include "platform/log/GameLog.h"

using PlinthFramework::CAmbientSoundTrack;
using PlinthFramework::CMusicTrack;
using PlinthFramework::CSoundTrack;
using PlinthFramework::CTrack;
using PlinthFramework::CVoiceTrack;

namespace {

// Capacity each list gets up front; more tracks still fit, the vector growing past it.
constexpr std::size_t kReservedTracks = 512;

// Linear search returning the first track with that name. Load does not check for duplicates, so a
// later track with the same name is hidden from every lookup that goes through here.
template <class T>
T* FindFirst(const std::vector<T*>& list, const std::string& name) {
    for (T* t : list) {
        if (t->GetName() == name) return t;
    }
    return nullptr;
}

// Sound files were named for a case-insensitive file system that takes either separator.
std::string SoundFilePath(const std::string& file) { return backend::os::ResolvePath(file); }

}  // namespace

AudioManager::AudioManager() {
    mSoundTracks.reserve(kReservedTracks);
    mMusicTracks.reserve(kReservedTracks);
    mAmbientTracks.reserve(kReservedTracks);
    mVoiceTracks.reserve(kReservedTracks);
}

AudioManager::~AudioManager() {
    // Cleared so that Discard deletes each track at once; if the manager were destroyed from
    // inside Update, tracks would otherwise only be parked in mRemoved and never deleted.
    mUpdating = false;
    DeleteAllTracks();
}

backend::audio::SampleSourcePtr AudioManager::OpenSource(const std::string& file) {
    return backend::audio::OpenSampleSource(backend::audio::OpenDiskFile(SoundFilePath(file)));
}

backend::audio::OutputStreamPtr AudioManager::OpenStream(const backend::audio::SampleSourcePtr& source,
                                                          bool streaming) {
    // Sound effects are decoded when first played: a game loads all of them at start-up
    // and plays few of them soon, and a short effect decodes in well under a frame.
    return backend::audio::OpenSound(mDevice, source, streaming, !streaming);
}

template <class T>
bool AudioManager::Load(std::vector<T*>& list, const std::string& name, const std::string& file, float volume,
                        bool streaming, const char* failure) {
    // With no device, loading counts as success and nothing is added, so the game goes on silent.
    if (!mDevice) return true;
    backend::audio::SampleSourcePtr source = OpenSource(file);
    if (!source) {
        // The file name is HTML-escaped because it goes into the game log's text.
        CGameLog::Instance()->Warning(std::string(failure) + ". " + "file" + " = " + HtmlEscape(file));
        return false;
    }
    // Only the sample rate is used below; it is handed to the new track.
    int channels = 0, rate = 0;
    backend::audio::SampleFormat format;
    source->GetFormat(channels, rate, format);
    backend::audio::OutputStreamPtr stream = OpenStream(source, streaming);
    // A stream that cannot be opened returns false with no warning logged.
    if (!stream) return false;
    // The list owns the track from here on; it is freed only through Discard.
    T* track = new T(name, stream, this, rate);
    track->SetVolume(volume);
    list.push_back(track);
    return true;
}

bool AudioManager::LoadSound(const std::string& name, const std::string& file, float volume) {
    return Load(mSoundTracks, name, file, volume, false, "Can't load sound");
}
bool AudioManager::LoadMusic(const std::string& name, const std::string& file, float volume) {
    return Load(mMusicTracks, name, file, volume, true, "Can't load music");
}
bool AudioManager::LoadAmbient(const std::string& name, const std::string& file, float volume) {
    return Load(mAmbientTracks, name, file, volume, true, "Can't load ambiend sound");
}
bool AudioManager::LoadVoice(const std::string& name, const std::string& file, float volume) {
    return Load(mVoiceTracks, name, file, volume, true, "Can't load sound");
}

void AudioManager::Discard(CTrack* track) {
    // Deleting now would free a track that Update may still be walking or about to update.
    if (mUpdating) mRemoved.push_back(track);
    else delete track;
}

template <class T>
void AudioManager::Remove(std::vector<T*>& list, const std::string& name, T** current) {
    if (!mDevice) return;
    // Moves every track with the name to the tail while keeping the others in order: for [a, b, a]
    // and name a it gives [b, a, a], with keep at index 1.
    auto keep = std::stable_partition(list.begin(), list.end(), [&](T* t) { return t->GetName() != name; });
    for (auto it = keep; it != list.end(); ++it) {
        // The current piece must not outlive its track.
        if (current && *current == *it) *current = nullptr;
        Discard(*it);
    }
    // Erased only after Discard so the list never holds a pointer to a deleted track.
    list.erase(keep, list.end());
}

// The template argument is spelled out because nullptr gives nothing to deduce T from.
void AudioManager::RemoveSound(const std::string& name) { Remove<CSoundTrack>(mSoundTracks, name, nullptr); }
void AudioManager::RemoveMusic(const std::string& name) { Remove(mMusicTracks, name, &mCurrentMusic); }
void AudioManager::RemoveAmbientSound(const std::string& name) { Remove(mAmbientTracks, name, &mCurrentAmbient); }
void AudioManager::RemoveVoice(const std::string& name) { Remove<CVoiceTrack>(mVoiceTracks, name, nullptr); }

CSoundTrack* AudioManager::GetSoundTrack(const std::string& name) const {
    return mDevice ? FindFirst(mSoundTracks, name) : nullptr;
}
CMusicTrack* AudioManager::GetMusicTrack(const std::string& name) const {
    return mDevice ? FindFirst(mMusicTracks, name) : nullptr;
}
CAmbientSoundTrack* AudioManager::GetAmbientSoundTrack(const std::string& name) const {
    return mDevice ? FindFirst(mAmbientTracks, name) : nullptr;
}
CVoiceTrack* AudioManager::GetVoiceTrack(const std::string& name) const {
    return mDevice ? FindFirst(mVoiceTracks, name) : nullptr;
}

void AudioManager::SetSoundVolume(float volume) {
    // Out-of-range volumes are clamped, so 1.5 becomes 1.0 and -0.2 becomes 0.
    if (mDevice) mSoundVolume = std::clamp(volume, 0.0f, 1.0f);
}
void AudioManager::SetMusicVolume(float volume) {
    if (mDevice) mMusicVolume = std::clamp(volume, 0.0f, 1.0f);
}
void AudioManager::SetVoiceVolume(float volume) {
    if (mDevice) mVoiceVolume = std::clamp(volume, 0.0f, 1.0f);
}
void AudioManager::SetFadeSpeed(float speed) {
    // A speed of zero or less becomes 0.01.
    if (mDevice) mFadeSpeed = std::max(speed, 0.01f);
}

void AudioManager::PlaySound(const std::string& name, bool cyclic) {
    if (CSoundTrack* t = GetSoundTrack(name)) t->Play(cyclic);
}

void AudioManager::StopSound(const std::string& name) {
    if (!mDevice) return;
    // Unlike playing, stopping reaches every track of that name, not only the first.
    for (CSoundTrack* t : mSoundTracks) {
        if (t->GetName() == name) t->Stop();
    }
}

template <class T>
void AudioManager::PlayCurrent(std::vector<T*>& list, T*& current, const std::string& name, bool fade,
                               Callback callback) {
    if (!mDevice) return;
    T* found = FindFirst(list, name);
    if (!found) return;
    // The old current track stops with the same fade setting the new one starts with. If the new
    // track is the current one, it is stopped and then played again.
    if (current) {
        current->SetFading(fade);
        current->Stop();
    }
    found->SetFading(fade);
    found->PlayWithCallback(std::move(callback));
    current = found;
}

template <class T>
void AudioManager::StopCurrent(std::vector<T*>& list, T*& current, const std::string& name, bool fade) {
    if (!mDevice) return;
    // The current pointer is cleared whenever a track of that name is stopped, even if the current
    // track is a different one.
    for (T* t : list) {
        if (t->GetName() != name) continue;
        t->SetFading(fade);
        t->Stop();
        current = nullptr;
    }
}

template <class T>
void AudioManager::StopCurrentNow(std::vector<T*>& list, T*& current, const std::string& name) {
    if (!mDevice) return;
    T* found = FindFirst(list, name);
    if (!found) return;
    // Fading is turned off so that the stop takes effect at once.
    found->SetFading(false);
    found->Stop();
    current = nullptr;
}

void AudioManager::PlayMusic(const std::string& name, bool fade) {
    PlayCurrent(mMusicTracks, mCurrentMusic, name, fade, Callback());
}
void AudioManager::PlayMusicWithCallback(const std::string& name, bool fade, Callback callback) {
    PlayCurrent(mMusicTracks, mCurrentMusic, name, fade, std::move(callback));
}
void AudioManager::StopMusic(const std::string& name, bool fade) {
    StopCurrent(mMusicTracks, mCurrentMusic, name, fade);
}
void AudioManager::StopMusicNow(const std::string& name) { StopCurrentNow(mMusicTracks, mCurrentMusic, name); }
void AudioManager::PlayAmbientSound(const std::string& name, bool fade) {
    PlayCurrent(mAmbientTracks, mCurrentAmbient, name, fade, Callback());
}
void AudioManager::StopAmbientSound(const std::string& name, bool fade) {
    StopCurrent(mAmbientTracks, mCurrentAmbient, name, fade);
}
void AudioManager::StopAmbientSoundNow(const std::string& name) {
    StopCurrentNow(mAmbientTracks, mCurrentAmbient, name);
}

std::string AudioManager::GetCurrentMusicName() const {
    return mDevice && mCurrentMusic ? mCurrentMusic->GetName() : std::string();
}
std::string AudioManager::GetCurrentAmbientSoundName() const {
    return mDevice && mCurrentAmbient ? mCurrentAmbient->GetName() : std::string();
}

void AudioManager::PauseCurrentMusic() {
    if (mDevice && mCurrentMusic) mCurrentMusic->Pause();
}

void AudioManager::ResumeCurrentMusic() {
    // The stored end callback is passed back in so that resuming does not drop it.
    if (mDevice && mCurrentMusic) mCurrentMusic->PlayWithCallback(mCurrentMusic->GetEndCallback());
}

template <class T>
void AudioManager::UpdateList(const std::vector<T*>& list, float dt) {
    // A copy: tracks loaded meanwhile wait for the next frame, removed ones are skipped.
    const std::vector<T*> snapshot = list;
    for (T* t : snapshot) {
        // A track discarded earlier in this pass is skipped: it may already be removed from its
        // list, and it is deleted when Update ends.
        if (std::find(mRemoved.begin(), mRemoved.end(), t) == mRemoved.end()) t->Update(dt);
    }
}

void AudioManager::Update(float dt) {
    // A nested call from inside a track's update returns at once instead of walking the lists a
    // second time.
    if (!mDevice || mUpdating) return;
    mUpdating = true;
    UpdateList(mMusicTracks, dt);
    UpdateList(mAmbientTracks, dt);
    UpdateList(mSoundTracks, dt);
    UpdateList(mVoiceTracks, dt);
    mUpdating = false;
    // Deferred deletion happens only after all four lists are done, so no snapshot still holds a
    // freed track.
    for (CTrack* t : mRemoved) delete t;
    mRemoved.clear();
}

void AudioManager::DeleteAllTracks() {
    for (CTrack* t : mSoundTracks) Discard(t);
    for (CTrack* t : mMusicTracks) Discard(t);
    for (CTrack* t : mAmbientTracks) Discard(t);
    for (CTrack* t : mVoiceTracks) Discard(t);
    // When called during Update, the parked tracks are left for Update to delete at its end.
    if (!mUpdating) {
        for (CTrack* t : mRemoved) delete t;
        mRemoved.clear();
    }
    mSoundTracks.clear();
    mMusicTracks.clear();
    mAmbientTracks.clear();
    mVoiceTracks.clear();
    // Every track is gone, so both current pointers would otherwise dangle.
    mCurrentMusic = nullptr;
    mCurrentAmbient = nullptr;
}
