// The study level as the game ships it: the real level, inventory and panel scripts, the
// real pictures, particles, resource script, fonts, texts and constants, in a game folder
// of the test's own whose start-up script only records "OnLevelComplete" and
// "OnLevelLeave". Frames are driven with
// mouse messages through the core's window procedure and a frame time the test sets; no
// real clock is read. A click lands on a pixel where the play field's own hit test finds
// the object, so what counts is what a player could click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Base/GameManager/GameManager.h"
#include "Screens/Level/GameObject/GameObject.h"
#include "Screens/Level/LevelScreen/LevelScreen.h"
#include "Screens/Level/PlayField/PlayField.h"
#include "Screens/Level/ScriptedGameScreen/ScriptedGameScreen.h"
#include "Tarrock/Animation/Animation.h"
#include "Tarrock/Application/Cursor.h"
#include "Tarrock/Resources/ResourceManager.h"
#include "backend/gfx/device.h"
#include "platform/fonts/oakFont.h"
#include "support/core_fixture.h"
#include "support/game_test.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backend::os::MsgType;
using testing_support::KeyMsg;
using testing_support::MouseMsg;
using testing_support::ReadFile;
using testing_support::TempDir;

const char kLevelFile[] = "data/Scripts/Levels/Study.lua";
// The finds as the level's layout lists them, in the panel's order; the locket, which lies
// in the chest, among them.
const char kFindNames[] =
    "(function() local names = {} for i, find in ipairs(StudyLayout.finds) do names[i] = find.name end "
    "return names end)()";
const int kLeft = 1;

