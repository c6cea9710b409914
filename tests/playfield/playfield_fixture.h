// A small windowed application with the game's factory, 4x4 RGBA pictures made in memory,
// a stand-in level screen whose Lua object writes down every call it gets, and frames
// driven through the core's window procedure: the mouse and buttons of each frame are
// messages, the frame is the engine's frame function, never the real clock.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/PlayField/LevelScreenInterface.h"
#include "Screens/Level/PlayField/PlayField.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Application/Application.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "platform/oak/oak_impl.h"
#include "support/core_fixture.h"
#include "support/temp_dir.h"

namespace playfield_test {

using backend::os::MsgType;
using testing_support::MouseMsg;

constexpr int kLeft = 1;
constexpr int kRight = 2;

// The level screen as the play field sees it: a game screen with a level object, a panel
// and an inventory that the test sets.
class StandInLevel : public Tarrock::CGameScreen, public ILevelScreen {
public:
    StandInLevel() : CGameScreen("level") {}
    luabind::object GetLevelObject() const override { return level; }
    CScriptedGameScreen* GetPanel() const override { return panel; }
    CScriptedGameScreen* GetInventory() const override { return inventory; }

    luabind::object level;
    CScriptedGameScreen* panel = nullptr;
    CScriptedGameScreen* inventory = nullptr;
};

// Records each call as one word list: "enter vase", "apply key vase", "apply '' (1)".
constexpr const char* kRecordingLevel = R"lua(
calls = {}
local function name(o) if o == nil then return 'nil' end return o:GetName() end
local function note(text) calls[#calls + 1] = text end
RecordingLevel = {}
RecordingLevel.__index = RecordingLevel
function RecordingLevel:OnDefaultMouseMove(px, py, x, y) end
function RecordingLevel:OnUpdateCursorOverObject(o) end
function RecordingLevel:OnDefaultUpdate(dt) end
function RecordingLevel:OnDefaultObjectMouseEnter(o) note('enter ' .. name(o)) end
function RecordingLevel:OnDefaultObjectMouseLeave(o) note('leave ' .. name(o)) end
function RecordingLevel:OnDefaultToolApply(...)
  local n = select('#', ...)
  local tool, o = ...
  if n == 1 then note("apply '" .. tool .. "' (1)") else note('apply ' .. tool .. ' ' .. name(o)) end
end
function RecordingLevel:OnObjectMouseDown(o, button) note('down ' .. name(o) .. ' ' .. button) end
function RecordingLevel:OnDefaultObjectMouseUp(o) note('up ' .. name(o)) end
function RecordingLevel:OnDefaultToolFound(o) note('found ' .. name(o)) end
level = setmetatable({}, RecordingLevel)
function TakeCalls() local text = table.concat(calls, '; ') calls = {} return text end
)lua";

class PlayFieldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        app.reset(new Tarrock::CApplication());
        oak = static_cast<OAK_Impl*>(app->mOak);
        oak->System_SetStateString(OAK_LOGFILE, dir.file("app.log").c_str());
        oak->System_SetStateBool(OAK_WINDOWED, true);
        oak->System_SetStateBool(OAK_USESOUND, false);
        oak->System_SetStateInt(OAK_SCREENWIDTH, 320);
        oak->System_SetStateInt(OAK_SCREENHEIGHT, 240);
        ASSERT_TRUE(oak->System_Initiate()) << oak->System_GetErrorMessage();
        oak->bActive = true;
        app->mEntityManager = new EntityManager();
        app->SetFactory(new Tarrock::CFactory());
        Run(kRecordingLevel);
    }
    void TearDown() override {
        Run("level = nil play_field = nil calls = {} seen = nil");
        lua_gc(Scripts()->GetState(), LUA_GCCOLLECT, 0);
        app.reset();
    }

    static Tarrock::CScriptManager* Scripts() { return Tarrock::CScriptManager::Instance(); }
    static void Run(const std::string& chunk) { Scripts()->RunString(chunk); }
    static std::string Global(const char* name) {
        lua_State* L = Scripts()->GetState();
        lua_getglobal(L, name);
        std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<" + std::string(luaL_typename(L, -1)) + ">";
        lua_pop(L, 1);
        return v;
    }
    // The calls the level object got since the last look.
    static std::string Calls() {
        Run("seen = TakeCalls()");
        return Global("seen");
    }
    std::string Log() { return testing_support::ReadFile(dir.file("Log.html")); }

    // A level with its play field; the level object is the recording one unless told not to.
    void MakeLevel(bool withLevelObject = true) {
        level = new StandInLevel();
        if (withLevelObject) level->level = luabind::globals(Scripts()->GetState())["level"];
        field = new CPlayField(level);
        field->SetName("level.lua");
        field->AttachTo(level);
        Frame();  // the entity manager takes them in
    }

    // A 4x4 picture, row after row of ARGB words, drawn around its centre.
    Tarrock::CAnimation* Picture(const std::vector<std::uint32_t>& texels) {
        Tarrock::CAnimation* animation = Tarrock::CreateEmptyAnimation(4, 4);
        std::uint32_t* bits = oak->Texture_Lock(animation->GetTexture(), false, 0, 0, 4, 4);
        EXPECT_NE(bits, nullptr);
        if (bits) {
            const int pitch = oak->Texture_GetWidth(animation->GetTexture());
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) bits[y * pitch + x] = texels[y * 4 + x];
            oak->Texture_Unlock(animation->GetTexture());
        }
        return animation;
    }
    Tarrock::CAnimation* Opaque() { return Picture(std::vector<std::uint32_t>(16, 0xFF80A0C0u)); }
    // The left two columns have no alpha, the right two are opaque.
    Tarrock::CAnimation* RightHalf() {
        std::vector<std::uint32_t> texels(16);
        for (int i = 0; i < 16; ++i) texels[i] = (i % 4) < 2 ? 0x00FFFFFFu : 0xFF336699u;
        return Picture(texels);
    }

    CGameObject* Make(const std::string& name, Tarrock::CAnimation* animation, float x, float y, float z) {
        return field->CreateObject(name, animation, x, y, z, 0, 1, 1);
    }

    // One frame: the messages go through the window procedure, then the engine's frame
    // (the mouse is cached, the entity manager updates), then the frame's input is cleared.
    void Frame(const std::vector<backend::os::Message>& messages = {}) {
        for (const backend::os::Message& m : messages) oak->_WndProc(m);
        app->FrameFunc();
        oak->_InputClearFrame();
    }
    void MoveTo(int x, int y) { Frame({MouseMsg(MsgType::MouseMove, x, y)}); }
    void Click(int button, int x, int y) {
        Frame({MouseMsg(MsgType::ButtonDown, x, y, button)});
        Frame({MouseMsg(MsgType::ButtonUp, x, y, button)});
    }

    testing_support::TempDir dir;
    std::unique_ptr<Tarrock::CApplication> app;
    OAK_Impl* oak = nullptr;
    StandInLevel* level = nullptr;
    CPlayField* field = nullptr;
};

}  // namespace playfield_test
