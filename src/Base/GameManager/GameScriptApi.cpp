// The game's global script API: its classes, functions and delayed calls, in one
// registration. The function "Timer" takes the global name of the class "Timer"
// registered before it; timer objects keep their class's methods all the same.
#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <cmath>
#include <filesystem>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include <stdexcept>

#include "Base/GameManager/GameManager.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptHelpers.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Effectors/AnimationEffector.h"
#include "framework/Audio/AudioManager.h"
#include "framework/Engine/Engine.h"
#include "framework/Entity/Entity.h"
#include "framework/Entity/EntityManager.h"
#include "framework/Entity/SpriteEntity.h"
#include "platform/helpers/oakParticleSystem.h"
#include "platform/helpers/oakRect.h"
#include "platform/helpers/oakVector.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "platform/resource/oakResourceManager.h"
#include "platform/strings/StringTable.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/Singleton.h"

// The script class's unary minus; the vector type has none of its own.
static oakVector operator-(const oakVector& v) { return oakVector(-v.x, -v.y); }

using Tarrock::CScriptManager;
using Tarrock::ScriptHandle;
using Tarrock::SPlayer;
using Tarrock::SToolInfo;
using Tarrock::Timer;

namespace {

// Players is the manager's own list type. Its script class "vector_players" registers only get and
// size, so scripts can read and count entries but cannot add, remove or reorder them.
typedef CGameManager::Players Players;
typedef std::vector<std::string> Strings;
typedef std::vector<SToolInfo> ToolInfos;

// ---- what the functions reach -------------------------------------------------------

CGameManager& Manager() {
    // Every function below that needs the game manager comes through here. A script call made
    // while there is none fails with this runtime_error instead of dereferencing null, which also
    // means GetGameManager never returns null.
    CGameManager* gm = CGameManager::Current();
    if (!gm) throw std::runtime_error("there is no game manager");
    return *gm;
}

// Core prefers the engine's own OAK and falls back to the OAK_Impl instance when there is no
// engine or the engine has none. Callers still check the result for null.
OAK* Core() {
    PlinthFramework::CEngine* engine = GetEngine();
    if (engine && engine->mOak) return engine->mOak;
    return OAK_Impl::Instance();
}

// Audio and Entities give null when there is no engine. Each caller checks for that and then does
// nothing or returns a neutral value such as 0, false or an empty string.
AudioManager* Audio() {
    PlinthFramework::CEngine* engine = GetEngine();
    return engine ? engine->mAudioManager : nullptr;
}

EntityManager* Entities() {
    PlinthFramework::CEngine* engine = GetEngine();
    return engine ? engine->mEntityManager : nullptr;
}

// ---- vectors ---------------------------------------------------------------------------

template <class V>
std::size_t CheckedIndex(const V& v, int index) {
    // A negative index is rejected before the cast to size_t, so it cannot wrap into a huge
    // valid-looking index. For size 3 and index 3 the message reads "index 3 is outside 0..2".
    // Because the size is cast to long long before subtracting 1, an empty vector reports "0..-1"
    // instead of a wrapped unsigned value.
    if (index < 0 || static_cast<std::size_t>(index) >= v.size())
        throw std::out_of_range("index " + std::to_string(index) + " is outside 0.." +
                                std::to_string(static_cast<long long>(v.size()) - 1));
    return static_cast<std::size_t>(index);
}

// The stored player pointer itself is returned, so a script works on the manager's own player and
// not on a copy.
SPlayer* PlayersGet(const Players& v, int index) { return v[CheckedIndex(v, index)]; }
int PlayersSize(const Players& v) { return static_cast<int>(v.size()); }

SToolInfo ToolInfosGet(const ToolInfos& v, int index) { return v[CheckedIndex(v, index)]; }
int ToolInfosSize(const ToolInfos& v) { return static_cast<int>(v.size()); }

void StringsPushBack(Strings& v, const std::string& text) { v.push_back(text); }
std::string StringsGet(const Strings& v, int index) { return v[CheckedIndex(v, index)]; }
int StringsSize(const Strings& v) { return static_cast<int>(v.size()); }
// Later entries shift down. Erasing index 1 of {a, b, c} leaves {a, c}, after which index 2 throws
// out_of_range.
void StringsErase(Strings& v, int index) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(v, index))); }
void StringsClear(Strings& v) { v.clear(); }