// A short silent sound in the WAV form: the level's sounds, music and ambience are made by
// the build into the game folder, not kept in the repository.
void WriteSilence(const std::string& path) {
    const std::uint32_t rate = 22050, frames = rate / 5;
    std::vector<char> bytes;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    u32(36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(frames * 2);
    bytes.resize(bytes.size() + frames * 2, 0);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The shipped data, linked whole; the shell (its start-up script) and the media of the
// test's own.
const char* const kOwnMedia[] = {"Sound/find.wav", "Sound/miss.wav",   "Sound/pickup.wav", "Sound/unlock.wav",
                                 "Sound/complete.ogg", "Music/level.ogg", "Ambient/room.ogg"};

void MakeGame(const std::string& root) {
    std::vector<std::string> own(std::begin(kOwnMedia), std::end(kOwnMedia));
    own.push_back("Scripts/GameInit.lua");
    testing_support::LinkWholeGameData(root, own);
    testing_support::WriteFile(root + "data/Scripts/GameInit.lua",
                               "completions = {}\n"
                               "leaves = {}\n"
                               "function InitResources() end\n"
                               "function StartApplication() end\n"
                               "function GetLevelResourcePath(level) return level end\n"
                               "function OnLevelComplete(level, found)\n"
                               "    table.insert(completions, level .. ':' .. tostring(found))\n"
                               "end\n"
                               "function OnLevelLeave(level) table.insert(leaves, level) end\n");
    for (const char* sound : kOwnMedia) WriteSilence(root + "data/" + sound);
}

class StudyLevelTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        MakeGame(game.path());
        ASSERT_NO_FATAL_FAILURE(StartGame(game.path(), save.path()));
        complaintsBefore = testing_support::LogComplaints(Log()).size();
        ASSERT_NO_FATAL_FAILURE(Load());
        finds = LuaList(kFindNames);
        ASSERT_GE(finds.size(), 2u);
        ASSERT_NE(std::find(finds.begin(), finds.end(), "locket"), finds.end());
        for (const std::string& name : finds)
            if (name != "locket") outOfChest.push_back(name);
        // The level plays its sounds through the global; the test hears them by name.
        Run("sounds = {} local play = PlaySound\n"
            "function PlaySound(name) table.insert(sounds, name) play(name) end");
    }
    void TearDown() override {
        Run("study = nil sounds = nil");
        GameTest::TearDown();
    }

    void Load() {
        Run("load_level('Study', '" + std::string(kLevelFile) + "')");
        level = dynamic_cast<CLevelScreen*>(app->GetGameManager()->GetCurrentScreen());
        ASSERT_NE(level, nullptr);
        field = level->GetPlayField();
        ASSERT_NE(field, nullptr);
        Frames(2, 0.02f);
        luabind::globals(Scripts()->GetState())["study"] = level->GetLevelObject();
    }
    // The level left and played again, as the menu does it: the level screen goes, then a
    // new one is built.
    void Reload() {
        Run("study = nil");
        level->DestroySelf();
        level = nullptr;
        field = nullptr;
        Frames(2);
        ASSERT_NO_FATAL_FAILURE(Load());
    }
    // The current player's state file as the game wrote it last.
    std::string PlayerFile(const std::string& name) const { return ReadFile(save.path() + "data/" + name + "_state.xml"); }
    static std::string Value(const std::string& name, const std::string& value) {
        return "Name=\"" + name + "\" Value=\"" + value + "\"";
    }
    std::string Leaves() const { return Lua("table.concat(leaves, ',')"); }
    // The panel's Menu button, where it is on the screen.
    bool MenuButtonPoint(float* x, float* y) const {
        const std::string button = "play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject().menuButton";
        if (Lua(button + " ~= nil") != "true") return false;
        *x = std::stof(Lua(button + ":GetScrX()"));
        *y = std::stof(Lua(button + ":GetScrY()"));
        return true;
    }
    void PressEscape() {
        Frame({KeyMsg(MsgType::KeyDown, kEscape)});
        Frame({KeyMsg(MsgType::KeyUp, kEscape)});
    }
    static constexpr int kEscape = 0x1B;

    // The warnings and errors written since the level was loaded.
    std::string Complaints() const {
        const std::vector<std::string> rows = testing_support::LogComplaints(Log());
        std::string found;
        for (std::size_t i = complaintsBefore; i < rows.size(); ++i) found += rows[i] + "\n";
        return found;
    }

    void Frame(const std::vector<backend::os::Message>& messages = {}, float dt = 0.02f) {
        for (const backend::os::Message& m : messages) oak->_WndProc(m);
        oak->fDeltaTime = dt;
        app->FrameFunc();
        if (draw) app->RenderFunc();
        oak->_InputClearFrame();
    }
    // The last frame's colour at a point of the logical screen, as 0xAARRGGBB.
    std::uint32_t Pixel(int x, int y) const {
        std::uint32_t p = 0;
        oak->pD3DDevice->ReadPixels(x, y, 1, 1, &p);
        return p;
    }
    static int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
    static int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
    void Frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) Frame({}, dt);
    }
    void Seconds(float s) { Frames(static_cast<int>(s / 0.05f) + 1, 0.05f); }
    void Click(float x, float y) {
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        Frame({MouseMsg(MsgType::MouseMove, ix, iy)});
        Frame({MouseMsg(MsgType::ButtonDown, ix, iy, kLeft)});
        Frame({MouseMsg(MsgType::ButtonUp, ix, iy, kLeft)});
    }

    // A point where the play field finds this object and no other, or false.
    bool PointOn(const std::string& name, float* px, float* py) const {
        CGameObject* object = field->GetObject(name);
        if (!object) return false;
        const float w = object->GetAnimation().GetWidth(), h = object->GetAnimation().GetHeight();
        const float cx = object->GetScrX(), cy = object->GetScrY();
        // From the centre outwards, so the click is well inside the shape.
        for (float r = 0; r <= std::max(w, h) / 2; r += 2) {
            for (float dy = -r; dy <= r; dy += 2) {
                for (float dx = -r; dx <= r; dx += 2) {
                    if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
                    if (field->FindObjectByPos(oakVector(cx + dx, cy + dy)) == object) {
                        *px = cx + dx;
                        *py = cy + dy;
                        return true;
                    }
                }
            }
        }
        return false;
    }
    void ClickOn(const std::string& name) {
        float x = 0, y = 0;
        ASSERT_TRUE(PointOn(name, &x, &y)) << name << " cannot be clicked";
        Click(x, y);
    }
    std::string Left() const { return Lua("play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject():GetLeft()"); }
    std::string CountText() const {
        return Lua("play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject().count:GetText()");
    }
    std::string Cursor() const { return app->GetCursor() ? app->GetCursor()->mName : std::string(); }
    void HoverOn(const std::string& name) {
        float x = 0, y = 0;
        ASSERT_TRUE(PointOn(name, &x, &y)) << name;
        Frame({MouseMsg(MsgType::MouseMove, static_cast<int>(x), static_cast<int>(y))});
    }
    std::string Completions() const { return Lua("table.concat(completions, ',')"); }
    // The sounds played since the last look.
    std::string Sounds() const {
        const std::string heard = Lua("table.concat(sounds, ',')");
        Run("sounds = {}");
        return heard;
    }

    TempDir game;
    TempDir save;
    CLevelScreen* level = nullptr;
    CPlayField* field = nullptr;
    std::size_t complaintsBefore = 0;
    std::vector<std::string> finds;       // every find
    std::vector<std::string> outOfChest;  // the finds that lie in the room from the start
    // Frames are drawn too unless a test only waits.
    bool draw = true;
};

