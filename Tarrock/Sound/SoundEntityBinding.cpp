// The script classes "SoundEntity", "VoiceEntity", "MusicEntity" and "AmbientSoundEntity".
#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "Tarrock/Sound/MusicEntity.h"
#include "Tarrock/Sound/SoundEntity.h"

using PlinthFramework::CEntity;
using Tarrock::CAmbientSoundEntity;
using Tarrock::CMusicEntity;
using Tarrock::CSoundEntity;
using Tarrock::CVoiceEntity;

namespace {
// Through the virtual operation, so that the voice entity's version answers for voices.
template <class T>
void SetVolume(T& entity, float volume) {
    entity.SetVolume(volume);
}

// CMusicEntity::PlayMusic is overloaded, so its address cannot be passed to def without a cast;
// this wrapper picks the form with only the fade flag.
void PlayMusic(CMusicEntity& entity, bool fade) { entity.PlayMusic(fade); }

// A global function's name, or a function value.
void PlayMusicWithEnd(CMusicEntity& entity, bool fade, const luabind::object& end) {
    // Without a track the call returns before the end value's type is looked at, so no error is
    // raised for it then.
    if (!entity.Track()) return;
    // A string binds the global of that name, a function binds the value itself, and anything
    // else, a number included, throws: PlayMusic(true, "OnEnd") calls OnEnd() when the music ends,
    // PlayMusic(true, 5) raises an error.
    int kind = luabind::type(end);
    if (kind == LUA_TSTRING)
        entity.PlayMusic(fade, Tarrock::BindLuaFunctionByName(luabind::object_cast<std::string>(end)));
    else if (kind == LUA_TFUNCTION)
        entity.PlayMusic(fade, Tarrock::BindLuaFunctionValue(end));
    else
        throw std::runtime_error("PlayMusic: the end action must be a function name or a function");
}

// The object arrives through the converter already held on the main state; entity:PlayMusic(true,
// "OnEnd", obj) calls obj:OnEnd() when the track ends.
void PlayMusicWithMethod(CMusicEntity& entity, bool fade, const std::string& method, const luabind::object& object) {
    if (!entity.Track()) return;
    entity.PlayMusic(fade, Tarrock::BindLuaFunction(Tarrock::ScriptCallback{method, object}));
}

// Free functions over the script class's own type: the voice class does not name the
// sound class as its base, so members of the sound class cannot take it as self.
template <class T> void PlaySound(T& e, bool cyclic) { e.PlaySound(cyclic); }
template <class T> void StopSound(T& e) { e.StopSound(); }
template <class T> void PauseSound(T& e) { e.PauseSound(); }
template <class T> void SetCyclic(T& e, bool v) { e.SetCyclic(v); }
template <class T> void SetFadeOnPlay(T& e, bool v) { e.SetFadeOnPlay(v); }
template <class T> void SetFadeOnStop(T& e, bool v) { e.SetFadeOnStop(v); }
template <class T> void SetFadingRate(T& e, float v) { e.SetFadingRate(v); }
template <class T> void SetFading(T& e, bool v) { e.SetFading(v); }
template <class T> bool IsFading(T& e) { return e.IsFading(); }
template <class T> bool IsFadeOnPlay(T& e) { return e.IsFadeOnPlay(); }
template <class T> bool IsFadeOnStop(T& e) { return e.IsFadeOnStop(); }
template <class T> void SetStreamResetOnPlay(T& e, bool v) { e.SetStreamResetOnPlay(v); }
template <class T> float GetFadingRate(T& e) { return e.GetFadingRate(); }
template <class T> float GetDuration(T& e) { return e.GetDuration(); }
template <class T> float GetPosition(T& e) { return e.GetPosition(); }
template <class T> void SetPosition(T& e, float v) { e.SetPosition(v); }
template <class T> bool IsPlaying(T& e) { return e.IsPlaying(); }
// After this every script method of the entity that goes through Track does nothing.
template <class T> void ReleaseTrack(T& e) { e.ReleaseTrack(); }

// Defines the same method names on the sound and the voice class, each bound to free functions
// over that class's own C++ type, and returns the class object so it can be placed in a module.
template <class T, class Class>
Class& SoundMethods(Class& c) {
    c.def("PlaySound", &PlaySound<T>)
        .def("StopSound", &StopSound<T>)
        .def("PauseSound", &PauseSound<T>)
        .def("SetVolume", &SetVolume<T>)
        .def("SetCyclic", &SetCyclic<T>)
        .def("SetFadeOnPlay", &SetFadeOnPlay<T>)
        .def("SetFadeOnStop", &SetFadeOnStop<T>)
        .def("SetFadingRate", &SetFadingRate<T>)
        .def("SetFading", &SetFading<T>)
        .def("IsFading", &IsFading<T>)
        .def("IsFadeOnPlay", &IsFadeOnPlay<T>)
        .def("IsFadeOnStop", &IsFadeOnStop<T>)
        .def("SetStreamResetOnPlay", &SetStreamResetOnPlay<T>)
        .def("GetFadingRate", &GetFadingRate<T>)
        .def("GetDuration", &GetDuration<T>)
        .def("GetPosition", &GetPosition<T>)
        .def("SetPosition", &SetPosition<T>)
        .def("IsPlaying", &IsPlaying<T>)
        .def("ReleaseTrack", &ReleaseTrack<T>);
    return c;
}
// These take the ambient type as self because the ambient class names CEntity, not MusicEntity, as
// its base, so CMusicEntity's member pointers would ask for a MusicEntity.
void AmbientSetVolume(CAmbientSoundEntity& e, float v) { e.SetVolume(v); }
float AmbientGetVolume(CAmbientSoundEntity& e) { return e.GetVolume(); }
void AmbientSetFadingRate(CAmbientSoundEntity& e, float v) { e.SetFadingRate(v); }
float AmbientGetFadingRate(CAmbientSoundEntity& e) { return e.GetFadingRate(); }
bool AmbientIsFading(CAmbientSoundEntity& e) { return e.IsFading(); }
bool AmbientIsPlaying(CAmbientSoundEntity& e) { return e.IsPlaying(); }
}  // namespace

