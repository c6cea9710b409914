// Player profiles: the checksum, saving and loading the players' files, damaged
// folders, player names that go into file names, and a save killed half-way.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "Tarrock/Saving/XmlChecksum.h"
#include "game_fixture.h"
#include "support/hang_guard.h"
#include "support/socket_file.h"

using game_tests::GameTest;
using Tarrock::SPlayer;
using Tarrock::XMLDocument;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// While set, the process kills itself at the next rename: a save interrupted after its
// new file was written and flushed, before it replaced the old one.
volatile bool gKillAtRename = false;

}  // namespace

// Stands in for the C library's rename in the whole test binary, so every rename the save code
// makes passes here. While gKillAtRename is set, SIGKILL ends the process before the real rename
// runs, so the file about to be replaced is still the old one.
extern "C" int rename(const char* from, const char* to) {
    if (gKillAtRename) ::raise(SIGKILL);
    using RenameFn = int (*)(const char*, const char*);
    // The library's own rename, found as the next definition after this one through RTLD_NEXT. The
    // static local makes the lookup run only on the first call.
    static RenameFn real = reinterpret_cast<RenameFn>(::dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

namespace {

// Entry names, not paths, of the folder's direct entries, subfolders included. With the error-code
// form of the iterator, a folder that cannot be opened gives an empty set instead of throwing.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// Each search starts one character past the last match, so overlapping matches each count: "aa" is
// found twice in "aaa", at 0 and at 1.
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The messages of the warning rows of an HTML log, in order.
std::vector<std::string> WarningRows(const std::string& log) {
    // label is the markup that ends a warning row's level cell, and close is the markup after its
    // message. What lies between them is the message as the log wrote it, with its HTML escapes
    // kept, as the &lt;b&gt; expected further down shows.
    const std::string label = "Warning:</FONT>\r\n\t\t</STRONG></FONT>", close = "\t</FONT></TD>";
    std::vector<std::string> rows;
    // Each search resumes at the start of the last message found. A label with no closing markup
    // after it ends the scan, so a row cut off at the end of the log is left out.
    for (std::size_t at = log.find(label); at != std::string::npos; at = log.find(label, at)) {
        at += label.size();
        const std::size_t end = log.find(close, at);
        if (end == std::string::npos) break;
        rows.push_back(log.substr(at, end - at));
    }
    return rows;
}

// Only the first occurrence of from is replaced; text without it comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The written form is the same 32 bits read as a signed int. For example, 0x9E377A1A is
// 2654435866, past 2^31, so it is written as 2654435866 - 2^32 = -1640531430.
TEST(Checksum, VectorsInExact32BitArithmetic) {
    struct Case {
        const char* text;
        std::uint32_t value;
        const char* written;
    };
    const Case cases[] = {
        {"", 0u, "0"},
        // One step already passes 2^31: the file holds it negative.
        {"a", 0x9E377A1Au, "-1640531430"},
        {"<X/>", 0x4A873A97u, "1250376343"},
        // Bytes above 0x7F enter as negative values (0xC3 as -61, 0xA9 as -87).
        {"\xC3\xA9", 0xCD94CFBDu, "-845885507"},
        {"Zo\xC3\xAB", 0x4AC73F19u, "1254571801"},
        {"<Profiles CurrentPlayer=\"Ann\">\n    <Player Name=\"Ann\"/>\n</Profiles>", 0x06D14CFDu, "114380029"},
    };
    // Both the sum and its text are checked for each case, and the streamed text names the case
    // that fails.
    for (const Case& c : cases) {
        EXPECT_EQ(Tarrock::ComputeTextChecksum(c.text), c.value) << c.text;
        EXPECT_EQ(Tarrock::ChecksumText(c.value), c.written) << c.text;
    }
    // A null element gives all bits set, a value apart from the empty text's 0.
    EXPECT_EQ(Tarrock::ComputeXmlChecksum(nullptr), 0xFFFFFFFFu);
}

TEST(Checksum, ElementChecksumIsOverItsTextFormAndAHighValueStillMatches) {
    XMLDocument::XMLElement element("Profiles");
    element.AddAttribute("CurrentPlayer", "Ann");
    boost::shared_ptr<XMLDocument::XMLElement> player(new XMLDocument::XMLElement("Player"));
    player->AddAttribute("Name", "Ann");
    element.AddElement(player);
    // The sum is the one the last table case gives for the Profiles text.
    EXPECT_EQ(Tarrock::ComputeXmlChecksum(&element), 0x06D14CFDu);

    // A document whose checksum is 2^31 or more, written negative and read back.
    XMLDocument doc("Players");
    boost::shared_ptr<XMLDocument::XMLElement> data(new XMLDocument::XMLElement("Data"));
    // Tries n = 0, 1, 2 and so on until a Data element's sum reaches 2^31. The loop keeps the
    // first such element, whose sum needs the negative written form.
    int n = 0;
    do {
        data.reset(new XMLDocument::XMLElement("Data"));
        data->AddAttribute("n", n++);
    } while (Tarrock::ComputeXmlChecksum(data.get()) < 0x80000000u);
    doc.GetRoot()->AddElement(data);
    boost::shared_ptr<XMLDocument::XMLElement> sum(new XMLDocument::XMLElement("Checksum"));
    // ChecksumText writes the sum signed, so this high value begins with '-', as the next line
    // checks.
    sum->AddAttribute("Value", Tarrock::ChecksumText(Tarrock::ComputeXmlChecksum(data.get())));
    doc.GetRoot()->AddElement(sum);
    EXPECT_EQ(sum->GetAttributeString("Value")[0], '-');
    // False means nothing was found damaged: the negative text reads back to the same 32-bit sum.
    EXPECT_FALSE(Tarrock::CheckXmlChecksum(doc, "Data"));
    // A root with neither the element nor a checksum passes; one without the checksum fails.
    XMLDocument empty("Players");
    EXPECT_FALSE(Tarrock::CheckXmlChecksum(empty, "Data"));
    XMLDocument unchecked("Players");
    unchecked.GetRoot()->AddElement(data);
    EXPECT_TRUE(Tarrock::CheckXmlChecksum(unchecked, "Data"));
}

// The game fixture plus one step that saves three players. Most tests below start from its files;
// some write their own.
class ProfilesTest : public GameTest {
protected:
    // Ann (current, with progress and settings), Bob and Zoë, saved.
    void SaveThreePlayers() {
        // A new manager each time, so nothing loaded earlier carries over. Its files go to the
        // data folder under the test's save folder.
        auto gm = NewManager();
        ASSERT_TRUE(gm->AddPlayer("Ann"));
        ASSERT_TRUE(gm->AddPlayer("Bob"));
        ASSERT_TRUE(gm->AddPlayer("Zo\xC3\xAB"));
        // Ann is made current before the state and the settings are set, so the setters below land
        // on her preferences. The next test finds Bob still at the default music volume.
        gm->SetCurrPlayer("Ann");
        SPlayer* ann = gm->GetCurrPlayer();
        ASSERT_NE(ann, nullptr);
        ann->gameState.AddState("items", "key");
        ann->gameState.AddState("items", "lamp");
        ann->gameState.SetState("door", "open", "Level1");
        gm->SetMusicVolume(0.7f);
        gm->SetVoiceVolume(0.25f);
        gm->SetWidescreen(true);
        gm->SetShowCustomCursor(false);
        // The save writes users.xml and one state file per player, as the next test lists.
        ASSERT_TRUE(gm->SavePlayers());
    }
};

TEST_F(ProfilesTest, SaveThenLoadGivesThePlayersBack) {
    SaveThreePlayers();
    // Each player's file is the name followed by _state.xml, and the UTF-8 name keeps its bytes.
    EXPECT_EQ(FilesIn(dir.path() + "data"),
              (std::set<std::string>{"users.xml", "Ann_state.xml", "Bob_state.xml", "Zo\xC3\xAB_state.xml"}));

    // The calls made while saving are cleared, so only those of loading are compared.
    display.calls.clear();
    auto gm = NewManager();
    EXPECT_TRUE(gm->LoadPlayers());
    EXPECT_EQ(gm->mLastPlayersLoadResult, "");
    // Players come back in the order they were added.
    ASSERT_EQ(gm->GetProfilesCount(), 3);
    EXPECT_EQ(gm->GetPlayers()[0]->name, "Ann");
    EXPECT_EQ(gm->GetPlayers()[1]->name, "Bob");
    EXPECT_EQ(gm->GetPlayers()[2]->name, "Zo\xC3\xAB");
    SPlayer* ann = gm->GetCurrPlayer();
    ASSERT_EQ(ann, gm->GetPlayer("Ann"));
    EXPECT_EQ(ann->gameState.GetState("items").GetSize(), 2u);
    EXPECT_TRUE(ann->gameState.HasState("door", "Level1"));
    EXPECT_EQ(gm->GetMusicVolume(), 0.7f);
    EXPECT_EQ(gm->GetVoiceVolume(), 0.25f);
    // The sound volume was never set, so the 0.75 default is what the save carried.
    EXPECT_EQ(gm->GetSoundVolume(), 0.75f);
    EXPECT_TRUE(gm->GetWidescreen());
    EXPECT_FALSE(gm->GetShowCustomCursor());
    // The current player's settings are applied, the wide-screen flag excepted.
    EXPECT_EQ(display.calls, (std::vector<std::string>{"full 0 message", "cursor 3"}));
    // Bob was added while no player was current and keeps the 0.5 default.
    EXPECT_EQ(gm->GetPlayer("Bob")->preferences.musicVolume, 0.5f);
}

// Without users.xml, loading still succeeds with an empty result and no players.
TEST_F(ProfilesTest, NoProfilesFileGivesNoPlayersAndTheDefaults) {
    auto gm = NewManager();
    EXPECT_TRUE(gm->LoadPlayers());
    EXPECT_EQ(gm->mLastPlayersLoadResult, "");
    EXPECT_EQ(gm->GetProfilesCount(), 0);
    // The display is told full screen without a message and wide screen off. The getters below
    // report the settings' defaults, and wide screen reads as on.
    EXPECT_EQ(display.calls, (std::vector<std::string>{"full 1 quiet", "wide 0"}));
    EXPECT_EQ(gm->GetMusicVolume(), 0.5f);
    EXPECT_EQ(gm->GetSoundVolume(), 0.75f);
    EXPECT_TRUE(gm->GetWidescreen());
    EXPECT_TRUE(gm->GetFullScreen());
}

// What a damaged save folder gives at the next start: the result text, the players
// that load, which files of "data" survive, and what the log says of it: which file was
// found damaged and why, and each file deleted for it. Other files there are never touched.
TEST_F(ProfilesTest, DamagedFoldersTable) {
    // Each case names a damage, runs it on a freshly saved folder, and lists what loading must
    // give: the result text, the players in order, the entries left in data, and the new warning
    // rows.
    struct Case {
        const char* what;
        std::function<void(const std::string& data)> damage;
        const char* result;
        std::vector<std::string> players;
        std::set<std::string> survivors;
        std::vector<std::string> log;  // the load's warning rows, in order
    };
    const std::string data = dir.path() + "data/";
    const std::string users = data + "users.xml";
    // all is every entry of data after SaveThreePlayers, plus the test's own notes.txt and sub
    // folder. none keeps only those two, which no case deletes.
    const std::set<std::string> all = {"users.xml", "Ann_state.xml", "Bob_state.xml", "Zo\xC3\xAB_state.xml",
                                       "notes.txt", "sub"};
    const std::set<std::string> none = {"notes.txt", "sub"};
    // edit gives a damage that replaces the first match of from in one file. The assertion fails
    // the case when from is missing, so a change in the saved layout shows up instead of a case
    // that changes nothing.
    auto edit = [](const std::string& file, const std::string& from, const std::string& to) {
        return [=](const std::string& data) {
            const std::string text = ReadFile(data + file);
            ASSERT_NE(text.find(from), std::string::npos) << from;
            WriteFile(data + file, Replaced(text, from, to));
        };
    };
    // truncate keeps the first half of a file, rounded down: a 101-byte file keeps 50 bytes.
    auto truncate = [](const std::string& file) {
        return [=](const std::string& data) {
            const std::string text = ReadFile(data + file);
            WriteFile(data + file, text.substr(0, text.size() / 2));
        };
    };
    // The list found damaged, then the list and every player's file deleted.
    auto listDamaged = [&](const std::string& why) {
        // The rows for a damaged users.xml: the reason, then users.xml and each player's file
        // deleted, in that order and with full paths.
        return std::vector<std::string>{
            "The players' list " + users + " is damaged (" + why +
                "): it is deleted with every player's file, and the game starts without players",
            "Deleted " + users, "Deleted " + data + "Ann_state.xml", "Deleted " + data + "Bob_state.xml",
            "Deleted " + data + "Zo\xC3\xAB_state.xml"};
    };
    auto playerDamaged = [&](const std::string& name, const std::string& why) {
        const std::string file = data + name + "_state.xml";
        // The rows for one damaged player's file: the reason, then that file's deletion.
        return std::vector<std::string>{"Player " + name + "'s file " + file + " is damaged (" + why +
                                            "): the player is left out",
                                        "Deleted " + file};
    };
    const std::string checksum = "its checksum does not match";
    const std::vector<Case> cases = {
        {"untouched", [](const std::string&) {}, "", {"Ann", "Bob", "Zo\xC3\xAB"}, all, {}},
        {"indentation changed", edit("users.xml", "\r\n        <Player", "\r\n  <Player"), "",
         {"Ann", "Bob", "Zo\xC3\xAB"}, all, {}},
        {"Checksum before Profiles",
         [](const std::string& data) {
             // Moves the whole Checksum line in front of the Profiles line. The expected result is
             // unchanged, so the order of the two elements does not matter to loading.
             std::string text = ReadFile(data + "users.xml");
             const size_t sum = text.find("    <Checksum");
             // end is just past the CR LF that closes the Checksum line, so the line moves with
             // its line end.
             const size_t end = text.find("\r\n", sum) + 2;
             const std::string line = text.substr(sum, end - sum);
             text.erase(sum, end - sum);
             text.insert(text.find("    <Profiles"), line);
             WriteFile(data + "users.xml", text);
         },
         "", {"Ann", "Bob", "Zo\xC3\xAB"}, all, {}},
        {"player name edited", edit("users.xml", "Name=\"Bob\"", "Name=\"Rob\""), "profiles list corrupted", {}, none,
         listDamaged(checksum)},
        {"current player edited", edit("users.xml", "CurrentPlayer=\"Ann\"", "CurrentPlayer=\"Bob\""),
         "profiles list corrupted", {}, none, listDamaged(checksum)},
        {"profiles file truncated", truncate("users.xml"), "profiles list corrupted", {}, none,
         listDamaged("Error parsing Element at row 4, column 17")},
        // The parser's complaint, with where it found it.
        {"an end tag of the profiles file misspelt", edit("users.xml", "</Profiles>", "</Profile>"),
         "profiles list corrupted", {}, none, listDamaged("Error reading end tag at row 6, column 5")},
        {"profiles file without Profiles", [](const std::string& data) { WriteFile(data + "users.xml", "<Players/>"); },
         "profiles list corrupted", {}, all,
         {"The players' list " + users +
          " holds no Profiles element: the game starts without players, and no file is deleted"}},
        // No missing list: nothing is deleted, and the list is kept for a later start.
        {"profiles file that cannot be read",
         [](const std::string& data) {
             // users.xml becomes a link to the process's own memory file. The file opens, but its
             // first read fails with EIO, as the expected row says.
             std::remove((data + "users.xml").c_str());
             ASSERT_EQ(symlink("/proc/self/mem", (data + "users.xml").c_str()), 0);
         },
         "", {}, all,
         {"The players' list " + users + " can't be read (can't read the file: " + std::strerror(EIO) +
          "): the game starts without players, and the list is not written over"}},
        {"profiles file cut to its first '<'", [](const std::string& data) { WriteFile(data + "users.xml", "<"); },
         "profiles list corrupted", {}, none, listDamaged("no element in it")},
        {"state file truncated", truncate("Bob_state.xml"), "profile corrupted:Bob", {"Ann", "Zo\xC3\xAB"},
         {"users.xml", "Ann_state.xml", "Zo\xC3\xAB_state.xml", "notes.txt", "sub"},
         playerDamaged("Bob", "Error reading end tag at row 8, column 5")},
        {"state file cut inside its declaration",
         [](const std::string& data) { WriteFile(data + "Bob_state.xml", "<?xml version=\"1.0\""); },
         "profile corrupted:Bob", {"Ann", "Zo\xC3\xAB"},
         {"users.xml", "Ann_state.xml", "Zo\xC3\xAB_state.xml", "notes.txt", "sub"},
         playerDamaged("Bob", "no element in it")},
        {"state value edited", edit("Ann_state.xml", "Value=\"lamp\"", "Value=\"lamb\""), "profile corrupted:Ann",
         {"Bob", "Zo\xC3\xAB"}, {"users.xml", "Bob_state.xml", "Zo\xC3\xAB_state.xml", "notes.txt", "sub"},
         playerDamaged("Ann", checksum)},
        // Nothing to delete.
        {"state file missing", [](const std::string& data) { std::remove((data + "Bob_state.xml").c_str()); },
         "profile corrupted:Bob", {"Ann", "Zo\xC3\xAB"},
         {"users.xml", "Ann_state.xml", "Zo\xC3\xAB_state.xml", "notes.txt", "sub"},
         {"Player Bob's file " + data + "Bob_state.xml can't be read (can't open the file: " + std::strerror(ENOENT) +
          "): the player is left out"}},
        {"two state files damaged: the last one is told",
         [&](const std::string& data) {
             truncate("Ann_state.xml")(data);
             truncate("Zo\xC3\xAB_state.xml")(data);
         },
         "profile corrupted:Zo\xC3\xAB", {"Bob"}, {"users.xml", "Bob_state.xml", "notes.txt", "sub"},
         [&] {
             std::vector<std::string> rows = playerDamaged("Ann", "Error reading end tag at row 13, column 5");
             for (const std::string& row : playerDamaged("Zo\xC3\xAB", "Error reading end tag at row 8, column 5"))
                 rows.push_back(row);
             return rows;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty data folder, so no damage carries over to the next case.
        std::filesystem::remove_all(dir.path() + "data");
        SaveThreePlayers();
        WriteFile(data + "notes.txt", "mine");
        std::filesystem::create_directory(data + "sub");
        WriteFile(data + "sub/Sub_state.xml", "kept");
        c.damage(data);
        // The log already holds rows from earlier saves and cases; only the rows after this count
        // are compared.
        const std::size_t warned = WarningRows(ReadFile(dir.file("Log.html"))).size();

        // Loading must leave the working folder as it found it.
        const auto cwd = std::filesystem::current_path();
        auto gm = NewManager();
        EXPECT_TRUE(gm->LoadPlayers());
        EXPECT_EQ(std::filesystem::current_path(), cwd);
        EXPECT_EQ(gm->mLastPlayersLoadResult, c.result);
        std::vector<std::string> names;
        for (SPlayer* p : gm->GetPlayers()) names.push_back(p->name);
        EXPECT_EQ(names, c.players);
        EXPECT_EQ(FilesIn(data), c.survivors);
        // The file in sub is named like a state file, yet it is kept in every case.
        EXPECT_TRUE(std::filesystem::exists(data + "sub/Sub_state.xml"));
        // A damaged current player is not current; the others keep their files.
        if (c.players.empty() || c.players[0] != "Ann") {
            EXPECT_EQ(gm->GetCurrPlayer(), nullptr);
        }
        const std::vector<std::string> rows = WarningRows(ReadFile(dir.file("Log.html")));
        // min keeps the start inside rows even if the log now holds fewer warning rows than were
        // counted before.
        EXPECT_EQ(std::vector<std::string>(rows.begin() + std::min(warned, rows.size()), rows.end()), c.log);
    }
}

// A players' list that is there but cannot be read names players all the same: no save
// writes over it, however many players the game has since, and each save says why.
TEST_F(ProfilesTest, AListThatCannotBeReadIsNeverWrittenOver) {
    SaveThreePlayers();
    const std::string users = Data("users.xml");
    // The real list is replaced by the link below, while the three players' files stay.
    std::filesystem::remove(users);
    // A file of the system's own whose first bytes cannot be read.
    ASSERT_EQ(symlink("/proc/self/mem", users.c_str()), 0);
    auto gm = NewManager();
    gm->LoadPlayers();
    // The unreadable list gives no players, yet it stays in place.
    EXPECT_EQ(gm->GetProfilesCount(), 0);
    // Dan is a player the list lacks, so every save below has something the list would need.
    ASSERT_TRUE(gm->AddPlayer("Dan"));
    const std::string why = "the players' list could not be read (can't read the file: " +
                            std::string(std::strerror(EIO)) + "), so it is not written over";
    // Two saves in a row both fail with the same reason, and the log count below checks that each
    // wrote its own row.
    for (int save = 0; save < 2; ++save) {
        EXPECT_FALSE(gm->SavePlayers());
        EXPECT_EQ(gm->mLastPlayersSaveResult, why);
    }
    std::error_code ec;
    // The link still names its target only if no save replaced it with a file.
    EXPECT_EQ(std::filesystem::read_symlink(users, ec), "/proc/self/mem") << "the list was written over";
    // Dan's state file is written by the failed saves; only the list is held back.
    EXPECT_EQ(FilesIn(dir.path() + "data"), (std::set<std::string>{"users.xml", "Ann_state.xml", "Bob_state.xml",
                                                                   "Zo\xC3\xAB_state.xml", "Dan_state.xml"}));
    EXPECT_EQ(Occurrences(ReadFile(dir.file("Log.html")), "Can't save " + gm->GetProfilesFile() + ": " + why), 2u);

    // Readable again, it gives its players back at the next start.
    std::filesystem::remove(users);
    SaveThreePlayers();
    gm = NewManager();
    gm->LoadPlayers();
    EXPECT_EQ(gm->GetProfilesCount(), 3);
    EXPECT_TRUE(gm->SavePlayers());
}

TEST_F(ProfilesTest, InvalidNamesAreRefusedAndOrdinaryNamesKeepTheirFileNames) {
    // One byte over the limit. The ordinary list below holds a name of exactly the limit.
    const std::string tooLong(SPlayer::kMaxNameLength + 1, 'a');
    // Path separators, dot names, a leading dot, control characters, characters some file systems
    // refuse, and an embedded NUL: the last string is 5 bytes, n u l, a NUL, then x.
    const std::vector<std::string> invalid = {"",      tooLong, "a/b",     "a\\b", "..",     "a..b", "../x",
                                              ".hidden", "tab\t", "bell\x07", "del\x7F", "a<b",  "a>b",  "a:b",
                                              "a\"b",  "a|b",   "a?b",     "a*b",  std::string("nul\0x", 5)};
    auto gm = NewManager();
    for (const std::string& name : invalid) EXPECT_FALSE(gm->AddPlayer(name)) << name;
    EXPECT_EQ(gm->GetProfilesCount(), 0);

    // A space, a single dot between letters, non-ASCII bytes and an apostrophe are all kept in
    // file names as they are.
    const std::vector<std::string> ordinary = {"Ann", "Mary Jane", "a.b", "Zo\xC3\xAB", "O'Neil",
                                               std::string(SPlayer::kMaxNameLength, 'b')};
    for (const std::string& name : ordinary) EXPECT_TRUE(gm->AddPlayer(name)) << name;
    ASSERT_TRUE(gm->SavePlayers());
    for (const std::string& name : ordinary)
        EXPECT_TRUE(std::filesystem::exists(Data(name + "_state.xml"))) << name;
}

// A profiles list as a hand edit that recomputed its checksum leaves it.
void WriteProfilesList(const std::string& path, const std::string& current, const std::vector<std::string>& names) {
    // Built as the game saves a list: a Players root holding Profiles, then a Checksum over
    // Profiles written with ChecksumText. Any names, even ones the game refuses, therefore pass
    // the checksum.
    XMLDocument doc("Players");
    boost::shared_ptr<XMLDocument::XMLElement> list(new XMLDocument::XMLElement("Profiles"));
    list->AddAttribute("CurrentPlayer", current);
    for (const std::string& name : names) {
        boost::shared_ptr<XMLDocument::XMLElement> p(new XMLDocument::XMLElement("Player"));
        p->AddAttribute("Name", name);
        list->AddElement(p);
    }
    doc.GetRoot()->AddElement(list);
    boost::shared_ptr<XMLDocument::XMLElement> sum(new XMLDocument::XMLElement("Checksum"));
    sum->AddAttribute("Value", Tarrock::ChecksumText(Tarrock::ComputeXmlChecksum(list.get())));
    doc.GetRoot()->AddElement(sum);
    // A failed assertion returns only from this helper; the calling test goes on.
    ASSERT_TRUE(doc.Save(path));
}

TEST_F(ProfilesTest, LoadingSkipsInvalidNamesAndDeletesNothingForThem) {
    // A profiles list with a valid checksum naming a file outside the folder.
    WriteFile(dir.file("victim_state.xml"), "outside");
    std::filesystem::create_directories(dir.path() + "data");
    // ../victim comes first and is current; Ann is the only valid entry.
    WriteProfilesList(Data("users.xml"), "../victim", {"../victim", "<b>", "Ann"});
    {
        auto first = NewManager();
        ASSERT_TRUE(first->AddPlayer("Ann"));
        // Only Ann's state file is written, directly; no SavePlayers runs, so the hand-made list
        // is what loads.
        first->GetPlayer("Ann")->WriteStateFile(Data("Ann_state.xml"));
    }

    auto gm = NewManager();
    gm->LoadPlayers();
    // The result names the last entry left out, <b>.
    EXPECT_EQ(gm->mLastPlayersLoadResult, "profile corrupted:<b>");
    ASSERT_EQ(gm->GetProfilesCount(), 1);
    EXPECT_EQ(gm->GetPlayers()[0]->name, "Ann");
    // The current entry was left out, so no player is current.
    EXPECT_EQ(gm->GetCurrPlayer(), nullptr);
    // The file outside data is neither written over nor deleted.
    EXPECT_EQ(ReadFile(dir.file("victim_state.xml")), "outside");
    // The log names each entry left out, as text.
    const std::string leftOut = ", which can't be a file name: the player is left out";
    EXPECT_EQ(WarningRows(ReadFile(dir.file("Log.html"))),
              (std::vector<std::string>{"The players' list names ../victim" + leftOut,
                                        "The players' list names &lt;b&gt;" + leftOut}));
}

// A second entry of a name would load the same file again and save that stale copy
// over the progress the first one made.
TEST_F(ProfilesTest, APlayerListedTwiceLoadsOnceAndKeepsTheSessionsProgress) {
    SaveThreePlayers();
    // Ann and Bob are each listed twice, and each duplicate comes after the first entry.
    WriteProfilesList(Data("users.xml"), "Ann", {"Ann", "Bob", "Ann", "Zo\xC3\xAB", "Bob"});
    {
        auto gm = NewManager();
        gm->LoadPlayers();
        EXPECT_EQ(gm->mLastPlayersLoadResult, "");
        std::vector<std::string> names;
        for (SPlayer* p : gm->GetPlayers()) names.push_back(p->name);
        EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Zo\xC3\xAB"}));
        ASSERT_NE(gm->GetCurrPlayer(), nullptr);
        EXPECT_EQ(gm->GetCurrPlayer(), gm->GetPlayer("Ann"));
        // The new state shows whether the Ann saved next is this session's copy.
        gm->GetCurrPlayer()->gameState.AddState("found", "quill");
        ASSERT_TRUE(gm->SavePlayers());
    }
    const std::string log = ReadFile(dir.file("Log.html"));
    // Each doubled name gets its own log row.
    for (const char* name : {"Ann", "Bob"})
        EXPECT_NE(log.find(std::string("names ") + name + " more than once"), std::string::npos) << name << "\n" << log;
    const std::string users = ReadFile(Data("users.xml"));
    // find and rfind agree only when Name="Ann" appears once, so the saved list holds no
    // duplicate.
    EXPECT_EQ(users.find("Name=\"Ann\""), users.rfind("Name=\"Ann\"")) << users;

    auto gm = NewManager();
    gm->LoadPlayers();
    EXPECT_EQ(gm->GetProfilesCount(), 3);
    ASSERT_NE(gm->GetPlayer("Ann"), nullptr);
    EXPECT_TRUE(gm->GetPlayer("Ann")->gameState.HasState("found")) << "the stale copy was saved over the progress";
    EXPECT_TRUE(gm->GetPlayer("Ann")->gameState.HasState("door", "Level1"));
}

// A pipe where a players' file belongs is no file: nothing waits for a writer.
TEST_F(ProfilesTest, PipesInPlaceOfThePlayersFilesAreNeverWaitedOn) {
    struct Case {
        const char* file;
        const char* result;
        std::vector<std::string> players;
    };
    // A pipe for the list gives no players and an empty result. A pipe for Bob's file leaves only
    // Bob out.
    const Case cases[] = {
        {"users.xml", "", {}},
        {"Bob_state.xml", "profile corrupted:Bob", {"Ann", "Zo\xC3\xAB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(dir.path() + "data");
        SaveThreePlayers();
        std::filesystem::remove(Data(c.file));
        // The pipe has no writer, so opening it for reading in the ordinary way would wait.
        ASSERT_EQ(mkfifo(Data(c.file).c_str(), 0600), 0);
        auto gm = NewManager();
        EXPECT_TRUE(testing_support::ReturnsWithoutBlocking([&] { gm->LoadPlayers(); }));
        EXPECT_EQ(gm->mLastPlayersLoadResult, c.result);
        std::vector<std::string> names;
        for (SPlayer* p : gm->GetPlayers()) names.push_back(p->name);
        EXPECT_EQ(names, c.players);
    }
}

// A pipe, socket or device at a player's save path, or a link to one, is someone else's:
// whatever the game does with that player, it stays, and the log names it. The player
// whose file it is loads as one whose file cannot be read.
TEST_F(ProfilesTest, NoFileAtAPlayersPathIsEverDeletedOrReplaced) {
    namespace fs = std::filesystem;
    const std::string bob = Data("Bob_state.xml");
    const std::string elsewhere = dir.file("elsewhere");
    // Each kind makes something that is not a save file at Bob's path. The handle it returns is
    // kept until the end of the pass, and a null handle means it could not be made.
    const struct {
        const char* what;
        const char* logged;  // what the log calls it
        std::function<std::shared_ptr<void>()> make;
    } kinds[] = {
        {"a FIFO", "a named pipe", [&] { return mkfifo(bob.c_str(), 0600) == 0 ? std::make_shared<int>(0) : nullptr; }},
        {"a socket", "a socket",
         [&]() -> std::shared_ptr<void> {
             auto socket = std::make_shared<testing_support::SocketFile>(bob);
             return socket->Bound() ? socket : nullptr;
         }},
        {"a link to a FIFO", "a named pipe",
         [&]() -> std::shared_ptr<void> {
             fs::remove(elsewhere);
             // The pipe from an earlier pass lives outside data, so it is removed first for mkfifo
             // to make it again.
             if (mkfifo(elsewhere.c_str(), 0600) != 0 || symlink(elsewhere.c_str(), bob.c_str()) != 0) return nullptr;
             return std::make_shared<int>(0);
         }},
        {"a link to a device", "a device",
         [&] { return symlink("/dev/null", bob.c_str()) == 0 ? std::make_shared<int>(0) : nullptr; }},
    };
    const struct {
        const char* what;
        // Runs with Bob's file in place, on the manager that loaded the three players (or
        // a new one); the players the manager holds after it.
        std::function<std::vector<std::string>(std::unique_ptr<CGameManager>&)> run;
    } uses[] = {
        {"loading a list that names the player",
         [&](std::unique_ptr<CGameManager>& gm) {
             // A fresh manager loads the list: Bob is left out as unreadable, and the save that
             // follows must still succeed.
             gm = NewManager();
             EXPECT_TRUE(testing_support::ReturnsWithoutBlocking([&] { gm->LoadPlayers(); }));
             EXPECT_EQ(gm->mLastPlayersLoadResult, "profile corrupted:Bob");
             EXPECT_TRUE(gm->SavePlayers());
             return std::vector<std::string>{"Ann", "Zo\xC3\xAB"};
         }},
        {"loading a damaged list",
         [&](std::unique_ptr<CGameManager>& gm) {
             // Renaming the first Ann breaks the list's checksum, so the list and the players'
             // files are deleted, all but what stands at Bob's path.
             WriteFile(Data("users.xml"), Replaced(ReadFile(Data("users.xml")), "Ann", "Anna"));
             gm = NewManager();
             gm->LoadPlayers();
             EXPECT_EQ(gm->mLastPlayersLoadResult, "profiles list corrupted");
             EXPECT_FALSE(fs::exists(Data("Ann_state.xml"))) << "a save file of the damaged list stays";
             return std::vector<std::string>{};
         }},
        {"adding the player",
         [&](std::unique_ptr<CGameManager>& gm) {
             // Bob is deleted and added again on the manager that loaded him, so both steps meet
             // what stands at his path.
             EXPECT_TRUE(gm->DeletePlayer("Bob"));
             EXPECT_TRUE(gm->AddPlayer("Bob"));
             // Its file cannot be written: the save fails and says so.
             EXPECT_FALSE(gm->SavePlayers());
             EXPECT_EQ(gm->mLastPlayersSaveResult, "not a regular file");
             return std::vector<std::string>{"Ann", "Zo\xC3\xAB", "Bob"};
         }},
        {"deleting the player",
         [&](std::unique_ptr<CGameManager>& gm) {
             EXPECT_TRUE(gm->DeletePlayer("Bob"));
             return std::vector<std::string>{"Ann", "Zo\xC3\xAB"};
         }},
    };
    // Every kind is tried with every use: sixteen passes.
    for (const auto& kind : kinds) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(kind.what) + ", " + use.what);
            fs::remove_all(dir.path() + "data");
            SaveThreePlayers();
            auto gm = NewManager();
            // The manager loads the three players while Bob's file is still a save file; only then
            // does the file give way to the kind's thing.
            gm->LoadPlayers();
            fs::remove(bob);
            const std::shared_ptr<void> held = kind.make();
            ASSERT_TRUE(held) << "could not be made";
            struct stat before;
            // lstat describes a link itself, not its target, so the inode and mode compared below
            // are those of what stands at the path.
            ASSERT_EQ(lstat(bob.c_str(), &before), 0);
            // The log may already name it from an earlier pass, so the count must grow during this
            // pass.
            const std::size_t saidBefore =
                Occurrences(ReadFile(dir.file("Log.html")),
                            "Bob_state.xml is " + std::string(kind.logged) + ", not a save file; it is left as it is");

            const std::vector<std::string> expected = use.run(gm);
            std::vector<std::string> names;
            for (SPlayer* p : gm->GetPlayers()) names.push_back(p->name);
            EXPECT_EQ(names, expected);
            struct stat after;
            ASSERT_EQ(lstat(bob.c_str(), &after), 0) << "it was deleted";
            // A new entry under the same name would have a new inode.
            EXPECT_EQ(after.st_ino, before.st_ino) << "it was replaced";
            EXPECT_EQ(after.st_mode, before.st_mode);
            const std::string log = ReadFile(dir.file("Log.html"));
            const std::string said = "Bob_state.xml is " + std::string(kind.logged) + ", not a save file; it is left as it is";
            EXPECT_GT(Occurrences(log, said), saidBefore) << log;
        }
    }
}

TEST_F(ProfilesTest, AddAndDeletePlayers) {
    std::filesystem::create_directories(dir.path() + "data");
    // A stale file that adding Bob must remove.
    WriteFile(Data("Bob_state.xml"), "stale");
    auto gm = NewManager();
    // Full screen is on, and Bob, added below, takes it into his settings.
    display.fullScreen = true;
    ASSERT_TRUE(gm->AddPlayer("Ann"));
    gm->SetCurrPlayer("Ann");
    gm->SetMusicVolume(0.3f);
    ASSERT_TRUE(gm->SavePlayers());
    const std::string annFile = ReadFile(Data("Ann_state.xml"));

    // An existing name leaves that player's file alone; a new one deletes a stale file.
    EXPECT_FALSE(gm->AddPlayer("Ann"));
    // The refused add leaves Ann's saved file byte for byte.
    EXPECT_EQ(ReadFile(Data("Ann_state.xml")), annFile);
    ASSERT_TRUE(gm->AddPlayer("Bob"));
    EXPECT_FALSE(std::filesystem::exists(Data("Bob_state.xml")));
    // A new player takes the current settings; it is not made current.
    SPlayer* bob = gm->GetPlayer("Bob");
    EXPECT_EQ(bob->preferences.musicVolume, 0.3f);
    EXPECT_TRUE(bob->preferences.fullScreen);
    EXPECT_EQ(gm->GetCurrPlayer()->name, "Ann");
    // Bob's own voice volume, which the manager reports once Bob is current.
    bob->preferences.voiceVolume = 0.1f;

    // Deleting a player that is not current leaves the current one.
    ASSERT_TRUE(gm->AddPlayer("Cy"));
    EXPECT_TRUE(gm->DeletePlayer("Cy"));
    EXPECT_EQ(gm->GetCurrPlayer()->name, "Ann");
    // A second delete of the same name finds no player and returns false.
    EXPECT_FALSE(gm->DeletePlayer("Cy"));

    // Deleting the current one makes the first remaining current, with its settings.
    EXPECT_TRUE(gm->DeletePlayer("Ann"));
    EXPECT_FALSE(std::filesystem::exists(Data("Ann_state.xml")));
    ASSERT_EQ(gm->GetCurrPlayer(), bob);
    EXPECT_EQ(gm->GetVoiceVolume(), 0.1f);
    EXPECT_TRUE(gm->DeletePlayer("Bob"));
    // With no player left, none is current.
    EXPECT_EQ(gm->GetCurrPlayer(), nullptr);
    EXPECT_EQ(gm->GetProfilesCount(), 0);
}

// Names are told apart by case, and so are their files: whatever is done to "bob",
// in whatever order, Bob's progress stays, and either can be deleted without the other.
TEST_F(ProfilesTest, NamesDifferingOnlyInCaseKeepAFileEach) {
    // bothSaved adds bob with one item of its own and saves, so data holds both files and the list
    // holds both names.
    auto bothSaved = [](CGameManager& gm) {
        gm.AddPlayer("bob");
        gm.GetPlayer("bob")->gameState.AddState("items", "bob's own");
        gm.SavePlayers();
    };
    struct Case {
        const char* what;
        std::function<void(CGameManager&)> act;
        std::set<std::string> files;       // of "data" afterwards
        std::vector<std::string> players;  // loaded at the next start
        std::string loadResult;
    } cases[] = {
        {"add only", [](CGameManager& gm) { gm.AddPlayer("bob"); }, {"users.xml", "Bob_state.xml"}, {"Bob"}, ""},
        {"add and save",
         [](CGameManager& gm) {
             gm.AddPlayer("bob");
             gm.SavePlayers();
         },
         {"users.xml", "Bob_state.xml", "bob_state.xml"}, {"Bob", "bob"}, ""},
        {"add then delete",
         [](CGameManager& gm) {
             gm.AddPlayer("bob");
             gm.DeletePlayer("bob");
         },
         {"users.xml", "Bob_state.xml"}, {"Bob"}, ""},
        // Deleted without a save: the list still names the deleted one.
        {"both saved, bob deleted",
         [&](CGameManager& gm) {
             bothSaved(gm);
             gm.DeletePlayer("bob");
         },
         {"users.xml", "Bob_state.xml"}, {"Bob"}, "profile corrupted:bob"},
        {"both saved, Bob deleted",
         [&](CGameManager& gm) {
             bothSaved(gm);
             gm.DeletePlayer("Bob");
         },
         {"users.xml", "bob_state.xml"}, {"bob"}, "profile corrupted:Bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path() + "data");
        {
            auto gm = NewManager();
            ASSERT_TRUE(gm->AddPlayer("Bob"));
            gm->GetPlayer("Bob")->gameState.AddState("items", "key");
            gm->GetPlayer("Bob")->gameState.AddState("items", "lamp");
            ASSERT_TRUE(gm->SavePlayers());
        }
        const std::string bobsFile = ReadFile(Data("Bob_state.xml"));
        {
            auto gm = NewManager();
            gm->LoadPlayers();
            // The case acts on a manager that has loaded Bob, and that manager ends before the
            // files are checked.
            c.act(*gm);
        }
        EXPECT_EQ(FilesIn(dir.path() + "data"), c.files);
        // Whenever Bob's file survives, its bytes are the ones saved before the case ran.
        if (c.files.count("Bob_state.xml")) {
            EXPECT_EQ(ReadFile(Data("Bob_state.xml")), bobsFile);
        }

        auto gm = NewManager();
        gm->LoadPlayers();
        EXPECT_EQ(gm->mLastPlayersLoadResult, c.loadResult);
        std::vector<std::string> names;
        for (SPlayer* p : gm->GetPlayers()) names.push_back(p->name);
        EXPECT_EQ(names, c.players);
        if (SPlayer* bob = gm->GetPlayer("Bob")) {
            EXPECT_EQ(bob->gameState.GetState("items").GetSize(), 2u);
        }
        if (SPlayer* bob = gm->GetPlayer("bob")) {
            // bob loads alone only in the bothSaved cases, with its one item. When both names
            // load, bob was saved with no items.
            EXPECT_EQ(bob->gameState.GetState("items").GetSize(), c.players.size() == 1 ? 1u : 0u);
        }
    }
}

TEST_F(ProfilesTest, RefusedFullScreenIsWhatThePlayerKeeps) {
    SaveThreePlayers();
    {
        auto gm = NewManager();
        gm->LoadPlayers();
        // Ann's saved setting asks for full screen.
        gm->GetCurrPlayer()->preferences.fullScreen = true;
        gm->SavePlayers();
    }
    // From here on the display refuses full screen, so loading must keep what the display reports,
    // not what was asked.
    display.refuseFullScreen = true;
    auto gm = NewManager();
    gm->LoadPlayers();
    EXPECT_FALSE(gm->GetCurrPlayer()->preferences.fullScreen);
    EXPECT_FALSE(gm->GetFullScreen());
}

// A script saving its player's state the only way it can must not lose the player.
TEST_F(ProfilesTest, ScriptSaveOfAPlayersStateKeepsThePlayer) {
    SaveThreePlayers();
    {
        auto gm = NewManager();
        gm->LoadPlayers();
        // The script writes only the state file, at the path the state reports. The next load must
        // still accept Ann's file, with the settings it holds.
        Tarrock::CScriptManager::Instance()->RunString(
            "local p = GM:GetCurrPlayer()\n"
            "p.gameState:AddState('saved', 'by script')\n"
            "p.gameState:Save(p.gameState:GetPath())\n");
    }
    auto gm = NewManager();
    gm->LoadPlayers();
    EXPECT_EQ(gm->mLastPlayersLoadResult, "");
    ASSERT_NE(gm->GetPlayer("Ann"), nullptr);
    EXPECT_TRUE(gm->GetPlayer("Ann")->gameState.HasState("saved"));
    EXPECT_EQ(gm->GetMusicVolume(), 0.7f) << "the settings went out with the state";
}

// A save that cannot write a file says why in the last players save result, for the
// scripts to tell the player: the first file's reason; a save that writes every file
// leaves it empty again.
TEST_F(ProfilesTest, AFailedSaveKeepsItsReasonUntilASaveSucceeds) {
    namespace fs = std::filesystem;
    enum Stands { kFile, kFolder, kFifo };
    const struct {
        const char* what;
        std::string blocked;  // where something stands that no save writes through
        Stands stands;        // what stands there
        std::string reason;   // how the reason begins
    } cases[] = {
        {"a file where the players' folder should be", "data", kFile, "can't create the folder: "},
        {"a folder where the players list should be", "data/users.xml", kFolder,
         "can't replace the file: " + std::string(std::strerror(EISDIR))},
        // Someone's pipe is not the players list: it stays and the save fails.
        {"a FIFO where the players list should be", "data/users.xml", kFifo, "not a regular file"},
        {"a FIFO where a player's file should be", "data/Ann_state.xml", kFifo, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() + "data");
        auto gm = NewManager();
        ASSERT_TRUE(gm->AddPlayer("Ann"));
        ASSERT_TRUE(gm->SavePlayers());
        EXPECT_EQ(gm->mLastPlayersSaveResult, "");
        // where is data itself or a file in it, under the test's folder.
        const std::string where = dir.path() + c.blocked;
        // Whatever stood there is cleared, and then the case's blocker takes its place.
        fs::remove_all(where);
        if (c.stands == kFolder) fs::create_directories(where);
        else if (c.stands == kFifo) ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0);
        else WriteFile(where, "in the way");
        EXPECT_FALSE(gm->SavePlayers());
        // rfind from position 0 checks that the result begins with the reason. The folder case's
        // reason goes on with the system's error text.
        EXPECT_EQ(gm->mLastPlayersSaveResult.rfind(c.reason, 0), 0u) << gm->mLastPlayersSaveResult;
        if (c.stands == kFifo) {
            // The pipe is still there after the failed save.
            EXPECT_TRUE(fs::is_fifo(where));
        }
        // With the blocker gone, the same manager's next save succeeds and clears the reason.
        fs::remove_all(where);
        EXPECT_TRUE(gm->SavePlayers());
        EXPECT_EQ(gm->mLastPlayersSaveResult, "");
    }
}

TEST_F(ProfilesTest, SaveKilledBetweenWriteAndRenameKeepsTheOldFiles) {
    SaveThreePlayers();
    const std::string users = ReadFile(Data("users.xml"));
    const std::string ann = ReadFile(Data("Ann_state.xml"));

    // The save runs in a child process, so its SIGKILL ends only the child, and the parent checks
    // the files the child left.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto gm = NewManager();
        gm->LoadPlayers();
        gm->GetCurrPlayer()->gameState.AddState("lost", "yes");
        gm->AddPlayer("Dan");
        // From here the first rename the save makes kills the child: after a new file is written,
        // and before it replaces an old one.
        gKillAtRename = true;
        // If the save never renames, the child exits normally and the check below fails.
        gm->SavePlayers();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only a child killed by SIGKILL shows that the rename was reached.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not interrupted";

    // Both files still hold their bytes from before the child's save.
    EXPECT_EQ(ReadFile(Data("users.xml")), users);
    EXPECT_EQ(ReadFile(Data("Ann_state.xml")), ann);
    auto gm = NewManager();
    gm->LoadPlayers();
    EXPECT_EQ(gm->mLastPlayersLoadResult, "");
    EXPECT_EQ(gm->GetProfilesCount(), 3);
    // Dan was added only in the child and is not in the kept list.
    EXPECT_EQ(gm->GetPlayer("Dan"), nullptr);
    ASSERT_NE(gm->GetPlayer("Ann"), nullptr);
    EXPECT_FALSE(gm->GetPlayer("Ann")->gameState.HasState("lost"));
}

TEST_F(ProfilesTest, SettingsWithoutAndWithACurrentPlayer) {
    auto gm = NewManager();
    // Defaults without a current player; a new player's wide screen is off all the same.
    EXPECT_EQ(gm->GetMusicVolume(), 0.5f);
    EXPECT_EQ(gm->GetSoundVolume(), 0.75f);
    EXPECT_EQ(gm->GetVoiceVolume(), 0.75f);
    EXPECT_TRUE(gm->GetFullScreen());
    EXPECT_TRUE(gm->GetWidescreen());
    EXPECT_TRUE(gm->GetShowCustomCursor());
    ASSERT_TRUE(gm->AddPlayer("Ann"));
    gm->SetCurrPlayer("Ann");
    EXPECT_FALSE(gm->GetWidescreen());

    display.calls.clear();
    // Points the core at an ini file in the test's folder, so the setters below write to it.
    engine->mOak->System_SetStateString(OAK_INIFILE, dir.file("app.ini").c_str());
    gm->SetFullScreen(false);
    gm->SetWidescreen(true);
    gm->SetShowCustomCursor(true);
    // Turning full screen off calls the display without a message, and each setter passes its
    // value on.
    EXPECT_EQ(display.calls, (std::vector<std::string>{"full 0 quiet", "wide 1", "cursor 1"}));
    // Windowed holds the opposite of full screen: 1 after SetFullScreen(false), 0 after
    // SetFullScreen(true).
    EXPECT_EQ(engine->mOak->Ini_GetInt("SYSTEM", "Windowed", -1), 1);
    EXPECT_EQ(engine->mOak->Ini_GetInt("SYSTEM", "Widescreen", -1), 1);
    EXPECT_FALSE(gm->GetFullScreen());
    EXPECT_TRUE(gm->GetWidescreen());
    gm->SetFullScreen(true);
    EXPECT_EQ(engine->mOak->Ini_GetInt("SYSTEM", "Windowed", -1), 0);
    // A name that matches no player leaves none current.
    gm->SetCurrPlayer("Nobody");
    EXPECT_EQ(gm->GetCurrPlayer(), nullptr);
    display.wideSupported = true;
    // The answer follows the display's wideSupported flag.
    EXPECT_TRUE(gm->IsWidescreenModeSupported());
}

}  // namespace