TEST_F(StudyLevelTest, TheRoomHoldsEveryObjectAndTheLocketIsHiddenInTheClosedChest) {
    for (const std::string& name : finds) EXPECT_TRUE(field->HasObject(name)) << name;
    for (const char* name : {"key", "chest", "candle"}) EXPECT_TRUE(field->HasObject(name)) << name;
    std::vector<std::string> clickable = outOfChest;
    clickable.insert(clickable.end(), {"key", "chest"});
    for (const std::string& name : clickable) {
        float x = 0, y = 0;
        EXPECT_TRUE(PointOn(name, &x, &y)) << name << " must be findable by a click";
    }
    float x = 0, y = 0;
    EXPECT_FALSE(PointOn("locket", &x, &y)) << "the locket lies in the closed chest";
    const std::string all = std::to_string(finds.size());
    EXPECT_EQ(Left(), all);
    EXPECT_EQ(CountText(), Lua("GetString('STUDY_LEFT')") + " " + all);
    std::vector<std::string> keys = LuaList(
        "(function() local keys = {} for i, find in ipairs(StudyLayout.finds) do keys[i] = find.key end "
        "return keys end)()");
    ASSERT_EQ(keys.size(), finds.size());
    keys.insert(keys.end(), {"STUDY_LEFT", "STUDY_CHEST_LOCKED", "STUDY_COMPLETE"});
    for (const std::string& key : keys)
        EXPECT_EQ(Lua("GetString('" + key + "'):find('$ NO STRING $', 1, true)"), "nil") << key;
    EXPECT_EQ(Complaints(), "");
}

TEST_F(StudyLevelTest, TheCursorIsAGlassOverFindsAndAHandOverWhatCanBeUsed) {
    HoverOn("teacup");
    EXPECT_EQ(Cursor(), "CursorGlass");
    HoverOn("key");
    EXPECT_EQ(Cursor(), "CursorActive");
    Frame({MouseMsg(MsgType::MouseMove, 20, 580)});
    EXPECT_EQ(Cursor(), "CursorDefault");
    HoverOn("chest");
    EXPECT_EQ(Cursor(), "CursorActive");
    HoverOn("compass");
    EXPECT_EQ(Cursor(), "CursorGlass") << "straight from one object to the next";
    EXPECT_EQ(Complaints(), "");
}