// ---- classes -----------------------------------------------------------------------------

// The players list lives as long as its manager.
ScriptHandle<Players> GetPlayersOf(CGameManager& gm) { return ScriptHandle<Players>(&gm.GetPlayers(), gm.GetLifeToken()); }
// The load result is readable and writable from scripts, but the save result has only this getter
// registered, so scripts can only read it.
std::string GetLoadResult(const CGameManager& gm) { return gm.mLastPlayersLoadResult; }
std::string GetSaveResult(const CGameManager& gm) { return gm.mLastPlayersSaveResult; }
void SetLoadResult(CGameManager& gm, const std::string& text) { gm.mLastPlayersLoadResult = text; }

// The description is part of its system.
ScriptHandle<oakParticleSystemInfo> GetInfo(oakParticleSystem& ps) {
    return ScriptHandle<oakParticleSystemInfo>(&ps.info, ps.GetLifeToken());
}
// The system keeps drawing with its own sprite: the other description's sprite belongs
// to another system and may go before this one.
void SetInfo(oakParticleSystem& ps, const oakParticleSystemInfo& info) {
    // The own sprite pointer is saved before the whole-struct assignment overwrites it, and then
    // put back right after. Every other field comes from the given description.
    oakSprite* own = ps.info.sprite;
    ps.info = info;
    ps.info.sprite = own;
}
void FireSystem(oakParticleSystem& ps) { ps.Fire(); }
// killAll is passed through unchanged to the system's own Stop.
void StopSystem(oakParticleSystem& ps, bool killAll) { ps.Stop(killAll); }
float GetDirection(const oakParticleSystemInfo& info) { return info.fDirection; }
void SetDirection(oakParticleSystemInfo& info, float direction) { info.fDirection = direction; }

// Euclidean length: the vector (3, 4) gives 5.
float VectorLength(const oakVector& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// Rotates in place and gives back the same script object.
luabind::object VectorRotate(const luabind::object& self, float angle) {
    // Casting to a pointer lets Rotate change the very object the script holds rather than a
    // converted copy. If the pointer is null, nothing is rotated and the object is returned as it
    // was. Returning self lets a script chain calls such as v:Rotate(a):Length().
    oakVector* v = luabind::object_cast<oakVector*>(self);
    if (v) v->Rotate(angle);
    return self;
}
float VectorAngle(const oakVector& v, const oakVector* other) { return v.Angle(other); }
oakVector VectorAdd(const oakVector& a, const oakVector& b) { return oakVector(a.x + b.x, a.y + b.y); }
oakVector VectorSub(const oakVector& a, const oakVector& b) { return oakVector(a.x - b.x, a.y - b.y); }
oakVector VectorMul(const oakVector& v, float s) { return oakVector(v.x * s, v.y * s); }
// No check for zero: division follows float rules, so (1, 2) divided by 0 gives infinite
// components.
oakVector VectorDiv(const oakVector& v, float s) { return oakVector(v.x / s, v.y / s); }
// Components are compared exactly with no tolerance, so a vector rotated and then rotated back may
// not compare equal to the original.
bool VectorEq(const oakVector& a, const oakVector& b) { return a.x == b.x && a.y == b.y; }

// The cursor is kept only as a sprite name on the engine; nothing here checks that such a sprite
// exists.
void SetEngineCursor(PlinthFramework::CEngine& engine, const std::string& name) { engine.mCursorSprite = name; }
std::string GetEngineCursor(const PlinthFramework::CEngine& engine) { return engine.mCursorSprite; }

// ---- script helpers ------------------------------------------------------------------------

Strings ExplodeString(const std::string& delimiters, const std::string& text) {
    return Tarrock::ExplodeString(delimiters, text);
}

bool MakePositionKeysBySpline(PlinthFramework::CAnimationEffector* effector, const oakVector& start,
                              const oakVector& control1, const oakVector& end, const oakVector& control2, unsigned n,
                              float duration, float startTime) {
    return Tarrock::MakePositionKeysBySpline(effector, start, control1, end, control2, n, duration, startTime);
}

// The scans are kept until the program ends: their lists never die.
ScriptHandle<ToolInfos> CachedTools(ToolInfos* tools) {
    // One token is made on the first call and never released. It is shared by every list returned
    // through CachedTools, so none of their handles ever sees its owner expire.
    static const Tarrock::LifeTokenPtr forever = std::make_shared<Tarrock::SLifeToken>();
    return ScriptHandle<ToolInfos>(tools, forever);
}
// Both ParseToolsDirectory wrappers are registered under the same script name, and luabind tells
// them apart by the number of arguments, 1 or 3.
ScriptHandle<ToolInfos> ParseToolsDirectory1(const std::string& folder) {
    return CachedTools(Tarrock::ParseToolsDirectory(folder));
}
ScriptHandle<ToolInfos> ParseToolsDirectory3(const std::string& folder, const std::string& invMarker,
                                             const std::string& wndMarker) {
    return CachedTools(Tarrock::ParseToolsDirectory(folder, invMarker, wndMarker));
}

// ---- files and textures --------------------------------------------------------------------

bool PreCacheTexture(const std::string& path) {
    // The extension is lowered by plain ASCII mapping, so "PNG" becomes "png" before the test and
    // any byte outside A-Z is left as it is.
    std::string ext = Tarrock::ExtractFileExtention(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; });
    // Any other extension gives false without touching the resource manager.
    if (ext != "jpg" && ext != "jpeg" && ext != "png" && ext != "dds") return false;
    // Kept: the texture stays cached after this handle goes.
    return Tarrock::CResourceManager::GetInstance()->GetTexture(path, true).GetValue() != 0;
}