// The class object is built first so SoundMethods can add its methods, then registered together
// with the factory; the result is always true.
bool RegisterSoundEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // CEntity is named as the script base, so the entity's general methods and any parameter of
    // type CEntity accept a SoundEntity.
    class_<CSoundEntity, CEntity, Tarrock::ScriptHandle<CSoundEntity> > c("SoundEntity");
    module(L)[SoundMethods<CSoundEntity>(c), def("CreateSoundEntity", &Tarrock::CreateSoundEntity)];
    return true;
}

bool RegisterVoiceEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Not named a kind of "SoundEntity" for scripts: its own methods answer.
    class_<CVoiceEntity, CEntity, Tarrock::ScriptHandle<CVoiceEntity> > c("VoiceEntity");
    // Same method set as SoundEntity, but bound over CVoiceEntity, so volume and track lookups
    // reach the voice versions.
    module(L)[SoundMethods<CVoiceEntity>(c), def("CreateVoiceEntity", &Tarrock::CreateVoiceEntity)];
    return true;
}

bool RegisterMusicEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // The three PlayMusic overloads differ in argument count, so a script's call picks one by how
    // many arguments follow self: one, two or three.
    module(L)[class_<CMusicEntity, CEntity, Tarrock::ScriptHandle<CMusicEntity> >("MusicEntity")
                  .def("PlayMusic", &PlayMusic)
                  .def("PlayMusic", &PlayMusicWithEnd)
                  .def("PlayMusic", &PlayMusicWithMethod)
                  .def("StopMusic", &CMusicEntity::StopMusic)
                  .def("PauseMusic", &CMusicEntity::PauseMusic)
                  .def("SetVolume", &CMusicEntity::SetVolume)
                  .def("SetFadingRate", &CMusicEntity::SetFadingRate)
                  .def("GetFadingRate", &CMusicEntity::GetFadingRate)
                  .def("GetDuration", &CMusicEntity::GetDuration)
                  .def("IsFading", &CMusicEntity::IsFading)
                  .def("IsPlaying", &CMusicEntity::IsPlaying),
              def("CreateMusicEntity", &Tarrock::CreateMusicEntity)];
    return true;
}

bool RegisterAmbientSoundEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // Its own script class over the music entity's native operations.
    module(L)[class_<CAmbientSoundEntity, CEntity, Tarrock::ScriptHandle<CAmbientSoundEntity> >("AmbientSoundEntity")
                  .def("PlayAmbientSound", &CAmbientSoundEntity::PlayAmbientSound)
                  .def("StopAmbientSound", &CAmbientSoundEntity::StopAmbientSound)
                  .def("PauseAmbientSound", &CAmbientSoundEntity::PauseAmbientSound)
                  .def("SetVolume", &AmbientSetVolume)
                  .def("GetVolume", &AmbientGetVolume)
                  .def("SetFadingRate", &AmbientSetFadingRate)
                  .def("GetFadingRate", &AmbientGetFadingRate)
                  .def("IsFading", &AmbientIsFading)
                  .def("IsPlaying", &AmbientIsPlaying),
              def("CreateAmbientSoundEntity", &Tarrock::CreateAmbientSoundEntity)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterSoundEntityBinding)
OAK_AUTO_REGISTER_BINDING(RegisterVoiceEntityBinding)
OAK_AUTO_REGISTER_BINDING(RegisterMusicEntityBinding)
OAK_AUTO_REGISTER_BINDING(RegisterAmbientSoundEntityBinding)
