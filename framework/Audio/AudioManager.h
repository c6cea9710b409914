// Every sound of the game as a named track in one of four lists (sound effects,
// music, ambient sound, voices), with the three user volumes. Without an audio
// device every operation does nothing and the game runs silent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/audio/audio.h"
#include "framework/Audio/Track.h"

class AudioManager {
public:
    using Callback = std::function<void()>;

    AudioManager();
    virtual ~AudioManager();

    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    void SetDevice(const backend::audio::AudioDevicePtr& device) { mDevice = device; }
    const backend::audio::AudioDevicePtr& GetDevice() const { return mDevice; }

    bool LoadSound(const std::string& name, const std::string& file, float volume);
    bool LoadMusic(const std::string& name, const std::string& file, float volume);
    bool LoadAmbient(const std::string& name, const std::string& file, float volume);
    bool LoadVoice(const std::string& name, const std::string& file, float volume);

    void RemoveSound(const std::string& name);
    void RemoveMusic(const std::string& name);
    void RemoveAmbientSound(const std::string& name);
    void RemoveVoice(const std::string& name);

    PlinthFramework::CSoundTrack* GetSoundTrack(const std::string& name) const;
    PlinthFramework::CMusicTrack* GetMusicTrack(const std::string& name) const;
    PlinthFramework::CAmbientSoundTrack* GetAmbientSoundTrack(const std::string& name) const;
    PlinthFramework::CVoiceTrack* GetVoiceTrack(const std::string& name) const;

    bool HasSound(const std::string& name) const { return GetSoundTrack(name) != nullptr; }
    bool HasMusic(const std::string& name) const { return GetMusicTrack(name) != nullptr; }
    bool HasAmbientSound(const std::string& name) const { return GetAmbientSoundTrack(name) != nullptr; }
    bool HasVoice(const std::string& name) const { return GetVoiceTrack(name) != nullptr; }

    void SetSoundVolume(float volume);
    void SetMusicVolume(float volume);
    void SetVoiceVolume(float volume);
    void SetFadeSpeed(float speed);
    float GetSoundVolume() const { return mSoundVolume; }
    float GetMusicVolume() const { return mMusicVolume; }
    float GetVoiceVolume() const { return mVoiceVolume; }
    float GetFadeSpeed() const { return mFadeSpeed; }

    void PlaySound(const std::string& name, bool cyclic);
    void StopSound(const std::string& name);
    void PlayMusic(const std::string& name, bool fade);
    void PlayMusicWithCallback(const std::string& name, bool fade, Callback callback);
    void StopMusic(const std::string& name, bool fade);
    void StopMusicNow(const std::string& name);
    void PlayAmbientSound(const std::string& name, bool fade);
    void StopAmbientSound(const std::string& name, bool fade);
    void StopAmbientSoundNow(const std::string& name);
    std::string GetCurrentMusicName() const;
    std::string GetCurrentAmbientSoundName() const;

    // The window's focus: the current music halts and later goes on where it stopped,
    // with the end callback it already had.
    void PauseCurrentMusic();
    void ResumeCurrentMusic();

    void Update(float dt);
    void DeleteAllTracks();

protected:
    // The one place a sound file is opened; null when it is missing or no sound.
    virtual backend::audio::SampleSourcePtr OpenSource(const std::string& file);
    virtual backend::audio::OutputStreamPtr OpenStream(const backend::audio::SampleSourcePtr& source,
                                                       bool streaming);

private:
    template <class T>
    bool Load(std::vector<T*>& list, const std::string& name, const std::string& file, float volume,
              bool streaming, const char* failure);
    template <class T>
    void Remove(std::vector<T*>& list, const std::string& name, T** current);
    template <class T>
    void PlayCurrent(std::vector<T*>& list, T*& current, const std::string& name, bool fade, Callback callback);
    template <class T>
    void StopCurrent(std::vector<T*>& list, T*& current, const std::string& name, bool fade);
    template <class T>
    void StopCurrentNow(std::vector<T*>& list, T*& current, const std::string& name);
    template <class T>
    void UpdateList(const std::vector<T*>& list, float dt);
    void Discard(PlinthFramework::CTrack* track);

    backend::audio::AudioDevicePtr mDevice;
    std::vector<PlinthFramework::CSoundTrack*> mSoundTracks;
    std::vector<PlinthFramework::CMusicTrack*> mMusicTracks;
    std::vector<PlinthFramework::CAmbientSoundTrack*> mAmbientTracks;
    std::vector<PlinthFramework::CVoiceTrack*> mVoiceTracks;
    float mSoundVolume = 1.0f;
    float mMusicVolume = 0.8f;
    float mVoiceVolume = 1.0f;
    float mFadeSpeed = 0.2f;
    PlinthFramework::CMusicTrack* mCurrentMusic = nullptr;
    PlinthFramework::CAmbientSoundTrack* mCurrentAmbient = nullptr;
    // Tracks removed while the update runs (an end callback may remove or load
    // tracks) are deleted once it is over, never under a running track.
    bool mUpdating = false;
    std::vector<PlinthFramework::CTrack*> mRemoved;
};