void PreCacheDirectory(const std::string& folder) {
    namespace fs = std::filesystem;
    // A missing folder or a plain file path does nothing, rather than letting the directory
    // iterator throw.
    if (!Tarrock::IsDirectory(folder)) return;
    // The walk descends into subfolders and offers every regular file. PreCacheTexture filters by
    // extension, so non-image files are skipped, and its result is ignored here.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) PreCacheTexture(entry.path().string());
}

// The first folder's list serves every later call.
Strings ParseCardsDirectory(const std::string& folder) {
    // The static list is filled once and shared by all later calls, whatever folder they name.
    static Strings cards;
    // Emptiness is the only test. If the first folder had no regular files, the next call scans
    // again, using the folder it is given. A missing folder makes the iterator throw
    // filesystem_error.
    if (cards.empty()) {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) cards.push_back(entry.path().string());
    }
    // A copy is returned, so changes a script makes to its vector_string never reach the cached
    // list.
    return cards;
}

Strings ParseDirectory(const std::string& folder) { return Tarrock::ParseDirectory(folder); }
bool IsDirectory(const std::string& path) { return Tarrock::IsDirectory(path); }
bool IsFileExists(const std::string& path) { return Tarrock::IsFileExists(path); }
std::string ExtractFilePath(const std::string& path) { return Tarrock::ExtractFilePath(path); }
std::string ExtractFileName(const std::string& path) { return Tarrock::ExtractFileName(path); }
std::string ExtractFileExtention(const std::string& path) { return Tarrock::ExtractFileExtention(path); }

// ---- core, texts and entities ---------------------------------------------------------------

float GetRandomFloat(float min, float max) {
    // Without a core, the lower bound of the range is returned.
    OAK* oak = Core();
    return oak ? oak->Random_Float(min, max) : min;
}
bool InputKeyDown(int key) {
    OAK* oak = Core();
    return oak && oak->Input_KeyDown(key);
}
int InputGetKey() {
    OAK* oak = Core();
    return oak ? oak->Input_GetKey() : 0;
}
bool InputGetKeyState(int key) {
    OAK* oak = Core();
    return oak && oak->Input_GetKeyState(key);
}
oakVector GetMousePos() {
    // If there is no core, the vector keeps its default-constructed value.
    oakVector pos;
    // The core writes the mouse coordinates straight into x and y through their addresses.
    if (OAK* oak = Core()) oak->Input_GetMousePos(&pos.x, &pos.y);
    return pos;
}

void SetStringTable(const std::string& path) { Tarrock::CSingleton<StringTable>::Instance()->Load(path); }
std::string GetString(const std::string& key) { return Tarrock::CSingleton<StringTable>::Instance()->Get(key); }

