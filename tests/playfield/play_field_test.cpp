// The play field: the per-pixel hit test over its objects, the enter and leave calls as the
// mouse moves, clicks and tools, the panel and inventory in front of it, the deferred
// tool-found call, objects that die while the play field lists them, and the level script's
// missing callbacks.
#include "playfield/playfield_fixture.h"

#include <algorithm>
#include <filesystem>

#include "Base/GameManager/GameManager.h"
#include "Tarrock/Console/Console.h"
#include "backend/gfx/device.h"

namespace playfield_test {
namespace {

class PlayFieldTest : public PlayFieldFixture {};

// Three scenes of 4x4 pictures, each drawn around the given point:
//   (100, 100): "low" opaque at z 1 under "top" at z 2, whose left half is transparent;
//   (200, 100): "first" and "second", both opaque at z 3;
//   (100, 200): "base" at z 0 under "faded" (opacity 0), "hidden", "ignored" and "doomed"
//               (destroyed, not yet freed), all opaque and deeper.
TEST_F(PlayFieldTest, TheHitTestFindsTheDeepestOpaqueShownObject) {
    MakeLevel();
    Make("low", Opaque(), 100, 100, 1);
    Make("top", RightHalf(), 100, 100, 2);
    Make("first", Opaque(), 200, 100, 3);
    Make("second", Opaque(), 200, 100, 3);
    Make("base", Opaque(), 100, 200, 0);
    Make("faded", Opaque(), 100, 200, 5)->SetOpacity(0);
    Make("hidden", Opaque(), 100, 200, 6)->Hide();
    Make("ignored", Opaque(), 100, 200, 7);
    field->IgnoreOnTestPoint("ignored");
    Make("doomed", Opaque(), 100, 200, 8)->Destroy();

    struct Case {
        float x, y;
        const char* expected;
        const char* why;
    } cases[] = {
        {98.5f, 100.5f, "low", "a transparent texel of the top object lets the lower one through"},
        {101.5f, 100.5f, "top", "an opaque texel of the top object"},
        {101.5f, 97.5f, "", "above the pictures"},
        {102.0f, 100.5f, "", "the right edge is outside"},
        {98.0f, 98.0f, "low", "the top-left corner is inside"},
        {200.5f, 100.5f, "first", "equal depth: the one created first"},
        {100.5f, 200.5f, "base", "zero opacity, hidden, ignored and destroyed objects are passed over"},
    };
    for (const Case& c : cases) {
        CGameObject* found = field->FindObjectByPos(oakVector(c.x, c.y));
        EXPECT_EQ(found ? found->GetName() : std::string(), c.expected) << c.why;
    }

    field->DoNotIgnoreOnTestPoint("ignored");
    EXPECT_FALSE(field->IsIgnoredOnTestPoint("ignored"));
    EXPECT_EQ(field->FindObjectByPos(oakVector(100.5f, 200.5f))->GetName(), "ignored");

    // The same through the frame: the mouse position the engine cached decides.
    MoveTo(101, 100);
    ASSERT_NE(field->GetObjectUnderMouse(), nullptr);
    EXPECT_EQ(field->GetObjectUnderMouse()->GetName(), "top");
    EXPECT_EQ(Calls(), "enter top");
    // No frame has been drawn: the alpha came from the textures' memory copies.
    EXPECT_EQ(oak->pD3DDevice->Stats().drawCalls, 0u);

    // Drawn once, the textures are on the device; a change to the memory copy that the
    // device has not seen yet is what the hit test reads.
    app->RenderFunc();
    EXPECT_GT(oak->pD3DDevice->Stats().drawCalls, 0u);
    CGameObject* top = field->GetObject("top");
    const HTEXTURE tex = top->GetAnimation().GetTexture();
    std::uint32_t* bits = oak->Texture_Lock(tex, false, 3, 2, 1, 1);
    ASSERT_NE(bits, nullptr);
    *bits = 0x00FFFFFFu;
    oak->Texture_Unlock(tex);
    EXPECT_EQ(field->FindObjectByPos(oakVector(101.5f, 100.5f))->GetName(), "low");
}

TEST_F(PlayFieldTest, EnterAndLeaveFollowTheMouse) {
    MakeLevel();
    Make("a", Opaque(), 50, 50, 1);
    Make("b", Opaque(), 54, 50, 1);

    struct Step {
        int x, y;
        const char* calls;
    } steps[] = {
        {10, 10, ""},                   // nothing under the mouse, nothing said
        {50, 50, "enter a"},            // onto a
        {51, 51, ""},                   // still a
        {54, 50, "leave a; enter b"},   // straight from a to b in one frame
        {54, 50, ""},                   // a mouse that stands still
        {80, 80, "leave b"},            // onto empty space
        {50, 50, "enter a"},
    };
    for (const Step& s : steps) {
        MoveTo(s.x, s.y);
        EXPECT_EQ(Calls(), s.calls) << "at " << s.x << "," << s.y;
    }

    // Removing the object under the mouse says leave first; it stays alive, outside.
    CGameObject* a = field->GetObject("a");
    field->RemoveObject("a");
    EXPECT_EQ(Calls(), "leave a");
    EXPECT_EQ(field->GetObjectUnderMouse(), nullptr);
    EXPECT_FALSE(field->HasObject("a"));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetOwnerScreen(), nullptr);
    EXPECT_FALSE(a->IsDestroyed());
    MoveTo(51, 50);
    EXPECT_EQ(Calls(), "") << "a removed object is not hit";
    a->Destroy();
}

// A handler may take an object off the play field while the mouse moves onto it: an object
// that never had its enter gets no leave; one that had it gets its leave when it goes.
TEST_F(PlayFieldTest, OnlyAnObjectThatHadItsEnterGetsALeave) {
    const struct {
        const char* handler;
        const char* object;
        const char* action;
        const char* calls;
    } cases[] = {
        {"OnDefaultObjectMouseLeave", "a", "play_field:RemoveObject('b')", "leave a"},
        {"OnDefaultObjectMouseLeave", "a", "play_field:DeleteObject('b')", "leave a"},
        {"OnDefaultObjectMouseEnter", "b", "play_field:RemoveObject('b')", "leave a; enter b; leave b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.handler) + ": " + c.action);
        MakeLevel();
        Make("a", Opaque(), 50, 50, 1);
        CGameObject* b = Make("b", Opaque(), 54, 50, 1);
        const Tarrock::LifeTokenPtr bLife = b->GetLifeToken();
        MoveTo(50, 50);
        EXPECT_EQ(Calls(), "enter a");
        Run(std::string("local plain = RecordingLevel.") + c.handler + "\nfunction RecordingLevel:" + c.handler +
            "(o)\n  plain(self, o)\n  if o:GetName() == '" + c.object + "' then " + c.action + " end\nend");
        MoveTo(54, 50);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(field->GetObjectUnderMouse(), nullptr);
        EXPECT_FALSE(field->HasObject("b"));
        MoveTo(10, 10);
        EXPECT_EQ(Calls(), "");
        // A removed object is still alive, outside the play field; a deleted one is freed.
        if (bLife->alive) b->Destroy();
        Run(kRecordingLevel);
        level->level = luabind::globals(Scripts()->GetState())["level"];
        level->Destroy();
        Frame();
    }
}

TEST_F(PlayFieldTest, TheConsoleTracksTheObjectUnderTheMouseWhenAsked) {
    MakeLevel();
    Make("vase", Opaque(), 50, 50, 2.5f);
    Run("SetTrackObjectUnderMouse(true) seen = tostring(GetTrackObjectUnderMouse())");
    EXPECT_EQ(Global("seen"), "true");
    MoveTo(50, 50);
    MoveTo(10, 10);
    CPlayField::SetTrackObjectUnderMouse(false);
    std::vector<std::string> lines = Tarrock::CConsole::Instance()->GetLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Obj under mouse: vase z = 2.5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OnDefaultObjectMouseLeave: vase z = 2.5"), lines.end());
}

// Every button over an object or empty space, with and without a tool, running or paused.
// The entity manager does not update a paused play field; its own update, when it runs,
// still holds back a click on an object without a tool, so the paused rows run it directly.
TEST_F(PlayFieldTest, ClickMatrix) {
    MakeLevel();
    Make("vase", Opaque(), 50, 50, 1);

    struct Row {
        int button;
        const char* tool;
        bool overObject;
        bool paused;
        const char* press;
        const char* release;
    } rows[] = {
        {kLeft, "", true, false, "down vase 1", "up vase"},
        {kLeft, "", true, true, "", "up vase"},
        {kLeft, "key", true, false, "apply key vase", "up vase"},
        {kLeft, "key", true, true, "apply key vase", "up vase"},
        {kLeft, "", false, false, "apply '' (1)", "up nil"},
        {kLeft, "", false, true, "apply '' (1)", "up nil"},
        {kLeft, "key", false, false, "apply '' (1)", "up nil"},
        {kLeft, "key", false, true, "apply '' (1)", "up nil"},
        {kRight, "", true, false, "down vase 2", "up vase"},
        {kRight, "", true, true, "", "up vase"},
        {kRight, "key", true, false, "", "up vase"},
        {kRight, "key", true, true, "", "up vase"},
        {kRight, "", false, false, "apply '' (1)", "up nil"},
        {kRight, "", false, true, "apply '' (1)", "up nil"},
        {kRight, "key", false, false, "apply '' (1)", "up nil"},
        {kRight, "key", false, true, "apply '' (1)", "up nil"},
    };
    for (const Row& r : rows) {
        const int x = r.overObject ? 50 : 120;
        MoveTo(x, 50);
        field->SetTool(r.tool);
        if (r.paused) field->Stop();
        Calls();
        auto frame = [&](MsgType type) {
            for (const auto& m : {MouseMsg(type, x, 50, r.button)}) oak->_WndProc(m);
            app->FrameFunc();
            if (r.paused) field->Update(0.0f);
            oak->_InputClearFrame();
        };
        const std::string where = std::string("button ") + std::to_string(r.button) + ", tool '" + r.tool + "', " +
                                  (r.overObject ? "object" : "no object") + (r.paused ? ", paused" : "");
        frame(MsgType::ButtonDown);
        EXPECT_EQ(Calls(), r.press) << where;
        frame(MsgType::ButtonUp);
        EXPECT_EQ(Calls(), r.release) << where;
        field->Go();
    }
}

TEST_F(PlayFieldTest, StopAndGoReachSoundsAndMoviesBelowTheObjects) {
    struct Media : PlinthFramework::CEntity {
        explicit Media(PlinthFramework::EEntityKind k) : kind(k) {}
        PlinthFramework::EEntityKind GetEntityKind() const override { return kind; }
        void Stop() override { ++stops; }
        void Go() override { ++goes; }
        PlinthFramework::EEntityKind kind;
        int stops = 0, goes = 0;
    };
    MakeLevel();
    CGameObject* vase = Make("vase", Opaque(), 50, 50, 1);
    Media sound(PlinthFramework::EEntityKind::Sound), movie(PlinthFramework::EEntityKind::Movie),
        plain(PlinthFramework::EEntityKind::Plain);
    sound.AttachTo(vase);
    movie.AttachTo(field);
    plain.AttachTo(vase);
    field->Stop();
    EXPECT_TRUE(field->GetPausedFlag());
    field->Go();
    EXPECT_FALSE(field->GetPausedFlag());
    EXPECT_EQ(sound.stops + sound.goes, 2);
    EXPECT_EQ(movie.stops + movie.goes, 2);
    EXPECT_EQ(plain.stops + plain.goes, 0);
    sound.Detach();
    movie.Detach();
    plain.Detach();
}

// The panel and the inventory are scripted screens with an object each under the mouse.
class PrecedenceTest : public PlayFieldTest {
protected:
    void SetUp() override {
        PlayFieldTest::SetUp();
        if (HasFatalFailure()) return;
        testing_support::WriteFile(dir.file("SubScreen.lua"),
                                   "function SubScreen(screen) return setmetatable({}, {__index = function() "
                                   "return function() end end}) end");
        level = new StandInLevel();
        level->level = luabind::globals(Scripts()->GetState())["level"];
        // Made before the play field, so that they have run their hit tests when it looks.
        level->panel = new CScriptedGameScreen(dir.file("SubScreen.lua"), "SubScreen");
        level->inventory = new CScriptedGameScreen(dir.file("SubScreen.lua"), "SubScreen");
        field = new CPlayField(level);
        field->AttachTo(level);
        level->panel->CreateObject("button", Opaque(), 50, 50, 9, 0, 1, 1);
        level->inventory->CreateObject("key", Opaque(), 50, 50, 9, 0, 1, 1);
        Make("vase", Opaque(), 50, 50, 1);
    }
};

TEST_F(PrecedenceTest, PanelAndInventoryStandInFrontOfThePlayField) {
    struct Case {
        bool panelActive;
        bool inventoryActive;
        const char* tool;
        bool fieldSees;
        const char* why;
    } cases[] = {
        {true, true, "", false, "an object of the panel under the mouse hides the play field"},
        {true, true, "key", false, "the panel first, whatever the tool"},
        {false, true, "key", false, "the inventory item that is the tool"},
        {false, true, "", false, "an inventory item with no tool"},
        {false, true, "hammer", true, "another tool: the play field's own hit test decides"},
        {false, false, "", true, "an inactive inventory stands in front of nothing"},
    };
    for (const Case& c : cases) {
        level->panel->SetActive(c.panelActive);
        level->inventory->SetActive(c.inventoryActive);
        field->SetTool(c.tool);
        MoveTo(10, 10);
        // Still active screens look again when the mouse moves onto their objects.
        level->panel->SetActive(true);
        level->inventory->SetActive(true);
        MoveTo(50, 50);
        level->panel->SetActive(c.panelActive);
        level->inventory->SetActive(c.inventoryActive);
        field->UpdateObjectUnderMouse();
        EXPECT_EQ(field->GetObjectUnderMouse() != nullptr, c.fieldSees) << c.why;
        Calls();
    }
}

TEST_F(PlayFieldTest, AToolFoundWhileTheLevelObjectIsMadeArrivesInTheNextUpdate) {
    MakeLevel(false);
    CGameObject* key = Make("key", Opaque(), 50, 50, 1);
    CGameObject* ring = Make("ring", Opaque(), 60, 50, 1);
    Frame();  // the objects are the entity manager's from here
    field->OnToolFound("key", key);
    field->OnToolFound("ring", ring);
    EXPECT_EQ(Calls(), "");
    // The level script's constructor returns; in between, one of the objects goes.
    level->level = luabind::globals(Scripts()->GetState())["level"];
    ring->Destroy();
    Frame();  // the ring is freed before the play field's update
    EXPECT_EQ(Calls(), "found key; found nil") << "the tool's name is not passed; a freed object goes as nil";
    Frame();
    EXPECT_EQ(Calls(), "") << "delivered once";

    field->OnToolFound("key", key);
    EXPECT_EQ(Calls(), "found key") << "with a level object, at once";
}

TEST_F(PlayFieldTest, AnObjectThatDiesUnderTheMouseLeavesThePlayField) {
    MakeLevel();
    CGameObject* vase = Make("vase", Opaque(), 50, 50, 2);
    Make("table", Opaque(), 50, 50, 1);
    MoveTo(50, 50);
    ASSERT_EQ(field->GetObjectUnderMouse(), vase);
    Calls();

    // A script destroys it; until it is freed the hit test passes it over.
    Tarrock::CScriptManager::Instance()->SetGlobal("vase", vase);
    Run("vase:Destroy() vase = nil");
    EXPECT_EQ(field->FindObjectByPos(oakVector(50, 50))->GetName(), "table");
    MoveTo(50, 50);  // freed at the start of this frame, then the hit test
    EXPECT_FALSE(field->HasObject("vase"));
    EXPECT_EQ(field->GetObject("vase"), nullptr);
    EXPECT_EQ(field->GetObjects().size(), 1u);
    EXPECT_EQ(field->GetObjectUnderMouse()->GetName(), "table");
    EXPECT_EQ(Calls(), "enter table") << "a freed object gets no call";

    // The level screen's own DeleteObject frees one of the play field's objects too.
    level->DeleteObject("table");
    Frame();
    EXPECT_EQ(field->GetObjectUnderMouse(), nullptr);
    EXPECT_TRUE(field->GetObjects().empty());
    Frame({MouseMsg(MsgType::ButtonDown, 50, 50, kLeft)});
    EXPECT_EQ(Calls(), "apply '' (1)");
}

TEST_F(PlayFieldTest, AnObjectOutlivingItsPlayFieldForgetsIt) {
    MakeLevel();
    CGameObject* vase = Make("vase", Opaque(), 50, 50, 2);
    vase->Detach();  // still listed, no longer in the play field's tree
    field->Detach();
    field->Destroy();
    Frame();
    EXPECT_EQ(vase->GetPlayField(), nullptr);
    vase->Destroy();
    Frame();  // freeing the object reaches no play field
}

TEST_F(PlayFieldTest, APlayFieldThatGoesSavesThePlayers) {
    app->mSaveFolder = dir.path();
    std::unique_ptr<CGameManager> manager(new CGameManager());
    manager->SetProfilesFile("users.xml");
    MakeLevel();
    EXPECT_FALSE(std::filesystem::exists(dir.file("users.xml")));
    level->Destroy();
    Frame();
    EXPECT_TRUE(std::filesystem::exists(dir.file("users.xml")));
    manager.reset();
}

TEST_F(PlayFieldTest, DuplicateNamesAndAdoptedAnimations) {
    MakeLevel();
    Tarrock::CAnimation* taken = Opaque();
    CGameObject* vase = Make("vase", taken, 50, 50, 1);
    EXPECT_TRUE(taken->IsAdopted());
    EXPECT_EQ(&vase->GetAnimation(), taken);
    EXPECT_THROW(Tarrock::DeleteScriptAnimation(taken), std::invalid_argument)
        << "the object frees it; a script may not";

    // A second object of the name: the existing one comes back, unchanged, and no object
    // took the animation handed in: it is still the script's, to use or to free.
    Tarrock::CAnimation* spare = Opaque();
    Tarrock::LifeTokenPtr spareLife = spare->GetLifeToken();
    EXPECT_EQ(field->CreateObject("vase", spare, 7, 7, 7, 90, 2, 2), vase);
    EXPECT_TRUE(spareLife->alive);
    EXPECT_FALSE(spare->IsAdopted());
    EXPECT_NO_THROW(Tarrock::DeleteScriptAnimation(spare));
    EXPECT_FALSE(spareLife->alive);
    EXPECT_EQ(vase->GetX(), 50.0f);
    EXPECT_NE(Log().find("Trying to create object with dublicating name, \t\t\t\t\treference to existing object "
                         "returned instead - vase"),
              std::string::npos);
    // Its own animation again: nothing is freed.
    EXPECT_EQ(field->CreateObject("vase", taken, 0, 0, 0, 0, 1, 1), vase);
    EXPECT_TRUE(taken->GetLifeToken()->alive);

    // Another object given an animation that an object holds takes a copy.
    CGameObject* copy = Make("copy", taken, 60, 50, 1);
    EXPECT_NE(&copy->GetAnimation(), taken);
    EXPECT_TRUE(copy->GetAnimation().IsAdopted());

    Tarrock::CAnimation* own = Opaque();
    Tarrock::DeleteScriptAnimation(own);  // one that no object holds is the script's to free
    Tarrock::DeleteScriptAnimation(nullptr);
}

TEST_F(PlayFieldTest, AScriptDeletingAnAnimationAnObjectHoldsGetsAnError) {
    MakeLevel();
    Run(R"(
      local taken = CreateEmptyAnimation(4, 4)
      local vase = play_field:CreateObject('vase', taken, 50, 50, 1, 0, 1, 1)
      local ok, err = pcall(DeleteAnimation, taken)
      local own = CreateEmptyAnimation(4, 4)
      DeleteAnimation(own)
      local gone = pcall(function() return own:GetWidth() end)
      -- A name in use gives the existing object back; the animation stays the script's.
      local spare = CreateEmptyAnimation(4, 4)
      local same = play_field:CreateObject('vase', spare, 0, 0, 0, 0, 1, 1)
      local freed, problem = pcall(DeleteAnimation, spare)
      seen = tostring(ok) .. ' ' .. tostring(string.find(err, 'belongs to a game object') ~= nil) .. ' '
        .. vase:GetAnimation():GetWidth() .. ' ' .. tostring(gone) .. ' ' .. tostring(same == vase) .. ' '
        .. tostring(freed) .. ' ' .. tostring(problem)
    )");
    EXPECT_EQ(Global("seen"), "false true 4 false true true nil")
        << "refused; the object keeps its picture; a free one is deleted; a spare one too";
}

TEST_F(PlayFieldTest, CreateObjectMakesAGameObjectOfTheLevel) {
    MakeLevel();
    CGameObject* vase = field->CreateObject("vase", Opaque(), 10, 20, 3, 90, 2, 0.5f);
    ASSERT_NE(vase, nullptr);
    EXPECT_FLOAT_EQ(vase->GetAngle(), 1.5707964f);
    EXPECT_EQ(vase->GetParent(), field);
    EXPECT_EQ(vase->GetOwnerScreen(), level);
    EXPECT_EQ(level->GetObject("vase"), vase);
    EXPECT_EQ(field->GetMaxObjectZ(), 3.0f);
    field->DeleteObject("vase");
    EXPECT_TRUE(vase->IsDestroyed());
    EXPECT_EQ(level->GetObject("vase"), nullptr);
    EXPECT_EQ(field->GetMaxObjectZ(), -1.0f) << "an empty play field";
    field->DeleteObject("vase");  // not there: nothing
    field->RemoveObject("vase");
}

TEST_F(PlayFieldTest, ScriptsDriveThePlayField) {
    level = new StandInLevel();
    Tarrock::CScriptManager::Instance()->SetGlobal("screen", static_cast<Tarrock::CGameScreen*>(level));
    Tarrock::CScriptManager::Instance()->SetGlobal("pic", Opaque());
    Run(R"(
      local field = CPlayField(screen)
      assert(play_field == field, 'the constructor publishes the play field')
      local vase = field:CreateObject('vase', pic, 50, 50, 1, 0, 1, 1)
      field:CreateObject('jar', CreateEmptyAnimation(4, 4), 60, 50, 2, 0, 1, 1)
      local names = {}
      for o in field:GetObjects() do names[#names + 1] = o:GetName() field:DeleteObject(o:GetName()) end
      field:SetTool('key')
      field:IgnoreOnTestPoint('jar')
      seen = table.concat(names, ',') .. ' ' .. field:GetTool() .. ' ' .. tostring(field:IsIgnoredOnTestPoint('jar'))
        .. ' ' .. tostring(field:HasObject('vase')) .. ' ' .. tostring(field:GetLevelScreen() == screen)
        .. ' ' .. field:GetMaxObjectZ()
      field:GetTimer()
      pic = nil
    )");
    EXPECT_EQ(Global("seen"), "vase,jar key true false true -1");
    Run("screen = nil");
}

TEST_F(PlayFieldTest, AMissingCallbackIsReportedOncePerLevelThenSkipped) {
    Run("Sparse = {} Sparse.__index = Sparse function Sparse:OnDefaultUpdate(dt) frames = (frames or 0) + 1 end "
        "sparse = setmetatable({}, Sparse)");
    level = new StandInLevel();
    level->level = luabind::globals(Scripts()->GetState())["sparse"];
    field = new CPlayField(level);
    field->AttachTo(level);
    Make("vase", Opaque(), 50, 50, 1);
    Frame();
    MoveTo(50, 50);
    for (int i = 0; i < 3; ++i) Click(kLeft, 50, 50);
    EXPECT_EQ(Global("frames"), "7") << "the callbacks it has still run";
    const std::string log = Log();
    for (const char* method : {"OnDefaultMouseMove", "OnUpdateCursorOverObject", "OnDefaultObjectMouseEnter",
                               "OnObjectMouseDown", "OnDefaultObjectMouseUp"}) {
        const std::string text = std::string("attempt to call method '") + method + "'";
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << method;
    }
    // Another level reports its own.
    StandInLevel* second = new StandInLevel();
    second->level = level->level;
    CPlayField* other = new CPlayField(second);
    other->AttachTo(second);
    Frame();
    Frame();
    const std::string after = Log();
    size_t count = 0;
    const std::string text = "attempt to call method 'OnDefaultMouseMove'";
    for (size_t at = after.find(text); at != std::string::npos; at = after.find(text, at + 1)) ++count;
    EXPECT_EQ(count, 2u);
    Run("sparse = nil Sparse = nil frames = nil");
}

TEST_F(PlayFieldTest, AreasAreTintedByKindAndGetTheirColoursBack) {
    MakeLevel();
    CGameObject* click = Make("Area_Click_door", Opaque(), 50, 50, 1);
    CGameObject* other = Make("area51", Opaque(), 60, 50, 1);
    CGameObject* plain = Make("vase", Opaque(), 70, 50, 1);
    field->ShowAreas(true);
    EXPECT_EQ(click->GetAnimation().GetColor(3), 0x51FF00FFu) << "names compare without case";
    EXPECT_EQ(other->GetAnimation().GetColor(0), 0x51FF0000u);
    EXPECT_EQ(plain->GetAnimation().GetColor(0), 0xFFFFFFFFu);
    field->ShowAreas(false);
    EXPECT_EQ(click->GetAnimation().GetColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(other->GetAnimation().GetColor(2), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace playfield_test
