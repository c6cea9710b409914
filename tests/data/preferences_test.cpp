/*
 * Tests SPreferences, the player's volume, screen and cursor settings, which live in a Preferences
 * block inside the Data element of a game state file. WriteXml and CGameState::SaveTo write into
 * the same root, and ReadXml and UpdateFile work on a file path, only touching a Preferences block
 * that sits under Data. The free function ParseBoolString decides how the stored flag texts read.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Tarrock/Saving/Player.h"
#include "Tarrock/Saving/Preferences.h"
#include "data_support.h"
#include "support/temp_dir.h"

using Tarrock::XMLDocument;
using data_tests::CrLf;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Floats are compared exactly because each expected value is the same float literal the code under
// test stored.
void ExpectPreferences(const SPreferences& p, float music, float sound, float voice, bool full, bool wide,
                       bool cursor) {
    EXPECT_EQ(p.musicVolume, music);
    EXPECT_EQ(p.soundVolume, sound);
    EXPECT_EQ(p.voiceVolume, voice);
    EXPECT_EQ(p.fullScreen, full);
    EXPECT_EQ(p.wideScreen, wide);
    EXPECT_EQ(p.customCursor, cursor);
}

}  // namespace

TEST(Preferences, NewPlayerHasTheDefaults) {
    TempDir dir;
    Tarrock::SPlayer player("Ann", dir.file("Ann_state.xml"));
    // New players start at half volume on all three channels, full screen, no wide screen and the
    // custom cursor on; a missing state file gives no tags.
    ExpectPreferences(player.preferences, 0.5f, 0.5f, 0.5f, true, false, true);
    EXPECT_TRUE(player.gameState.GetTags().empty());
}

TEST(Preferences, StateFileTextAndRoundTrip) {
    TempDir dir;
    Tarrock::CGameState state(dir.file("none.xml"));
    state.AddState("door", "open");
    SPreferences prefs;
    prefs.musicVolume = 0.7f;
    prefs.voiceVolume = 1.0f;
    prefs.fullScreen = false;
    prefs.wideScreen = true;

    XMLDocument doc("GameState");
    // SaveTo creates Data, and WriteXml puts Preferences inside that same Data, after Tags.
    state.SaveTo(*doc.GetRoot());
    prefs.WriteXml(*doc.GetRoot());
    doc.Save(dir.file("p.xml"));
    // 0.7f is stored as about 0.699999988 and written with nine significant digits, so it reads
    // back as the same float; flags are written as 0 or 1.
    EXPECT_EQ(ReadFile(dir.file("p.xml")),
              CrLf("<GameState>\n"
                   "    <Data>\n"
                   "        <Tags>\n"
                   "            <Tag Name=\"Default\">\n"
                   "                <State Name=\"door\" Value=\"open\"/>\n"
                   "            </Tag>\n"
                   "        </Tags>\n"
                   "        <Preferences>\n"
                   "            <MusicVolume>0.699999988</MusicVolume>\n"
                   "            <SoundVolume>0.5</SoundVolume>\n"
                   "            <VoiceVolume>1</VoiceVolume>\n"
                   "            <Fullscreen>0</Fullscreen>\n"
                   "            <Widescreem>1</Widescreem>\n"
                   "            <CustomCursor>1</CustomCursor>\n"
                   "        </Preferences>\n"
                   "    </Data>\n"
                   "</GameState>"));

    SPreferences back;
    back.ReadXml(dir.file("p.xml"));
    ExpectPreferences(back, 0.7f, 0.5f, 1.0f, false, true, true);
}

TEST(Preferences, PartialBlocks) {
    TempDir dir;
    // The file has no VoiceVolume, writes flags as words, gives a number with trailing letters and
    // adds an unknown Other element.
    WriteFile(dir.file("p.xml"),
              "<GameState><Data><Tags/><Preferences>"
              "<MusicVolume>0.25</MusicVolume><SoundVolume>90d</SoundVolume><Fullscreen>false</Fullscreen>"
              "<Widescreem>true</Widescreem><CustomCursor>0</CustomCursor><Other>5</Other>"
              "</Preferences></Data></GameState>");
    SPreferences p;
    p.voiceVolume = 0.9f;
    p.ReadXml(dir.file("p.xml"));
    EXPECT_EQ(p.musicVolume, 0.25f);
    // A trailing letter does not make the value rejected; the number it yields is pinned here.
    EXPECT_FLOAT_EQ(p.soundVolume, 1.5707964f);
    EXPECT_EQ(p.voiceVolume, 0.9f);  // missing: kept
    EXPECT_FALSE(p.fullScreen);
    EXPECT_TRUE(p.wideScreen);
    EXPECT_FALSE(p.customCursor);

    // Writing over the same block updates what is there and adds nothing.
    p.musicVolume = 0.1f;
    // UpdateFile rewrites only the values already in the file, so Other stays and VoiceVolume is
    // not added.
    p.UpdateFile(dir.file("p.xml"));
    const std::string text = ReadFile(dir.file("p.xml"));
    EXPECT_NE(text.find("<MusicVolume>0.100000001</MusicVolume>"), std::string::npos);
    EXPECT_NE(text.find("<Other>5</Other>"), std::string::npos);
    EXPECT_EQ(text.find("VoiceVolume"), std::string::npos);

    // Files that cannot be read and files without the block change nothing.
    SPreferences q;
    q.ReadXml(dir.file("missing.xml"));
    WriteFile(dir.file("nodata.xml"), "<GameState><Preferences><MusicVolume>0.1</MusicVolume></Preferences></GameState>");
    // A Preferences block outside Data is ignored, so the default 0.5 stays.
    q.ReadXml(dir.file("nodata.xml"));
    EXPECT_EQ(q.musicVolume, 0.5f);
    q.UpdateFile(dir.file("missing.xml"));
    // UpdateFile never creates a file that was not there.
    EXPECT_FALSE(std::ifstream(dir.file("missing.xml")).good());
}

TEST(Preferences, NothingIsWrittenWithoutData) {
    XMLDocument doc("GameState");
    // Without a Data element WriteXml adds nothing, leaving the root empty.
    SPreferences().WriteXml(*doc.GetRoot());
    EXPECT_EQ(doc.GetRoot()->GetString(""), "<GameState/>");
}

TEST(Preferences, BoolTexts) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"true", true}, {"1", true}, {"false", false}, {"0", false}, {"", false}, {" 1", true}};
    for (const Case& c : cases) EXPECT_EQ(ParseBoolString(c.text), c.value) << c.text;
}