void PrintEntityHierarchy() {
    if (EntityManager* entities = Entities()) entities->DumpHierarchy();
}
// A script's nil arrives as no entity: the focus stack holds entities only.
void ReleaseFocus(PlinthFramework::CEntity* entity) {
    // The error is explicit instead of handing null to the entity manager. When there is an entity
    // but no entity manager, nothing happens.
    if (!entity) throw std::runtime_error("ReleaseFocus: no entity given");
    if (EntityManager* entities = Entities()) entities->RemoveFocus(entity);
}
void SetFocusTo(PlinthFramework::CEntity* entity) {
    if (!entity) throw std::runtime_error("SetFocusTo: no entity given");
    if (EntityManager* entities = Entities()) entities->PushFocus(entity);
}

CGameManager* GetGameManager() { return &Manager(); }
// The engine pointer may be null, and it then reaches the script as nil.
PlinthFramework::CEngine* GetTheEngine() { return GetEngine(); }

// Script texts go into the HTML log as text, never as markup.
void LogFloat(float value) { CGameLog::Instance()->Info("Lua: " + boost::lexical_cast<std::string>(value)); }
void LogInt(int value) { CGameLog::Instance()->Info("Lua: " + std::to_string(value)); }
// Only free text needs escaping; the two number loggers above cannot produce markup. A text such
// as "<b>" therefore shows as written in the log rather than turning on bold.
void Log(const std::string& text) { CGameLog::Instance()->Info("Lua: " + HtmlEscape(text)); }

// ---- animations ---------------------------------------------------------------------------

oakAnimation* GetAnimation(const std::string& name) {
    PlinthFramework::CEngine* engine = GetEngine();
    // Gives null when the engine or its resource manager is missing.
    if (!engine || !engine->mResourceManager) return nullptr;
    return engine->mResourceManager->GetAnimation(name.c_str());
}

// One that a game object holds is a script error: the object frees it.
void DeleteAnimation(Tarrock::CAnimation* animation) { Tarrock::DeleteScriptAnimation(animation); }

// A ".png" that cannot be had is looked for as ".dds".
Tarrock::CAnimation* CreateAnimation(const std::string& texture, float x, float y, float w, float h, int frames,
                                     float fps) {
    Tarrock::CResourceManager* cache = Tarrock::CResourceManager::GetInstance();
    // The name is first tried exactly as given.
    Tarrock::CResourceManager::TextureHandle handle = cache->GetTexture(texture);
    const std::string png = ".png";
    // The ".dds" retry happens only when that lookup failed and the name ends in ".png" exactly.
    // The match is case-sensitive, so ".PNG" is not retried.
    if (handle.GetValue() == 0 && texture.size() >= png.size() &&
        texture.compare(texture.size() - png.size(), png.size(), png) == 0) {
        std::string dds = texture;
        // rfind lands on the suffix itself, since the test above proved the name ends with it. For
        // example, "cards/ace.png" becomes "cards/ace.dds".
        dds.replace(dds.rfind(png), png.size(), ".dds");
        handle = cache->GetTexture(dds);
    }
    // The animation is built even when both lookups failed, in which case it gets a handle whose
    // value is 0. It is made with new and nothing here takes ownership of it; DeleteAnimation is
    // the script-side way to free it.
    return new Tarrock::CAnimation(handle, frames, fps, x, y, w, h);
}

// Both build flags are fixed here: customer mode is always reported on and debug mode always off.
bool IsBuildForCustomerMode() { return true; }
bool IsDebugMode() { return false; }

// ---- audio ------------------------------------------------------------------------------

float GetAMMusicVolume() {
    AudioManager* audio = Audio();
    return audio ? audio->GetMusicVolume() : 0.0f;
}
void SetAMMusicVolume(float volume) {
    if (AudioManager* audio = Audio()) audio->SetMusicVolume(volume);
}
std::string GetCurrentAmbientSoundTrackName() {
    AudioManager* audio = Audio();
    return audio ? audio->GetCurrentAmbientSoundName() : std::string();
}
std::string GetCurrentMusicTrackName() {
    AudioManager* audio = Audio();
    return audio ? audio->GetCurrentMusicName() : std::string();
}

