// One music or ambient track of the audio manager held by a script as an entity, played,
// faded, paused and stopped directly, outside the manager's current music and ambience.
#pragma once

#include <functional>
#include <luabind/object.hpp>
#include <string>

#include "framework/Entity/Entity.h"

namespace PlinthFramework {
class CMusicTrack;
class CAmbientSoundTrack;
}  // namespace PlinthFramework

namespace Tarrock {

// A method name and the Lua object it is called on (empty object: none). The object is a
// registry reference: copying takes a new one, destruction releases it.
struct ScriptCallback {
    std::string name;
    luabind::object object;
};

typedef std::function<void()> EndCallback;

// Runs the pending bindings, then the global function of that name without arguments.
EndCallback BindLuaFunctionByName(const std::string& name);
// Calls object:name() on its own copy of the record.
EndCallback BindLuaFunction(ScriptCallback callback);
// Calls a Lua function value without arguments.
EndCallback BindLuaFunctionValue(const luabind::object& function);

class CMusicEntity : public PlinthFramework::CEntity {
public:
    explicit CMusicEntity(const std::string& name);
    ~CMusicEntity() override;

    void PlayMusic(bool fade);
    void PlayMusic(bool fade, EndCallback callback);
    void StopMusic(bool fade);
    void PauseMusic();
    void SetVolume(float volume);
    float GetVolume() const;
    void SetFadingRate(float rate);
    float GetFadingRate() const;
    float GetDuration() const;
    bool IsFading() const;
    bool IsPlaying() const;

    const std::string& GetTrackName() const { return mName; }
    // The manager's track of the entity's name now; null once the manager has removed it.
    PlinthFramework::CMusicTrack* Track() const;

protected:
    struct AmbientTag {};
    CMusicEntity(const std::string& name, AmbientTag);

    std::string mName;
    bool mAmbient = false;
};

class CAmbientSoundEntity : public CMusicEntity {
public:
    explicit CAmbientSoundEntity(const std::string& name);

    void PlayAmbientSound(bool fade) { PlayMusic(fade); }
    void StopAmbientSound(bool fade) { StopMusic(fade); }
    void PauseAmbientSound() { PauseMusic(); }
};

CMusicEntity* CreateMusicEntity(const std::string& name);
CAmbientSoundEntity* CreateAmbientSoundEntity(const std::string& name);

}  // namespace Tarrock
