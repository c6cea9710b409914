/*
 * Wraps script end actions as callbacks and drives one named music or ambient track of the audio
 * manager from an entity. The Bind functions turn a global function name, a method-and-object
 * record or a Lua function value into an EndCallback; the two that take Lua values first anchor
 * them on the main state through KeepOnMainState, so the callback can run after the coroutine that
 * passed them is gone. Every entity operation looks its track up again through Track, by name and
 * kind, and does nothing, or answers a neutral value, when no track or audio manager is found. The
 * Create functions allocate an entity and hand it to the engine's entity manager when there is
 * one.
 */
#include "Tarrock/Sound/MusicEntity.h"

#include <algorithm>

#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Sound/SoundEntity.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Audio/Track.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/EntityManager.h"

namespace Tarrock {

namespace {
// With no engine or no entity manager, the entity is left unregistered and only returned to the
// caller.
void Register(PlinthFramework::CEntity* entity) {
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mEntityManager) engine->mEntityManager->AddEntity(entity);
}
}  // namespace

// The name is captured by value and handed to CallFunction only when the callback runs, not when
// it is bound.
EndCallback BindLuaFunctionByName(const std::string& name) {
    return [name]() { CScriptManager::Instance()->CallFunction(name); };
}

// The copy sits behind a shared_ptr so that every copy of the std::function shares one registry
// reference instead of each copy taking a new one.
EndCallback BindLuaFunction(ScriptCallback callback) {
    // The record passed in lets go of its reference once the copy holds one.
    auto held = std::make_shared<ScriptCallback>(ScriptCallback{callback.name, KeepOnMainState(callback.object)});
    callback.object = luabind::object();
    return [held]() { CScriptManager::Instance()->CallMethod(held->object, held->name); };
}

EndCallback BindLuaFunctionValue(const luabind::object& function) {
    luabind::object held = KeepOnMainState(function);
    return [held]() {
        // A held value that is invalid or is not a function is skipped without a call; the call's
        // result is taken as an object and dropped, so the function may return anything.
        CScriptManager::Instance()->RunGuarded([&] {
            if (!held.is_valid() || luabind::type(held) != LUA_TFUNCTION) return;
            luabind::object ignored = luabind::call_function<luabind::object>(held);
        });
    };
}

// Made invisible before its render registration is updated, so the update sees the hidden state.
CMusicEntity::CMusicEntity(const std::string& name) : mName(name) {
    SetVisible(false);
    UpdateRenderRegistration();
}

// The only constructor that sets mAmbient, which makes Track look among the ambient tracks instead
// of the music tracks.
CMusicEntity::CMusicEntity(const std::string& name, AmbientTag) : mName(name), mAmbient(true) {
    SetVisible(false);
    UpdateRenderRegistration();
}

CMusicEntity::~CMusicEntity() {
    // At once, and an end callback is dropped without being called.
    if (PlinthFramework::CMusicTrack* track = Track()) {
        track->SetFading(false);
        track->Stop();
    }
}

// Looked up by name on every call; an empty name answers null without asking the manager.
PlinthFramework::CMusicTrack* CMusicEntity::Track() const {
    if (mName.empty()) return nullptr;
    AudioManager* audio = CurrentAudioManager();
    if (!audio) return nullptr;
    if (mAmbient) return audio->GetAmbientSoundTrack(mName);
    return audio->GetMusicTrack(mName);
}

// The fade flag is stored on the track, so it stays in force until the next play or stop sets it
// again.
void CMusicEntity::PlayMusic(bool fade) {
    PlinthFramework::CMusicTrack* track = Track();
    if (!track) return;
    track->SetFading(fade);
    track->Play();
}

// With no track the callback is dropped here without ever being called.
void CMusicEntity::PlayMusic(bool fade, EndCallback callback) {
    PlinthFramework::CMusicTrack* track = Track();
    if (!track) return;
    track->SetFading(fade);
    track->PlayWithCallback(std::move(callback));
}

void CMusicEntity::StopMusic(bool fade) {
    PlinthFramework::CMusicTrack* track = Track();
    if (!track) return;
    track->SetFading(fade);
    track->Stop();
}

void CMusicEntity::PauseMusic() {
    if (PlinthFramework::CMusicTrack* track = Track()) track->Pause();
}

// Clamped to 0..1 before it reaches the track: 1.5 becomes 1.0 and -0.2 becomes 0.0.
void CMusicEntity::SetVolume(float volume) {
    if (PlinthFramework::CMusicTrack* track = Track()) track->SetVolume(std::clamp(volume, 0.0f, 1.0f));
}

// With no track the getters answer neutral values: volume 0, fading rate 1, duration 0, not
// fading.
float CMusicEntity::GetVolume() const {
    PlinthFramework::CMusicTrack* track = Track();
    return track ? track->GetVolume() : 0.0f;
}

void CMusicEntity::SetFadingRate(float rate) {
    if (PlinthFramework::CMusicTrack* track = Track()) track->SetFadingRate(rate);
}

float CMusicEntity::GetFadingRate() const {
    PlinthFramework::CMusicTrack* track = Track();
    return track ? track->GetFadingRate() : 1.0f;
}

float CMusicEntity::GetDuration() const {
    PlinthFramework::CMusicTrack* track = Track();
    return track ? track->GetDuration() : 0.0f;
}

bool CMusicEntity::IsFading() const {
    PlinthFramework::CMusicTrack* track = Track();
    return track ? track->IsFading() : false;
}

bool CMusicEntity::IsPlaying() const {
    PlinthFramework::CMusicTrack* track = Track();
    // A track without a stream counts as not playing.
    return track && track->GetStream() && track->GetStream()->IsPlaying();
}

CAmbientSoundEntity::CAmbientSoundEntity(const std::string& name) : CMusicEntity(name, AmbientTag()) {}

CMusicEntity* CreateMusicEntity(const std::string& name) {
    CMusicEntity* entity = new CMusicEntity(name);
    Register(entity);
    return entity;
}

CAmbientSoundEntity* CreateAmbientSoundEntity(const std::string& name) {
    CAmbientSoundEntity* entity = new CAmbientSoundEntity(name);
    Register(entity);
    return entity;
}

}  // namespace Tarrock