TEST_F(StudyLevelTest, AFindStrikesItsEntryDropsTheCountAndLeavesTheRoom) {
    const std::string oneFound = std::to_string(finds.size() - 1);
    ClickOn("quill");
    EXPECT_EQ(Sounds(), "find");
    EXPECT_EQ(Left(), oneFound);
    EXPECT_EQ(CountText(), Lua("GetString('STUDY_LEFT')") + " " + oneFound);
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject():HasEntry('quill')"), "false");
    float x = 0, y = 0;
    EXPECT_FALSE(PointOn("quill", &x, &y)) << "a found object takes no second click";
    Seconds(1.5f);
    EXPECT_FALSE(field->HasObject("quill")) << "it has flown to the panel and gone";
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject().entries.quill.strike ~= nil"), "true");

    // A click on nothing and on the closed chest finds nothing.
    Sounds();
    Click(20, 580);
    EXPECT_EQ(Sounds(), "miss");
    Click(500, 700);
    EXPECT_EQ(Sounds(), "") << "the panel is no part of the room";
    ClickOn("chest");
    EXPECT_EQ(Sounds(), "miss");
    EXPECT_EQ(Lua("study.message ~= nil"), "true") << "the chest says it is locked";
    Seconds(0.5f);
    EXPECT_EQ(Left(), oneFound);
    EXPECT_EQ(Complaints(), "");
}

// The extent of the level's message as the font draws it: left, top, right, bottom.
struct Extent {
    float left, top, right, bottom;
};

