// Values the engine keeps from scripts, handed over from inside a coroutine that then ends
// and is collected, as cut-scenes do: each is called later and let go of later on the main
// state, never on the coroutine's freed one. The tests run with freed memory overwritten at
// once (tests/CMakeLists.txt), so that a value still tied to the coroutine's state fails
// every time rather than by chance.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
}

#include <memory>
#include <ostream>
#include <string>

#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Application/Application.h"
#include "Tarrock/Composition/Composition.h"
#include "Tarrock/GUI/ButtonEntity.h"
#include "Tarrock/Screens/ScreenEx.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "backend/audio/audio.h"
#include "framework/Entity/EntityManager.h"
#include "platform/log/GameLog.h"
#include "support/fake_audio.h"
#include "support/script_values.h"
#include "support/temp_dir.h"

using Tarrock::CScriptManager;

namespace {

constexpr const char* kShelfScript = R"lua(
CShelf = {}
CShelf.__index = CShelf
function CShelf:OnDefaultUpdate(dt) if dt > 0 then fired = self.tag end end
function CShelf:OnDefaultGainFocus() end
function CShelf:OnDefaultLostFocus() end
function CShelf:OnDefaultBeforeDestroy() end
function CShelfClass(screen) return setmetatable({screen = screen, tag = 'screen'}, CShelf) end
)lua";

class KeptValuesTest;

struct KeptValue {
    const char* kind;
    // Run inside the coroutine, with the globals "screen", "button", "seq" and "shelfScript".
    const char* handOver;
    // Makes the engine call what it kept; the global "fired" then reads `fired`.
    void (*fire)(KeptValuesTest&);
    const char* fired;
};

void PrintTo(const KeptValue& value, std::ostream* out) { *out << value.kind; }

class KeptValuesTest : public ::testing::TestWithParam<KeptValue> {
public:
    void SetUp() override {
        CGameLog::Instance()->SetFile(dir.file("Log.html"));
        app.reset(new Tarrock::CApplication());
        app->mEntityManager = new EntityManager();
        audio = new testing_support::RecordingAudio(22050, 44100);
        audio->SetDevice(backend::audio::OpenDevice(nullptr, "global=false"));
        app->mAudioManager = audio;
        ASSERT_TRUE(audio->LoadMusic("theme", "theme.ogg", 1.0f));
        testing_support::WriteFile(dir.file("Shelf.lua"), kShelfScript);

        screen = new Tarrock::CScreenEx("room");
        button = new Tarrock::CButtonEntity(static_cast<oakSprite*>(nullptr), nullptr, nullptr, "door", screen);
        screen->AttachElement(button);
        sequence = Tarrock::CreateCompositionSequence();
        sequence->SetDuration(0.5f);
        sequence->SetDestroysOnEnd(false);
        screen->AttachElement(sequence);
        CScriptManager* scripts = CScriptManager::Instance();
        scripts->SetGlobal("screen", screen);
        scripts->SetGlobal("button", button);
        scripts->SetGlobal("seq", sequence);
        scripts->SetGlobal("shelfScript", dir.file("Shelf.lua"));
        Run("fired = nil function ScreenButtonMouseEnter() end function ScreenButtonMouseLeave() end");
        Frame();
    }
    void TearDown() override {
        Run("gone = nil handed = nil screen = nil button = nil seq = nil shelf = nil music = nil fired = nil "
            "ScreenButtonMouseEnter = nil ScreenButtonMouseLeave = nil Later = nil CShelf = nil CShelfClass = nil");
        lua_gc(CScriptManager::Instance()->GetState(), LUA_GCCOLLECT, 0);
        app.reset();
    }

    void Frame(float dt = 0.0f) {
        app->mEntityManager->Update(dt);
        audio->Update(dt);
    }
    // The first admits what was registered since the last frame.
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    static void Run(const std::string& chunk) { CScriptManager::Instance()->RunString(chunk); }
    static std::string Global(const char* name) {
        return testing_support::RunForResult(std::string("result = ") + name);
    }