// The current music track with a stream and a rate to count its frames by; null for none.
PlinthFramework::CMusicTrack* CurrentMusic() {
    AudioManager* audio = Audio();
    if (!audio) return nullptr;
    PlinthFramework::CMusicTrack* track = audio->GetMusicTrack(audio->GetCurrentMusicName());
    // A track counts only if it has a stream and a positive sample rate. This guarantees that the
    // divisions in the duration and position getters below never divide by zero.
    if (!track || !track->GetStream() || track->GetSampleRate() <= 0) return nullptr;
    return track;
}

// Seconds by the stream's own rate.
double GetCurrentMusicTrackDuration() {
    PlinthFramework::CMusicTrack* track = CurrentMusic();
    // Frames are divided by the rate: 441000 frames at 44100 gives 10.0 seconds.
    return track ? static_cast<double>(track->GetStream()->GetLength()) / track->GetSampleRate() : 0.0;
}
double GetCurrentMusicTrackPosition() {
    PlinthFramework::CMusicTrack* track = CurrentMusic();
    return track ? static_cast<double>(track->GetStream()->GetPosition()) / track->GetSampleRate() : 0.0;
}
// A position outside the stream is taken to its nearer end.
void SetCurrentMusicTrackPosition(double seconds) {
    PlinthFramework::CMusicTrack* track = CurrentMusic();
    // NaN is dropped first, because it would pass through clamp untouched.
    if (!track || std::isnan(seconds)) return;
    const std::int64_t length = track->GetStream()->GetLength();
    // Example at rate 44100 with a length of 441000 frames: 2.5 s gives 110250, 12 s gives 529200
    // which is cut to 441000, and -1 s gives 0.
    const double frames = std::clamp(seconds * track->GetSampleRate(), 0.0, static_cast<double>(length));
    // Converting to an integer drops any fraction of a frame.
    track->GetStream()->SetPosition(static_cast<std::int64_t>(frames));
}

bool LoadAmbientSound(const std::string& name, const std::string& file) {
    AudioManager* audio = Audio();
    if (!audio) return false;
    // A name that is already loaded counts as success without loading anything. A second call with
    // the same name but a different file therefore keeps the first file. New loads use volume 1.0.
    // LoadMusic, LoadVoice and LoadSound follow the same rule.
    return audio->HasAmbientSound(name) || audio->LoadAmbient(name, file, 1.0f);
}
bool LoadMusic(const std::string& name, const std::string& file) {
    AudioManager* audio = Audio();
    if (!audio) return false;
    return audio->HasMusic(name) || audio->LoadMusic(name, file, 1.0f);
}
bool LoadVoice(const std::string& name, const std::string& file) {
    AudioManager* audio = Audio();
    if (!audio) return false;
    return audio->HasVoice(name) || audio->LoadVoice(name, file, 1.0f);
}
bool LoadSound(const std::string& name, const std::string& file) {
    AudioManager* audio = Audio();
    if (!audio) return false;
    return audio->HasSound(name) || audio->LoadSound(name, file, 1.0f);
}
bool IsMusicLoaded(const std::string& name) {
    AudioManager* audio = Audio();
    return audio && audio->HasMusic(name);
}
bool IsAmbientSoundLoaded(const std::string& name) {
    AudioManager* audio = Audio();
    return audio && audio->HasAmbientSound(name);
}
void RemoveVoice(const std::string& name) {
    if (AudioManager* audio = Audio()) audio->RemoveVoice(name);
}
void RemoveSound(const std::string& name) {
    if (AudioManager* audio = Audio()) audio->RemoveSound(name);
}
void StopAmbientSound(const std::string& name, bool fade) {
    AudioManager* audio = Audio();
    if (!audio) return;
    // With fade, the call goes to StopAmbientSound with true; without it, to the immediate
    // variant. StopMusic splits the same way.
    if (fade) audio->StopAmbientSound(name, true);
    else audio->StopAmbientSoundNow(name);
}
void PlayAmbientSound(const std::string& name, bool fade) {
    if (AudioManager* audio = Audio()) audio->PlayAmbientSound(name, fade);
}
void StopMusic(const std::string& name, bool fade) {
    AudioManager* audio = Audio();
    if (!audio) return;
    if (fade) audio->StopMusic(name, true);
    else audio->StopMusicNow(name);
}
// At the end: the object's method, called with the object as self.
void PlayMusicWithMethod(const std::string& name, bool fade, const std::string& method, const luabind::object& object) {
    AudioManager* audio = Audio();
    if (!audio) return;
    // The object is passed through KeepOnMainState, and both it and the method name are captured
    // by value, so the callback holds its own copies after this call returns. The method is looked
    // up by name only when the music ends.
    audio->PlayMusicWithCallback(name, fade, [object = Tarrock::KeepOnMainState(object), method]() {
        CScriptManager::Instance()->CallMethod(object, method);
    });
}
// At the end: the global function of that name, without arguments.
void PlayMusicWithFunction(const std::string& name, bool fade, const std::string& function) {
    // This wrapper, the one above and PlayMusic below are all registered as PlayMusic, and luabind
    // tells them apart by argument count: 4, 3 or 2.
    AudioManager* audio = Audio();
    if (!audio) return;
    // Only the name is captured, so the global is looked up when the callback fires. Redefining it
    // before the music ends changes what runs.
    audio->PlayMusicWithCallback(name, fade, [function]() { CScriptManager::Instance()->CallFunction(function); });
}
void PlayMusic(const std::string& name, bool fade) {
    if (AudioManager* audio = Audio()) audio->PlayMusic(name, fade);
}
void PlaySound(const std::string& name) {
    if (AudioManager* audio = Audio()) audio->PlaySound(name, false);
}

