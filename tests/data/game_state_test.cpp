/*
 * Tests CGameState, which keeps named records of ordered string values grouped under tags and
 * writes them to, or reads them from, an XML file whose path it remembers. The tests cover how
 * records change, the exact saved text, round trips, damaged files and copies, then the same calls
 * made from Lua through the interpreter that CScriptManager owns. Every script chunk runs in that
 * one shared lua_State, so globals set by one Run are still there for later chunks and for Global.
 * Tests that check reports first point the CGameLog singleton at a file in their own temporary
 * folder and then read it back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Tarrock/Saving/GameState.h"
#include "Tarrock/Saving/Player.h"
#include "Tarrock/Scripting/ScriptManager.h"
#include "platform/log/GameLog.h"
#include "data_support.h"
#include "support/temp_dir.h"

extern "C" {
#include <lauxlib.h>
}

using Tarrock::CGameState;
using data_tests::CrLf;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Values stay in insertion order and duplicates are kept, so the record's size counts every
// AddState.
TEST(GameState, RecordsKeepValuesInOrder) {
    TempDir dir;
    CGameState s(dir.file("none.xml"));
    s.AddState("items", "key");
    s.AddState("items", "key");
    EXPECT_EQ(s.GetState("items").GetSize(), 2u);
    // RemoveStateValue drops one matching value, not every copy: 2 values become 1.
    s.RemoveStateValue("items", "key");
    EXPECT_EQ(s.GetState("items").GetSize(), 1u);
    // Removing the last value removes the state itself, so HasState turns false rather than
    // reporting an empty record.
    s.RemoveStateValue("items", "key");
    EXPECT_FALSE(s.HasState("items"));

    // SetState on a record with one value replaces it instead of appending, so the size stays 1.
    s.SetState("door", "closed");
    s.SetState("door", "open");
    EXPECT_EQ(s.GetState("door").GetSize(), 1u);
    EXPECT_EQ(s.GetState("door").Get(0), "open");
    // Get checks its index and throws std::out_of_range past the end instead of reading outside
    // the record.
    EXPECT_THROW(s.GetState("door").Get(1), std::out_of_range);

    // The third argument picks a tag; a state in one tag is not visible from another.
    s.AddState("door", "x", "Level2");
    EXPECT_TRUE(s.HasState("door", "Level2"));
    EXPECT_FALSE(s.HasState("door", "Level3"));
}

TEST(GameState, SetStateOnSeveralValuesIsReportedAndChangesNothing) {
    TempDir dir;
    // The log file is set before the failing call so that the assertion text lands in a file this
    // test can read.
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    CGameState s(dir.file("none.xml"));
    s.AddState("items", "key");
    s.AddState("items", "lamp");
    // With two values there is no single value to replace, so the call is refused, logged, and
    // leaves key and lamp in place.
    s.SetState("items", "rope");
    EXPECT_EQ(s.GetState("items").GetSize(), 2u);
    EXPECT_EQ(s.GetState("items").Get(1), "lamp");
    EXPECT_NE(ReadFile(dir.file("Log.html")).find("Assertion failed: (rec.GetSize() == 1)"), std::string::npos);
}

TEST(GameState, MissingStatesAndTags) {
    TempDir dir;
    CGameState s(dir.file("none.xml"));
    // Asking does not create anything.
    EXPECT_EQ(s.GetState("ghost", "Nowhere").GetSize(), 0u);
    EXPECT_TRUE(s.GetTags().empty());
    s.RemoveStateValue("ghost", "v", "Nowhere");
    EXPECT_TRUE(s.GetTags().empty());
    // Removing from a tag that does not exist leaves that tag, empty.
    s.RemoveState("ghost", "Empty");
    // The tag made by RemoveState exists and holds no states.
    ASSERT_EQ(s.GetTags().count("Empty"), 1u);
    EXPECT_TRUE(s.GetTags().at("Empty").empty());

    s.AddState("a", "1", "T1");
    s.AddState("b", "2", "T2");
    // Clear with a tag name empties that tag but keeps it, and other tags are untouched.
    s.Clear("T1");
    EXPECT_EQ(s.GetTags().count("T1"), 1u);
    EXPECT_FALSE(s.HasState("a", "T1"));
    EXPECT_TRUE(s.HasState("b", "T2"));
    // An empty name clears every tag and removes the tags themselves.
    s.Clear("");
    EXPECT_TRUE(s.GetTags().empty());
}

// Tags sort by byte value, so uppercase names such as Default, Empty and Z come before lowercase
// a. States sort by name, and the values of one state keep their insertion order.
TEST(GameState, SavedTextIsSortedByteWise) {
    TempDir dir;
    CGameState s(dir.file("state.xml"));
    s.AddState("items", "key");
    s.AddState("door", "open");
    s.AddState("items", "lamp");
    s.AddState("b", "1", "a");
    s.AddState("x", "2", "Z");
    // RemoveState on a missing tag creates that tag, and an empty tag is still written as a
    // self-closing element.
    s.RemoveState("none", "Empty");
    s.WriteXml();
    EXPECT_EQ(ReadFile(dir.file("state.xml")),
              CrLf("<GameState>\n"
                   "    <Data>\n"
                   "        <Tags>\n"
                   "            <Tag Name=\"Default\">\n"
                   "                <State Name=\"door\" Value=\"open\"/>\n"
                   "                <State Name=\"items\" Value=\"key\"/>\n"
                   "                <State Name=\"items\" Value=\"lamp\"/>\n"
                   "            </Tag>\n"
                   "            <Tag Name=\"Empty\"/>\n"
                   "            <Tag Name=\"Z\">\n"
                   "                <State Name=\"x\" Value=\"2\"/>\n"
                   "            </Tag>\n"
                   "            <Tag Name=\"a\">\n"
                   "                <State Name=\"b\" Value=\"1\"/>\n"
                   "            </Tag>\n"
                   "        </Tags>\n"
                   "    </Data>\n"
                   "</GameState>"));
}

TEST(GameState, RoundTripIncludingHostileValues) {
    TempDir dir;
    CGameState s(dir.file("a.xml"));
    // The values include quotes, angle brackets, an entity-like text, a line break, an empty
    // string and bytes outside ASCII, and the state name and tag carry such characters too.
    const std::string values[] = {"open", "say \"hi\"", "<b>&amp;</b>", "two\nlines", "", "caf\xC3\xA9"};
    for (const std::string& v : values) s.AddState("n\"<&>", v, "t&\"");
    s.AddState("plain", "1");
    s.RemoveState("x", "EmptyTag");
    s.SaveAs(dir.file("b.xml"));
    // SaveAs writes elsewhere but keeps the path the state was made with.
    EXPECT_EQ(s.GetPath(), dir.file("a.xml"));

    CGameState back(dir.file("b.xml"));
    // Constructing from a file loads it and takes that file's path.
    EXPECT_EQ(back.GetPath(), dir.file("b.xml"));
    ASSERT_EQ(back.GetState("n\"<&>", "t&\"").GetSize(), 6u);
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(back.GetState("n\"<&>", "t&\"").Get(i), values[i]);
    EXPECT_EQ(back.GetState("plain").Get(0), "1");
    EXPECT_EQ(back.GetTags().count("EmptyTag"), 1u);
    back.SaveAs(dir.file("c.xml"));
    // Saving what was loaded gives the same bytes, so load and save are stable for these texts.
    EXPECT_EQ(ReadFile(dir.file("c.xml")), ReadFile(dir.file("b.xml")));
}

TEST(GameState, DamagedFiles) {
    TempDir dir;
    // The loader accepts any root name and any child element names under Tags; only the Name and
    // Value attributes and the Data and Tags elements matter.
    WriteFile(dir.file("other_root.xml"),
              "<Saved><Skip/><Data><Tags><T Name=\"Default\"><S Name=\"door\" Value=\"open\"/></T></Tags></Data>"
              "<Data><Tags><T Name=\"Default\"><S Name=\"second\" Value=\"x\"/></T></Tags></Data></Saved>");
    // A tag without a Name is dropped with all its states, and states lacking Name or Value are
    // skipped while the good one is kept.
    WriteFile(dir.file("holes.xml"),
              "<GameState><Data><Tags>"
              "<Tag><State Name=\"lost\" Value=\"tag\"/></Tag>"
              "<Tag Name=\"Default\"><State Value=\"no name\"/><State Name=\"noValue\"/>"
              "<State Name=\"good\" Value=\"v\"/></Tag>"
              "</Tags></Data></GameState>");
    // Text cut off inside an element cannot be parsed.
    WriteFile(dir.file("broken.xml"), "<GameState><Data>");
    // A well-formed file with no Data element still counts as loaded.
    WriteFile(dir.file("nodata.xml"), "<GameState/>");

    CGameState s(dir.file("other_root.xml"));
    EXPECT_TRUE(s.HasState("door"));
    EXPECT_FALSE(s.HasState("second"));  // only the first "Data" counts

    // A successful load replaces all earlier content: the door state from the first file is gone.
    ASSERT_TRUE(s.Load(dir.file("holes.xml")));
    ASSERT_EQ(s.GetTags().size(), 1u);
    ASSERT_EQ(s.GetTags().at("Default").size(), 1u);
    EXPECT_TRUE(s.HasState("good"));

    EXPECT_FALSE(s.Load(dir.file("broken.xml")));
    EXPECT_FALSE(s.Load(dir.file("missing.xml")));
    EXPECT_TRUE(s.HasState("good"));  // failed loads keep what was there

    // Loading a file without Data succeeds and leaves no tags at all.
    EXPECT_TRUE(s.Load(dir.file("nodata.xml")));
    EXPECT_TRUE(s.GetTags().empty());
}

TEST(GameState, CopiesHaveTheirOwnRecords) {
    TempDir dir;
    CGameState a(dir.file("a.xml"));
    a.AddState("k", "1");
    // Copy construction and assignment copy the records themselves, so a later change to one
    // object never shows in the other.
    CGameState b(a);
    // GetState hands back b's own record, so AddValue on it changes b directly.
    b.GetState("k").AddValue("2");
    EXPECT_EQ(a.GetState("k").GetSize(), 1u);
    a = b;
    b.GetState("k").AddValue("3");
    EXPECT_EQ(a.GetState("k").GetSize(), 2u);
}

namespace {

class GameStateScriptTest : public ::testing::Test {
protected:
    // Runs a chunk; returns "" or the script error's text.
    std::string Run(const std::string& chunk) {
        lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
        std::string error;
        // A chunk that fails to compile or to run leaves its error message on the stack; it is
        // read and then popped so the shared stack stays balanced for the next Run.
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            // An error value that is not a string gives no text, so a fixed word stands in and the
            // result is never empty on failure.
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
            lua_pop(L, 1);
        }
        return error;
    }
    template <class T>
    T Global(const char* name) {
        return luabind::object_cast<T>(luabind::globals(Tarrock::CScriptManager::Instance()->GetState())[name]);
    }

    // Each test gets a fresh folder for the files its scripts name.
    TempDir dir;
};

}  // namespace

TEST_F(GameStateScriptTest, ScriptsUseTheGameState) {
    const std::string path = dir.file("script.xml");
    // The chunk exercises each bound call once and stores results in globals checked below;
    // DEFAULT_TAG_NAME is the tag used when none is given.
    ASSERT_EQ(Run("gs = CGameState('" + path + "')\n"
                  "tag = DEFAULT_TAG_NAME\n"
                  "gs:AddState('items', 'key')\n"
                  "gs:AddState('items', 'lamp', 'Default')\n"
                  "gs:SetState('door', 'open', 'Level1')\n"
                  "gs:SetState('door', 'shut', 'Level1')\n"
                  "rec = gs:GetState('items')\n"
                  "size = rec:GetSize()\n"
                  "second = rec:Get(1)\n"
                  "has = gs:HasState('door', 'Level1') and not gs:HasState('door')\n"
                  "door = gs:GetState('door', 'Level1'):Get(0)\n"
                  "missing = gs:GetState('nothing'):GetSize()\n"
                  "gs:RemoveStateValue('items', 'key')\n"
                  "gs:RemoveState('door', 'Level1')\n"
                  "gs:Save(gs:GetPath())\n"
                  "gs:Clear()\n"
                  "loaded = gs:Load(gs:GetPath())\n"
                  "afterLoad = gs:GetState('items'):Get(0)\n"
                  "own = CGameStateRecord()\n"
                  "own:AddValue('v')\n"
                  "ownHas = own:HasValue('v')\n"),
              "");
    // HasState('door') without a tag looks only at Default, which is why has is true while door
    // lives in Level1.
    EXPECT_EQ(Global<std::string>("tag"), "Default");
    EXPECT_EQ(Global<unsigned>("size"), 2u);
    EXPECT_EQ(Global<std::string>("second"), "lamp");
    EXPECT_TRUE(Global<bool>("has"));
    EXPECT_EQ(Global<std::string>("door"), "shut");
    EXPECT_EQ(Global<unsigned>("missing"), 0u);
    EXPECT_TRUE(Global<bool>("loaded"));
    // Save then Clear then Load brings back only what was saved: key was removed earlier, so lamp
    // is now first.
    EXPECT_EQ(Global<std::string>("afterLoad"), "lamp");
    EXPECT_TRUE(Global<bool>("ownHas"));
}

TEST_F(GameStateScriptTest, ScriptMistakesAreScriptErrors) {
    // gs and rec stay as globals so the following chunks can use them.
    ASSERT_EQ(Run("gs = CGameState('" + dir.file("x.xml") + "')\ngs:AddState('a', '1')\nrec = gs:GetState('a')"), "");
    // An index out of range in a script comes back as a script error, not as a C++ exception
    // escaping the call.
    EXPECT_NE(Run("return rec:Get(1)"), "");
    EXPECT_NE(Run("return gs:GetState('nothing'):Get(0)"), "");
    // A record a script holds outlives its state.
    ASSERT_EQ(Run("gs:RemoveState('a')\nkept = rec:Get(0)\nrec:AddValue('2')\nhasA = gs:HasState('a')"), "");
    // rec is still readable after its state was removed, and AddValue on it does not bring state a
    // back.
    EXPECT_EQ(Global<std::string>("kept"), "1");
    EXPECT_FALSE(Global<bool>("hasA"));
}

TEST_F(GameStateScriptTest, PlayersNameAndGameState) {
    WriteFile(dir.file("p_state.xml"),
              "<GameState><Data><Tags><Tag Name=\"Default\"><State Name=\"found\" Value=\"cup\"/></Tag></Tags>"
              "</Data></GameState>");
    // The player loads its state from the given file when constructed, so found already holds cup.
    Tarrock::SPlayer player("Ann", dir.file("p_state.xml"));
    EXPECT_FALSE(player.showAreas);
    // The global holds a pointer to the C++ player, so a script's writes reach the object itself.
    luabind::globals(Tarrock::CScriptManager::Instance()->GetState())["P"] = &player;
    ASSERT_EQ(Run("name = P.name\n"
                  "found = P.gameState:GetState('found'):Get(0)\n"
                  "P.gameState:AddState('found', 'key')\n"
                  "P.name = 'Bob'\n"),
              "");
    EXPECT_EQ(Global<std::string>("name"), "Ann");
    EXPECT_EQ(Global<std::string>("found"), "cup");
    EXPECT_EQ(player.name, "Bob");
    EXPECT_EQ(player.gameState.GetState("found").GetSize(), 2u);
}

// A save that cannot be written says so to the code and to the script that asked for
// it, and the HTML log names the file; the file that was there stays as it was.
TEST_F(GameStateScriptTest, FailedSavesAreReported) {
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    // A plain file called blocker means no folder can be made at a path beneath it.
    WriteFile(dir.file("blocker"), "not a folder");
    const std::string unreachable = dir.file("blocker/state.xml");
    CGameState s(dir.file("state.xml"));
    s.AddState("door", "open");
    EXPECT_TRUE(s.SaveAs(dir.file("state.xml")));
    EXPECT_TRUE(s.WriteXml());
    // A failed SaveAs returns false and leaves the state's path at the last good file.
    EXPECT_FALSE(s.SaveAs(unreachable));
    EXPECT_EQ(s.GetPath(), dir.file("state.xml"));
    EXPECT_NE(ReadFile(dir.file("Log.html")).find("Can't save " + unreachable), std::string::npos);

    // From a script, Save returns the same success flag as the C++ call.
    ASSERT_EQ(Run("gs = CGameState('" + dir.file("state.xml") + "')\n"
                  "saved = gs:Save(gs:GetPath())\n"
                  "lost = gs:Save('" + unreachable + "')\n"),
              "");
    EXPECT_TRUE(Global<bool>("saved"));
    EXPECT_FALSE(Global<bool>("lost"));
    EXPECT_EQ(ReadFile(dir.file("blocker")), "not a folder");
}