    // Runs the chunk inside a coroutine that ends with it, then collects the coroutine: its
    // state is freed, and nothing else is allocated before the caller goes on.
    void HandOverFromCoroutine(const std::string& chunk) {
        Run("gone = setmetatable({}, {__mode = 'k'})\n"
            "local co = coroutine.create(function()\n" + chunk +
            "\nend)\n"
            "local ok, err = coroutine.resume(co)\n"
            "handed = ok and 'ok' or tostring(err)\n"
            "gone[co] = true co = nil\n"
            "for i = 1, 3 do collectgarbage('collect') end");
    }

    // The music stream runs out.
    void EndMusic() {
        Frame(0.01f);
        audio->Stream("theme.ogg")->End();
        Frame(0.01f);
    }

    testing_support::TempDir dir;
    std::unique_ptr<Tarrock::CApplication> app;
    testing_support::RecordingAudio* audio = nullptr;
    Tarrock::CScreenEx* screen = nullptr;
    Tarrock::CButtonEntity* button = nullptr;
    Tarrock::CCompositionSequence* sequence = nullptr;
};

const KeptValue kKeptValues[] = {
    {"SequenceEndAction",
     "local done = {tag = 'sequence'} function done:Done() fired = self.tag end seq:SetEndAction('Done', done)",
     [](KeptValuesTest& t) {
         t.sequence->Play();
         t.Frame(1.0f);
     },
     "sequence"},
    {"ButtonActionFunction", "button:SetAction('Open', function(name) fired = 'action ' .. name end)",
     [](KeptValuesTest& t) { t.button->FireAction(); }, "action Open"},
    {"ButtonHoverHandlers",
     "button:SetEventHandlerOnEnter('Enter', function(name) fired = name end)\n"
     "button:SetEventHandlerOnLeave('Leave', function(name) fired = fired .. ' ' .. name end)",
     [](KeptValuesTest& t) {
         t.button->OnHoverChanged(true);
         t.button->OnHoverChanged(false);
     },
     "Enter Leave"},
    {"ScreenListenerFunction", "function ScreenButtonMouseEnter(name) fired = 'listener ' .. name end",
     [](KeptValuesTest& t) { t.button->OnHoverChanged(true); }, "listener door"},
    {"MusicEndFunction", "music = CreateMusicEntity('theme') music:PlayMusic(false, function() fired = 'music' end)",
     [](KeptValuesTest& t) { t.EndMusic(); }, "music"},
    {"MusicEndMethod",
     "local l = {tag = 'music method'} function l:Done() fired = self.tag end\n"
     "music = CreateMusicEntity('theme') music:PlayMusic(false, 'Done', l)",
     [](KeptValuesTest& t) { t.EndMusic(); }, "music method"},
    {"GlobalMusicEndMethod",
     "local l = {tag = 'global music'} function l:Done() fired = self.tag end PlayMusic('theme', false, 'Done', l)",
     [](KeptValuesTest& t) { t.EndMusic(); }, "global music"},
    {"DelayedCall", "function Later() fired = 'timer' end Timer('Later', 0.5, screen:GetTimer())",
     [](KeptValuesTest& t) { t.Frames(2, 0.6f); }, "timer"},
    {"ScriptedScreenObject", "shelf = CreateScriptedScreen(shelfScript, 'CShelfClass')",
     [](KeptValuesTest& t) { t.Frames(2, 0.1f); }, "screen"},
};

