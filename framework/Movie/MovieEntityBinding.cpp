// The script class "MovieEntity".
#include <luabind/luabind.hpp>

#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Movie/MovieEntity.h"

using PlinthFramework::CMovieEntity;

namespace {
void Update(CMovieEntity& e, float dt) { e.Update(dt); }
void SetAlpha(CMovieEntity& e, bool enabled, int channel) {
    // A channel outside 0 to 255 becomes 255 instead of wrapping when narrowed, so -1 and 300 both
    // give 255, where a plain cast would give 255 and 44.
    e.SetAlpha(enabled, static_cast<std::uint8_t>(channel < 0 || channel > 255 ? 255 : channel));
}
// Clamps to the byte range before narrowing: -5 gives 0, 300 gives 255, and 77 stays 77.
std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// Each of the three settings is clamped on its own, so one out-of-range script value cannot wrap
// into a small byte.
void SetAlphaSettings(CMovieEntity& e, int threshold, int add, int full) {
    e.SetAlphaSettings(Byte(threshold), Byte(add), Byte(full));
}
}  // namespace

bool RegisterMovieEntityBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // The script sees Update and both alpha setters through the wrappers above, so script integers
    // reach the entity already held to a byte; the other methods are bound directly.
    module(L)[class_<CMovieEntity, PlinthFramework::CEntity, Tarrock::ScriptHandle<CMovieEntity> >("MovieEntity")
                  .def("PlayMovie", &CMovieEntity::PlayMovie)
                  .def("Update", &Update)
                  .def("StopMovie", &CMovieEntity::StopMovie)
                  .def("IsPlaying", &CMovieEntity::IsPlaying)
                  .def("SetRepeat", &CMovieEntity::SetRepeat)
                  .def("SetAlpha", &SetAlpha)
                  .def("SetAlphaSettings", &SetAlphaSettings)
                  .def("SetSoftEdges", &CMovieEntity::SetSoftEdges)
                  .def("SetSoftSizeXY", &CMovieEntity::SetSoftSizeXY)
                  .def("SetUseSfxVolume", &CMovieEntity::SetUseSfxVolume)
                  .def("SetDestroyOnEnd", &CMovieEntity::SetDestroyOnEnd)
                  .def("GetTimePosition", &CMovieEntity::GetTimePosition)
                  .def("GetDuration", &CMovieEntity::GetDuration)
                  .def("SetBlendMode", &CMovieEntity::SetBlendMode),
              def("CreateMovieEntity", &PlinthFramework::CreateMovieEntity)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterMovieEntityBinding)