// ---- timers -------------------------------------------------------------------------------

// The timer a delayed call goes to: the given one, or the current screen's.
Timer& DelayTimer(Timer* timer, const char* function) {
    // The function argument only names the caller in the error text. DelayScriptFunctionCall
    // passes "Timer", its script name.
    if (timer) return *timer;
    // With a nil timer, the current screen's timer is used. Manager() throws first if there is no
    // game manager at all.
    if (Tarrock::CScreenEx* screen = Manager().GetCurrentScreen()) return screen->GetTimer();
    throw std::runtime_error(std::string(function) + ": no timer given and no current screen");
}

void AddDelayedCall(Timer& timer, void (CScriptManager::*member)(const std::string&), const std::string& text,
                    float delay) {
    // The script manager member is bound with text as its only argument. Every delayed call here
    // uses the same fixed trailing arguments to Add, so the three wrappers below differ only in
    // which member runs and which timer receives it.
    timer.Add(Tarrock::BindScriptCall(member, CScriptManager::Instance(), text), delay, std::string(), false, 0.0f, -1.0f,
              false);
}

void DelayScriptFunctionCall(const std::string& function, float delay, Timer* timer) {
    // A call such as Timer("OnDone", 2.0) with no timer queues OnDone on the current screen's
    // timer.
    AddDelayedCall(DelayTimer(timer, "Timer"), &CScriptManager::CallFunction, function, delay);
}
void DelayScriptDoString(const std::string& code, float delay, Timer* timer) {
    AddDelayedCall(DelayTimer(timer, "TimerDoString"), &CScriptManager::RunString, code, delay);
}
void DelayGlobalScriptDoString(const std::string& code, float delay) {
    // Unlike TimerDoString, this takes no timer argument and always uses the game timer.
    AddDelayedCall(Manager().GetGameTimer(), &CScriptManager::RunString, code, delay);
}

// The four GTimer functions act only on the game timer, never on a screen's timer.
void GTimerPause() { Manager().GetGameTimer().SetPaused(true); }
void GTimerContinue() { Manager().GetGameTimer().SetPaused(false); }
bool GTimerPaused() { return Manager().GetGameTimer().IsPaused(); }
void GTimerClear() { Manager().GetGameTimer().Clear(); }

}  // namespace