TEST_P(KeptValuesTest, IsCalledAndReleasedAfterTheCoroutineIsCollected) {
    const KeptValue& value = GetParam();
    HandOverFromCoroutine(value.handOver);
    value.fire(*this);
    EXPECT_EQ(Global("handed"), "ok");
    EXPECT_EQ(Global("next(gone) == nil and 'collected' or 'alive'"), "collected");
    EXPECT_EQ(Global("fired"), value.fired);

    // What holds the values goes: the screen with its button and sequence, the scripted
    // screen, the music entity.
    if (auto* shelf = testing_support::ScriptGlobal<CScriptedGameScreen>("shelf")) shelf->Destroy();
    Run("if music then music:Destroy() end shelf = nil music = nil");
    screen->Destroy();
    for (int i = 0; i < 3; ++i) Frame(0.1f);
    Run("collectgarbage('collect')");
    EXPECT_EQ(testing_support::ReadFile(dir.file("Log.html")).find("Lua error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(FromACoroutine, KeptValuesTest, ::testing::ValuesIn(kKeptValues),
                         [](const ::testing::TestParamInfo<KeptValue>& info) { return std::string(info.param.kind); });

// luabind classes made by a script wherever it runs: on the main thread, inside a coroutine,
// inside a coroutine that another one resumed. A class, one derived from it with the second
// call, `super` and methods defined afterwards work the same everywhere, after the
// coroutines are gone as before, and closing the state, as the program does at exit,
// releases what the classes hold on the main state rather than through a freed coroutine.
struct ClassPlace {
    const char* where;
    const char* open;   // around the chunk that makes the classes
    const char* close;
};

void PrintTo(const ClassPlace& place, std::ostream* out) { *out << place.where; }

class ClassesTest : public ::testing::TestWithParam<ClassPlace> {
protected:
    void SetUp() override { CGameLog::Instance()->SetFile(dir.file("Log.html")); }
    void TearDown() override { CScriptManager::Shutdown(); }
    static void Run(const std::string& chunk) { CScriptManager::Instance()->RunString(chunk); }
    static std::string Global(const char* name) { return testing_support::RunForResult(std::string("result = ") + name); }

    testing_support::TempDir dir;
};

constexpr const char* kMakeClasses = R"lua(
class 'KeptLamp'
function KeptLamp:__init(n) self.n = n end
function KeptLamp:Glow() return 'glow ' .. self.n end
class 'KeptDesk' (KeptLamp)
function KeptDesk:__init(n) KeptLamp.__init(self, n * 2) end
function KeptDesk:Shine() return 'shine ' .. self:Glow() end
made = KeptDesk(2):Shine()
superSaid = select(2, pcall(super, 1))
badClass = select(2, pcall(class, 5))
)lua";

const ClassPlace kClassPlaces[] = {
    {"MainThread", "", ""},
    {"Coroutine", "local co = coroutine.create(function()\n", "\nend)\nassert(coroutine.resume(co)) gone[co] = true co = nil"},
    {"NestedCoroutine",
     "local co = coroutine.create(function()\nlocal inner = coroutine.create(function()\n",
     "\nend)\nassert(coroutine.resume(inner)) gone[inner] = true inner = nil\nend)\n"
     "assert(coroutine.resume(co)) gone[co] = true co = nil"},
};

TEST_P(ClassesTest, WorkWhereverTheyAreMadeAndCloseWithTheState) {
    const ClassPlace& place = GetParam();
    Run("outsideSuper = select(2, pcall(super, 1)) outsideBadClass = select(2, pcall(class, 5))");
    Run(std::string("gone = setmetatable({}, {__mode = 'k'})\n") + place.open + kMakeClasses + place.close +
        "\nfor i = 1, 3 do collectgarbage('collect') end");
    EXPECT_EQ(Global("next(gone) == nil and 'collected' or 'alive'"), "collected");
    EXPECT_EQ(Global("made"), "shine glow 4");
    EXPECT_EQ(Global("superSaid == outsideSuper and 'same' or superSaid"), "same");
    EXPECT_EQ(Global("badClass == outsideBadClass and 'same' or badClass"), "same");

    // Used, derived from and added to once the coroutines are gone.
    Run("function KeptDesk:Dim() return 'dim ' .. self.n end\n"
        "class 'KeptShelf' (KeptDesk)\n"
        "function KeptShelf:__init(n) KeptDesk.__init(self, n + 1) end\n"
        "shelf = KeptShelf(1)");
    EXPECT_EQ(Global("shelf:Shine() .. ', ' .. shelf:Dim() .. ', ' .. KeptDesk(3):Dim()"), "shine glow 4, dim 4, dim 6");
    const std::string log = testing_support::ReadFile(dir.file("Log.html"));
    EXPECT_EQ(log.find("Lua error"), std::string::npos) << log.substr(log.find("Lua error") - 200);

    // The program's exit: every class is finalised as the state closes.
    CScriptManager::Shutdown();
    EXPECT_EQ(Global("type(KeptLamp)"), "nil") << "a fresh state";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ClassesTest, ::testing::ValuesIn(kClassPlaces),
                         [](const ::testing::TestParamInfo<ClassPlace>& info) { return std::string(info.param.where); });

}  // namespace