// A message stays inside the screen wherever its object stands: over every object of the
// layout and over places at the screen's edges, from when it shows until it has risen.
TEST_F(StudyLevelTest, AMessageStaysInsideTheScreenWhereverItsObjectStands) {
    draw = false;
    std::vector<std::pair<float, float>> places;
    for (const std::string& name : finds) places.emplace_back(field->GetObject(name)->GetX(), field->GetObject(name)->GetY());
    for (const char* name : {"key", "chest", "candle"})
        places.emplace_back(field->GetObject(name)->GetX(), field->GetObject(name)->GetY());
    for (float x : {0.0f, 6.0f, 512.0f, 1018.0f, 1024.0f})
        for (float y : {0.0f, 300.0f, 600.0f, 768.0f}) places.emplace_back(x, y);
    Tarrock::CResourceManager::FontHandle handle = Tarrock::CResourceManager::GetInstance()->GetFont(Lua("MAIN_FONT"), true);
    oakFont* font = handle.GetValue();
    ASSERT_NE(font, nullptr);
    auto extent = [&]() {
        const std::string text = Lua("study.message:GetText()");
        const float x = std::stof(Lua("study.message:GetScrX()")), y = std::stof(Lua("study.message:GetScrY()"));
        const float w = font->GetStringWidth(text.c_str()), h = font->GetHeight();
        return Extent{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    };
    for (const auto& place : places) {
        SCOPED_TRACE("a message for a place at " + std::to_string(place.first) + "," + std::to_string(place.second));
        Run("study:Say('STUDY_CHEST_LOCKED', " + std::to_string(place.first) + ", " + std::to_string(place.second) + ")");
        for (int step = 0; step < 3; ++step) {
            if (step > 0) Seconds(0.9f);
            ASSERT_EQ(Lua("study.message ~= nil"), "true");
            const Extent e = extent();
            EXPECT_GE(e.left, 0.0f);
            EXPECT_LE(e.right, 1024.0f);
            EXPECT_GE(e.top, 0.0f);
            EXPECT_LE(e.bottom, 768.0f);
        }
    }
    EXPECT_EQ(Complaints(), "");
}

// The locked chest says so in full: its message, drawn, starts and ends inside the screen.
TEST_F(StudyLevelTest, TheLockedChestsMessageIsDrawnWhole) {
    ClickOn("chest");
    Seconds(0.5f);
    ASSERT_EQ(Lua("study.message ~= nil"), "true");
    const int y = static_cast<int>(std::stof(Lua("study.message:GetScrY()")));
    // The message's light columns within its line.
    std::vector<std::uint32_t> frame;
    int w = 0, h = 0;
    oak->pD3DDevice->ReadBackBuffer(&frame, &w, &h);
    ASSERT_EQ(w, 1024);
    int first = w, last = -1;
    for (int row = std::max(0, y - 14); row < std::min(h, y + 14); ++row)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = frame[static_cast<std::size_t>(row) * w + x];
            if (Red(p) >= 235 && Green(p) >= 220 && (p & 0xFF) >= 180) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    ASSERT_GE(last, 0) << "no message drawn";
    EXPECT_GT(first, 2) << "the message runs off the left edge";
    EXPECT_LT(last, w - 3) << "the message runs off the right edge";
    const std::string text = Lua("study.message:GetText()");
    Tarrock::CResourceManager::FontHandle handle = Tarrock::CResourceManager::GetInstance()->GetFont(Lua("MAIN_FONT"), true);
    ASSERT_NE(handle.GetValue(), nullptr);
    EXPECT_GT(last - first, handle.GetValue()->GetStringWidth(text.c_str()) * 0.9f) << "the message is not drawn whole";
    EXPECT_EQ(Complaints(), "");
}

TEST_F(StudyLevelTest, TheKeyBecomesAToolThatOpensTheChestAndShowsTheLocket) {
    ClickOn("key");
    EXPECT_EQ(Sounds(), "pickup");
    Seconds(1.0f);
    EXPECT_FALSE(field->HasObject("key"));
    ASSERT_EQ(Lua("play_field:GetLevelScreen():GetInventory():GetAssociatedLuaObject():HasItem('key')"), "true");

    // The key in the inventory's slot: a click takes it up as the play field's tool.
    Click(935, 684);
    EXPECT_EQ(field->GetTool(), "key");
    ClickOn("chest");
    EXPECT_EQ(Sounds(), "unlock");
    EXPECT_EQ(field->GetTool(), "");
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetInventory():GetAssociatedLuaObject():HasItem('key')"), "false");
    Seconds(1.0f);
    float x = 0, y = 0;
    ASSERT_TRUE(PointOn("locket", &x, &y)) << "the open chest shows the locket";
    Click(x, y);
    EXPECT_EQ(Left(), std::to_string(finds.size() - 1));
    EXPECT_EQ(Complaints(), "");
}

TEST_F(StudyLevelTest, ATakenToolGoesBackOnASecondClickOrAClickOnEmptyRoom) {
    ClickOn("key");
    Seconds(1.0f);
    Click(935, 684);
    ASSERT_EQ(field->GetTool(), "key");
    Click(935, 684);
    EXPECT_EQ(field->GetTool(), "");
    Click(935, 684);
    ASSERT_EQ(field->GetTool(), "key");
    Click(20, 580);
    EXPECT_EQ(field->GetTool(), "");
    ClickOn("chest");
    Seconds(0.5f);
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetInventory():GetAssociatedLuaObject():HasItem('key')"), "true")
        << "the chest stays locked without the key in hand";
    EXPECT_EQ(Complaints(), "");
}

TEST_F(StudyLevelTest, TheLastFindPlaysTheCompositionThenReportsTheLevelCompleteOnce) {
    for (const std::string& name : outOfChest) {
        ClickOn(name);
        Seconds(0.3f);
    }
    ClickOn("key");
    Seconds(1.0f);
    Click(935, 684);
    ClickOn("chest");
    Seconds(1.0f);
    Sounds();
    // A point of the room where the banner will be: the dusky wall, not the banner's red.
    const int bannerX = 700, bannerY = 280;
    EXPECT_LT(Red(Pixel(bannerX, bannerY)), 100);
    ClickOn("locket");
    EXPECT_EQ(Left(), "0");
    Seconds(1.0f);
    EXPECT_EQ(Sounds(), "find");
    Seconds(0.5f);
    EXPECT_EQ(Sounds(), "complete") << "once the locket has reached the panel";
    const std::uint32_t banner = Pixel(bannerX, bannerY);
    EXPECT_GT(Red(banner), 130) << std::hex << banner;
    EXPECT_GT(Red(banner) - Green(banner), 80) << std::hex << banner;
    EXPECT_EQ(Completions(), "") << "not before the composition has played";
    Seconds(3.5f);
    const std::string completed = "Study:" + std::to_string(finds.size());
    EXPECT_EQ(Completions(), completed) << "the level with the number of its finds";
    Seconds(3.0f);
    EXPECT_EQ(Completions(), completed) << "once";
    for (const std::string& name : finds) EXPECT_FALSE(field->HasObject(name)) << name;
    EXPECT_EQ(Complaints(), "");
}

TEST_F(StudyLevelTest, AfterAWhileWithoutAFindSomethingStillToFindGlints) {
    draw = false;
    Seconds(25.0f);
    EXPECT_EQ(Lua("study.hinted"), "nil");
    Seconds(6.0f);
    EXPECT_EQ(Lua("study.hinted"), finds[0]);
    ClickOn(finds[0]);
    Run("study.hinted = nil");
    Seconds(25.0f);
    EXPECT_EQ(Lua("study.hinted"), "nil") << "a find starts the wait again";
    Seconds(6.0f);
    EXPECT_EQ(Lua("study.hinted"), finds[1]);
    EXPECT_EQ(Complaints(), "");
}

// The panel's Menu button, and Escape, ask the shell to leave the level, while the level
// runs and its round is on: not while the level is paused under a message or the console,
// and not once the last find is made, when the level ends by itself.
TEST_F(StudyLevelTest, TheMenuButtonAndEscapeLeaveTheLevelWhileItsRoundIsOn) {
    float x = 0, y = 0;
    ASSERT_TRUE(MenuButtonPoint(&x, &y));
    EXPECT_GE(y, 600.0f) << "the button lies on the panel";
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject().menuButton:GetTitle()"),
              Lua("GetString('PANEL_MENU')"));
    const struct {
        const char* what;
        std::function<void()> act;
        const char* leaves;
    } cases[] = {
        {"a click on Menu", [&] { Click(x, y); }, "Study"},
        {"Escape", [&] { PressEscape(); }, "Study"},
        {"Escape with the key in hand",
         [&] {
             ClickOn("key");
             Seconds(1.0f);
             Click(935, 684);
             ASSERT_EQ(field->GetTool(), "key");
             PressEscape();
             EXPECT_EQ(field->GetTool(), "") << "the key goes back to the inventory";
         },
         "Study"},
        {"Escape while the level is paused",
         [&] {
             level->Stop();
             PressEscape();
             level->Go();
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run("leaves = {} study.leaving = nil");
        Sounds();
        c.act();
        EXPECT_EQ(Leaves(), c.leaves);
        EXPECT_EQ(Sounds().find("miss"), std::string::npos) << "the panel's button is no part of the room";
    }
    // The cursor shows the button can be used.
    Frame({MouseMsg(MsgType::MouseMove, static_cast<int>(x), static_cast<int>(y))});
    EXPECT_EQ(Cursor(), "CursorActive");

    // Every find made: the level ends by itself.
    Run("leaves = {} study.leaving = nil");
    for (const std::string& name : outOfChest) ClickOn(name);
    Click(935, 684);
    ClickOn("chest");
    Seconds(1.0f);
    ClickOn("locket");
    PressEscape();
    Click(x, y);
    EXPECT_EQ(Leaves(), "");
    EXPECT_EQ(Complaints(), "");
}

// Each find, the key taken and the chest opened go into the player's file as they happen,
// and a level built again stands as it was left; a round that made every find starts
// afresh, and the completion stays.
TEST_F(StudyLevelTest, EveryStepIsSavedAsItHappensAndTheLevelResumesWhereItWasLeft) {
    Run("GM:AddPlayer('Ann') GM:SetCurrPlayer('Ann')");
    ASSERT_NO_FATAL_FAILURE(Reload());
    const std::string first = outOfChest[0];
    const std::size_t all = finds.size();

    // A find: saved before it has even reached the panel.
    ClickOn(first);
    EXPECT_NE(PlayerFile("Ann").find(Value("StudyFinds", first)), std::string::npos) << PlayerFile("Ann");
    EXPECT_NE(PlayerFile("Ann").find(Value("StudyFound", "1")), std::string::npos) << PlayerFile("Ann");
    ASSERT_NO_FATAL_FAILURE(Reload());
    EXPECT_FALSE(field->HasObject(first)) << "a find of the visit before is not in the room";
    EXPECT_EQ(Left(), std::to_string(all - 1));
    EXPECT_EQ(CountText(), Lua("GetString('STUDY_LEFT')") + " " + std::to_string(all - 1));
    const std::string entry = "play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject().entries." + first;
    EXPECT_EQ(Lua(entry + ".found"), "true");
    EXPECT_EQ(Lua(entry + ".strike ~= nil and " + entry + ".strike:GetScaleX() > 10"), "true")
        << "struck out at once, at its full length";
    EXPECT_TRUE(field->HasObject("key"));

    // The key taken: in the inventory next time, even when the level is left while it flies.
    ClickOn("key");
    EXPECT_NE(PlayerFile("Ann").find(Value("StudySteps", "key")), std::string::npos) << PlayerFile("Ann");
    ASSERT_NO_FATAL_FAILURE(Reload());
    EXPECT_FALSE(field->HasObject("key"));
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetInventory():GetAssociatedLuaObject():HasItem('key')"), "true");
    float x = 0, y = 0;
    EXPECT_FALSE(PointOn("locket", &x, &y)) << "the chest is still locked";

    // The chest opened: open next time, the locket in it, the key used up.
    Seconds(0.5f);
    Click(935, 684);
    ASSERT_EQ(field->GetTool(), "key");
    ClickOn("chest");
    EXPECT_NE(PlayerFile("Ann").find(Value("StudySteps", "chest")), std::string::npos) << PlayerFile("Ann");
    ASSERT_NO_FATAL_FAILURE(Reload());
    EXPECT_EQ(Lua("play_field:GetLevelScreen():GetInventory():GetAssociatedLuaObject():HasItem('key')"), "false");
    EXPECT_EQ(Lua("study.chestOpen"), "true");
    EXPECT_TRUE(PointOn("locket", &x, &y)) << "the open chest shows the locket";
    EXPECT_EQ(Left(), std::to_string(all - 1));

    // The last find completes the level in the file at once.
    for (const std::string& name : finds)
        if (name != first) ClickOn(name);
    EXPECT_EQ(Left(), "0");
    EXPECT_NE(PlayerFile("Ann").find(Value("StudyComplete", "1")), std::string::npos) << PlayerFile("Ann");
    EXPECT_NE(PlayerFile("Ann").find(Value("StudyFound", std::to_string(all))), std::string::npos);

    // Played again: a new round, the room as at first; the completion stays.
    ASSERT_NO_FATAL_FAILURE(Reload());
    EXPECT_EQ(Left(), std::to_string(all));
    for (const std::string& name : finds) EXPECT_TRUE(field->HasObject(name)) << name;
    EXPECT_TRUE(field->HasObject("key"));
    EXPECT_EQ(Lua("study.chestOpen"), "false");
    const std::string file = PlayerFile("Ann");
    EXPECT_EQ(file.find("StudyFinds"), std::string::npos) << file;
    EXPECT_EQ(file.find("StudySteps"), std::string::npos) << file;
    EXPECT_NE(file.find(Value("StudyComplete", "1")), std::string::npos) << file;
    EXPECT_EQ(Complaints(), "");
}

}  // namespace