bool RegisterGameScriptApi() {
    using namespace luabind;
    // Every class and function below goes into this one state, the script manager's.
    lua_State* L = CScriptManager::Instance()->GetState();
    // Classes are registered first and free functions after. Names given twice,
    // ParseToolsDirectory and PlayMusic, become overloads that luabind picks by argument count.
    module(L)[
        class_<SToolInfo>("ToolInfo")
            .def_readwrite("toolWindowPath", &SToolInfo::toolWindowPath)
            .def_readwrite("toolInvPath", &SToolInfo::toolInvPath)
            .def_readwrite("toolName", &SToolInfo::toolName),
        class_<oakParticleSystem, ScriptHandle<oakParticleSystem> >("oakParticleSystem")
            .def("__tostring", &Tarrock::ScriptObjectText)
            .def("__eq", &Tarrock::ScriptObjectEquals)
            .def("Fire", &FireSystem)
            .def("Stop", &StopSystem)
            .property("info", &GetInfo, &SetInfo),
        class_<oakParticleSystemInfo, ScriptHandle<oakParticleSystemInfo> >("oakParticleSystemInfo")
            .property("fDirection", &GetDirection, &SetDirection),
        class_<CGameManager, Tarrock::CScreenController, ScriptHandle<CGameManager> >("CGameManager")
            .def("GetPlayer", &CGameManager::GetPlayer)
            .def("GetCurrPlayer", &CGameManager::GetCurrPlayer)
            .def("SetCurrPlayer", &CGameManager::SetCurrPlayer)
            .def("AddPlayer", &CGameManager::AddPlayer)
            .def("DeletePlayer", &CGameManager::DeletePlayer)
            .def("GetProfilesCount", &CGameManager::GetProfilesCount)
            .def("GetPlayers", &GetPlayersOf)
            .def("SavePlayers", &CGameManager::SavePlayers)
            .def("GetMusicVolume", &CGameManager::GetMusicVolume)
            .def("SetMusicVolume", &CGameManager::SetMusicVolume)
            .def("GetVoiceVolume", &CGameManager::GetVoiceVolume)
            .def("SetVoiceVolume", &CGameManager::SetVoiceVolume)
            .def("GetSoundVolume", &CGameManager::GetSoundVolume)
            .def("SetSoundVolume", &CGameManager::SetSoundVolume)
            .def("SetFullScreen", &CGameManager::SetFullScreen)
            .def("SetWidescreen", &CGameManager::SetWidescreen)
            .def("GetWidescreen", &CGameManager::GetWidescreen)
            .def("IsWidescreenModeSupported", &CGameManager::IsWidescreenModeSupported)
            .def("GetFullScreen", &CGameManager::GetFullScreen)
            .def("GetShowCustomCursor", &CGameManager::GetShowCustomCursor)
            .def("SetShowCustomCursor", &CGameManager::SetShowCustomCursor)
            .def("IsSurveyMode", &CGameManager::IsSurveyMode)
            .def("IsInternalBuild", &CGameManager::IsInternalBuild)
            .property("last_players_load_result_", &GetLoadResult, &SetLoadResult)
            .property("last_players_save_result_", &GetSaveResult),
        class_<PlinthFramework::CSpriteEntity, PlinthFramework::CEntity, ScriptHandle<PlinthFramework::CSpriteEntity> >(
            "SpriteEntity"),
        class_<oakRect>("Rect")
            .def(constructor<>())
            .def(constructor<float, float, float, float>())
            .def_readwrite("x1", &oakRect::x1)
            .def_readwrite("y1", &oakRect::y1)
            .def_readwrite("x2", &oakRect::x2)
            .def_readwrite("y2", &oakRect::y2),
        class_<oakVector>("Vector")
            .def(constructor<>())
            .def(constructor<float, float>())
            .def("Length", &VectorLength)
            .def("Rotate", &VectorRotate)
            .def("Angle", &VectorAngle)
            .def_readwrite("x", &oakVector::x)
            .def_readwrite("y", &oakVector::y)
            .def(-self)
            .def("__add", &VectorAdd)
            .def("__sub", &VectorSub)
            .def("__mul", &VectorMul)
            .def("__div", &VectorDiv)
            .def("__eq", &VectorEq),
        class_<PlinthFramework::CEngine, ScriptHandle<PlinthFramework::CEngine> >("Engine")
            .def("__tostring", &Tarrock::ScriptObjectText)
            .def("SetCursor", &SetEngineCursor)
            .def("GetCursor", &GetEngineCursor),
        class_<Players, ScriptHandle<Players> >("vector_players")
            .def("get", &PlayersGet)
            .def("size", &PlayersSize),
        class_<ToolInfos, ScriptHandle<ToolInfos> >("vector_tool_info")
            .def("get", &ToolInfosGet)
            .def("size", &ToolInfosSize),
        class_<Strings>("vector_string")
            .def(constructor<>())
            .def("push_back", &StringsPushBack)
            .def("get", &StringsGet)
            .def("size", &StringsSize)
            .def("erase", &StringsErase)
            .def("clear", &StringsClear),

        def("PreCacheDirectory", &PreCacheDirectory),
        def("PreCacheTexture", &PreCacheTexture),
        def("ParseCardsDirectory", &ParseCardsDirectory),
        def("IsDirectory", &IsDirectory),
        def("ParseDirectory", &ParseDirectory),
        def("IsFileExists", &IsFileExists),
        def("ExtractFilePath", &ExtractFilePath),
        def("ExtractFileName", &ExtractFileName),
        def("ExtractFileExtention", &ExtractFileExtention),
        def("ParseToolsDirectory", &ParseToolsDirectory1),
        def("ParseToolsDirectory", &ParseToolsDirectory3),
        def("GetRandomFloat", &GetRandomFloat),
        def("Input_KeyDown", &InputKeyDown),
        def("Input_GetKey", &InputGetKey),
        def("Input_GetKeyState", &InputGetKeyState),
        def("MakePositionKeysBySpline", &MakePositionKeysBySpline),
        def("SetStringTable", &SetStringTable),
        def("GetString", &GetString),
        def("ExplodeString", &ExplodeString),
        def("PrintEntityHierarchy", &PrintEntityHierarchy),
        def("GetAMMusicVolume", &GetAMMusicVolume),
        def("SetAMMusicVolume", &SetAMMusicVolume),
        def("GetCurrentAmbientSoundTrackName", &GetCurrentAmbientSoundTrackName),
        def("SetCurrentMusicTrackPosition", &SetCurrentMusicTrackPosition),
        def("GetCurrentMusicTrackPosition", &GetCurrentMusicTrackPosition),
        def("GetCurrentMusicTrackDuration", &GetCurrentMusicTrackDuration),
        def("GetCurrentMusicTrackName", &GetCurrentMusicTrackName),
        def("LoadAmbientSound", &LoadAmbientSound),
        def("IsMusicLoaded", &IsMusicLoaded),
        def("IsAmbientSoundLoaded", &IsAmbientSoundLoaded),
        def("LoadMusic", &LoadMusic),
        def("RemoveVoice", &RemoveVoice),
        def("LoadVoice", &LoadVoice),
        def("RemoveSound", &RemoveSound),
        def("LoadSound", &LoadSound),
        def("StopAmbientSound", &StopAmbientSound),
        def("PlayAmbientSound", &PlayAmbientSound),
        def("StopMusic", &StopMusic),
        def("PlayMusic", &PlayMusicWithMethod),
        def("PlayMusic", &PlayMusicWithFunction),
        def("PlayMusic", &PlayMusic),
        def("PlaySound", &PlaySound),
        def("ReleaseFocus", &ReleaseFocus),
        def("SetFocusTo", &SetFocusTo),
        def("GetGameManager", &GetGameManager),
        def("GetEngine", &GetTheEngine),
        def("LogFloat", &LogFloat),
        def("LogInt", &LogInt),
        def("Log", &Log),
        def("GetMousePos", &GetMousePos),
        def("GetAnimation", &GetAnimation),
        def("DeleteAnimation", &DeleteAnimation),
        def("CreateAnimation", &CreateAnimation),
        def("IsBuildForCustomerMode", &IsBuildForCustomerMode),
        def("IsDebugMode", &IsDebugMode),
        def("GTimerClear", &GTimerClear),
        def("GTimerPaused", &GTimerPaused),
        def("GTimerContinue", &GTimerContinue),
        def("GTimerPause", &GTimerPause),
        def("GTimerDoString", &DelayGlobalScriptDoString),
        def("TimerDoString", &DelayScriptDoString),
        def("Timer", &DelayScriptFunctionCall)
    ];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterGameScriptApi)
