// The level the script author's guide shows ("A level's class" in docs/scripting.md), run as
// the guide gives it: its code is read from the guide, so an author who copies it gets what
// this test sees. It plays in a game folder of the test's own with the sample's panel and
// inventory, whose start-up script records the shell's "OnLevelLeave".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Screens/Level/LevelScreen/LevelScreen.h"
#include "support/core_fixture.h"
#include "support/game_test.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backend::os::MsgType;
using testing_support::KeyMsg;
using testing_support::MouseMsg;
using testing_support::TempDir;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first Lua block under the guide's heading, or "" when there is none.
std::string GuideCode(const std::string& heading) {
    const std::string guide = ReadText(fs::path(OAK_SOURCE_DIR) / "docs/scripting.md");
    const std::size_t section = guide.find("\n" + heading + "\n");
    if (section == std::string::npos) return "";
    const std::string open = "```lua\n";
    const std::size_t start = guide.find(open, section);
    const std::size_t next = guide.find("\n#", section + 1);
    if (start == std::string::npos || (next != std::string::npos && start > next)) return "";
    const std::size_t end = guide.find("```", start + open.size());
    return end == std::string::npos ? "" : guide.substr(start + open.size(), end - start - open.size());
}

const char kCellarPictures[] = "Texture/Level/Cellar";

class GuideLevelTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        code = GuideCode("### A level's class");
        ASSERT_NE(code.find("Cellar"), std::string::npos) << "the guide's level is no longer where it was";
        const std::string root = game.path();
        testing_support::LinkWholeGameData(
            root, {"Scripts/GameInit.lua", "Scripts/Levels/Cellar.lua", std::string(kCellarPictures) + "/lamp.png",
                   std::string(kCellarPictures) + "/background.jpg"});
        testing_support::WriteFile(root + "data/Scripts/GameInit.lua",
                                   "leaves = {}\n"
                                   "function InitResources() end\n"
                                   "function StartApplication() end\n"
                                   "function GetLevelResourcePath(level) return level end\n"
                                   "function OnLevelLeave(level) table.insert(leaves, tostring(level)) end\n");
        testing_support::WriteFile(root + "data/Scripts/Levels/Cellar.lua", code);
        // The guide's pictures, stood in for by the study's.
        const fs::path study = fs::path(OAK_SOURCE_DIR) / "data/Texture/Level/Study";
        const fs::path cellar = fs::path(root) / "data" / kCellarPictures;
        fs::copy_file(study / "background.jpg", cellar / "background.jpg");
        fs::copy_file(study / "candle.png", cellar / "lamp.png");
        ASSERT_NO_FATAL_FAILURE(StartGame(root, save.path()));
        Run("load_level('Cellar', 'data/Scripts/Levels/Cellar.lua')");
        ASSERT_NE(dynamic_cast<CLevelScreen*>(app->GetGameManager()->GetCurrentScreen()), nullptr);
        for (int i = 0; i < 3; ++i) Frame();
        errorsBefore = testing_support::LogComplaints(Log(), "Error:").size();
    }

    void Frame(const std::vector<backend::os::Message>& messages = {}) {
        for (const backend::os::Message& m : messages) oak->_WndProc(m);
        oak->fDeltaTime = 0.02f;
        app->FrameFunc();
        app->RenderFunc();
        oak->_InputClearFrame();
    }
    std::string Leaves() const { return Lua("table.concat(leaves, ',')"); }
    std::string NewErrors() const {
        const auto rows = testing_support::LogComplaints(Log(), "Error:");
        std::string text;
        for (std::size_t i = errorsBefore; i < rows.size(); ++i) text += rows[i] + "\n";
        return text;
    }

    TempDir game;
    TempDir save;
    std::string code;
    std::size_t errorsBefore = 0;
};

// An author who writes a level from the guide gets the player's way back: Escape, and the
// panel's Menu button under the mouse, ask the shell to leave the level of that name.
TEST_F(GuideLevelTest, EscapeAndTheMenuButtonLeaveTheLevel) {
    constexpr int kEscape = 0x1B;
    Frame({KeyMsg(MsgType::KeyDown, kEscape)});
    Frame({KeyMsg(MsgType::KeyUp, kEscape)});
    EXPECT_EQ(Leaves(), "Cellar") << "Escape in the guide's level";

    const std::string button = "play_field:GetLevelScreen():GetPanel():GetAssociatedLuaObject().menuButton";
    ASSERT_EQ(Lua(button + " ~= nil"), "true");
    const int x = static_cast<int>(std::stof(Lua(button + ":GetScrX()")));
    const int y = static_cast<int>(std::stof(Lua(button + ":GetScrY()")));
    Frame({MouseMsg(MsgType::MouseMove, x, y)});
    Frame({MouseMsg(MsgType::ButtonDown, x, y, 1)});
    Frame({MouseMsg(MsgType::ButtonUp, x, y, 1)});
    Frame();
    EXPECT_EQ(Leaves(), "Cellar,Cellar") << "the Menu button of the guide's level";
    EXPECT_EQ(NewErrors(), "");
}

}  // namespace
