// Singletons, the factory holder, text conversion and the path helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Tarrock/Application/Application.h"
#include "platform/utils/FactoryBase.h"
#include "platform/utils/FileUtils.h"
#include "platform/utils/Singleton.h"
#include "platform/utils/TextUtils.h"
#include "support/fresh_process.h"
#include "support/scoped_singleton.h"
#include "support/temp_dir.h"

using namespace Tarrock;

namespace {

TEST(TextConversion, ValidTextRoundTrips) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Level 1", u"Level 1"},
        {"\xC3\xA4\xE2\x82\xAC", u"\u00E4\u20AC"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", u"\u041F\u0440\u0438"},
        {"\xF0\x9F\x98\x80!", std::u16string{0xD83D, 0xDE00, u'!'}},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        // Each case is checked in both directions, so valid text must survive a round trip
        // unchanged; the case built with an explicit length of 3 keeps its embedded NUL, so
        // neither conversion may stop at a zero character.
        EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(WideToUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

// A bad sequence is replaced by U+FFFD, and decoding carries on with the next byte, so the text
// around it is kept; a sequence cut short, at the end or before more text, gives one replacement.
TEST(TextConversion, InvalidSequencesBecomeReplacementCharacters) {
    struct Utf8Case {
        const char* what;
        std::string in;
        std::u16string out;
    } utf8Cases[] = {
        {"stray byte", "a\xFF" "b", u"a\uFFFDb"},
        {"lone continuation", "\x80x", u"\uFFFDx"},
        {"cut short at the end", "ok\xE2\x82", u"ok\uFFFD"},
        {"cut short before text", "\xE2\x82" "z", u"\uFFFDz"},
        {"Latin-1 text", "caf\xE9", u"caf\uFFFD"},
    };
    for (const Utf8Case& c : utf8Cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.what;

    // These three inputs must not throw and must give at least one U+FFFD, but the test does not
    // fix how many replacements each gives.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        std::u16string out;
        EXPECT_NO_THROW(out = Utf8ToWide(bad));
        EXPECT_FALSE(out.empty());
        EXPECT_NE(out.find(u'\uFFFD'), std::u16string::npos);
    }

    // In UTF-16 a surrogate without its partner becomes the three UTF-8 bytes of U+FFFD. The
    // reversed pair gives two: the trail cannot begin a pair, and the lead after it has no trail
    // left.
    struct Utf16Case {
        const char* what;
        std::u16string in;
        std::string out;
    } utf16Cases[] = {
        {"lone lead", std::u16string{u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD" "b"},
        {"lone trail", std::u16string{0xDC00, u'b'}, "\xEF\xBF\xBD" "b"},
        {"lead at the end", std::u16string{u'a', 0xDBFF}, "a\xEF\xBF\xBD"},
        {"pair reversed", std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"pair then lone lead", std::u16string{0xD83D, 0xDE00, 0xD83D}, "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    for (const Utf16Case& c : utf16Cases) {
        std::string out;
        EXPECT_NO_THROW(out = WideToUtf8(c.in)) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

// The extension is what follows the last dot of the last part only, so "dir.v2/readme" has none.
// ".hidden" is all extension with an empty name. A root keeps its separator ("/", "C:\\"). A
// trailing separator gives an empty name and a folder without that separator, and doubled
// separators inside are kept.
TEST(PathHelpers, SplitPathsWithEitherSeparator) {
    struct Case {
        std::string path, ext, name, folder;
    } cases[] = {
        {"data/Font/main.fnt", "fnt", "main", "data/Font"},
        {"data\\Font\\main.fnt", "fnt", "main", "data\\Font"},
        {"data/Font\\main.fnt", "fnt", "main", "data/Font"},
        {"archive.tar.gz", "gz", "archive.tar", ""},
        {"readme", "", "readme", ""},
        {"data/readme", "", "readme", "data"},
        {"dir.v2/readme", "", "readme", "dir.v2"},
        {"dir.v2\\readme", "", "readme", "dir.v2"},
        {".hidden", "hidden", "", ""},
        {"name.", "", "name", ""},
        {"/main.fnt", "fnt", "main", "/"},
        {"\\main.fnt", "fnt", "main", "\\"},
        {"C:\\main.fnt", "fnt", "main", "C:\\"},
        {"C:/Games/x.lua", "lua", "x", "C:/Games"},
        {"C:main.lua", "lua", "C:main", "C:"},
        {"data//Font//main.fnt", "fnt", "main", "data//Font"},
        {"data/Font/", "", "", "data/Font"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileExtention(c.path), c.ext) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    }
}

// Both spellings must map to one key: '/' becomes '\\' and only ASCII capitals are lowered, so
// "\xC3\x84" keeps its bytes.
TEST(PathHelpers, CacheKeysAreLowerCaseWithBackslashes) {
    EXPECT_EQ(NormalizeFilePath("Data/Textures/Bg.PNG"), "data\\textures\\bg.png");
    EXPECT_EQ(NormalizeFilePath("data\\TEXTURES/bg.png"), NormalizeFilePath("Data/Textures/Bg.PNG"));
    EXPECT_EQ(NormalizeFilePath("\xC3\x84/\xC3\xA4"), "\xC3\x84\\\xC3\xA4") << "only A to Z change";
}

// A text ending in 'd' is read as degrees and turned into radians, for example 180d to pi and 90d
// to pi/2. "10deg" does not end in 'd', so it reads as the plain number 10. Leading spaces are
// skipped, and text with no number gives 0.
TEST(PathHelpers, AnglesInDegreesOrRadians) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"180d", 3.1415927f}, {"90d", 1.5707964f}, {"-45d", -0.7853982f}, {"3.14", 3.14f}, {"  2.5", 2.5f},
        {"10deg", 10.0f},     {"", 0.0f},         {"abc", 0.0f},         {"d", 0.0f},     {"7", 7.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ParseAngle(c.text), c.value) << c.text;
}

TEST(FolderHelpers, ListingsAreSortedFilesOnly) {
    testing_support::TempDir dir;
    namespace fs = std::filesystem;
    for (const char* name : {"b.txt", "A.png", "c", "a.lua", "a_b.txt", "ab.txt", "\xC3\xA9t\xC3\xA9.txt", "z.txt"})
        testing_support::WriteFile(dir.file(name), "x");
    fs::create_directory(dir.file("sub"));
    testing_support::WriteFile(dir.file("sub/inner.txt"), "x");
    fs::create_directory(dir.file("empty"));

    // dir.path() ends in a separator, and dropping it gives the folder as a caller would usually
    // name it.
    std::string base = dir.path().substr(0, dir.path().size() - 1);  // without the final separator
    std::string native = base;
    for (char& ch : native)
        if (ch == '/') ch = '\\';
    // Upper-cased order, as a case-insensitive file system lists: "_" after the letters,
    // characters beyond ASCII last.
    std::vector<std::string> expected = {native + "\\a.lua",   native + "\\A.png", native + "\\ab.txt",
                                         native + "\\a_b.txt", native + "\\b.txt", native + "\\c",
                                         native + "\\z.txt",   native + "\\\xC3\xA9t\xC3\xA9.txt"};
    // The listing holds only files, not "sub" or "empty" and not the files inside them. Each entry
    // is written with backslashes after the native form of the folder, whichever separators the
    // query used.
    EXPECT_EQ(ParseDirectory(base), expected);
    EXPECT_EQ(ParseDirectory(base + "/"), expected);
    EXPECT_EQ(ParseDirectory(native), expected) << "backslashes work as well";
    // An empty folder and a missing one both give an empty list, but naming a file as the folder
    // throws.
    EXPECT_TRUE(ParseDirectory(base + "/empty").empty());
    EXPECT_TRUE(ParseDirectory(base + "/missing").empty());
    EXPECT_THROW(ParseDirectory(base + "/c"), std::filesystem::filesystem_error);

    // IsFileExists is true for folders too, and false for an empty path.
    EXPECT_TRUE(IsFileExists(base + "/sub/inner.txt"));
    EXPECT_TRUE(IsFileExists(native + "\\sub\\inner.txt"));
    EXPECT_TRUE(IsFileExists(base + "/sub"));
    EXPECT_FALSE(IsFileExists(base + "/nothing"));
    EXPECT_FALSE(IsFileExists(""));
    EXPECT_TRUE(IsDirectory(native + "\\sub"));
    EXPECT_FALSE(IsDirectory(base + "/c"));
    EXPECT_FALSE(IsDirectory(base + "/nothing"));
}

// Both constructor and destructor print to stderr, so the death test can read the order of
// creation and destruction from that output.
struct First {
    First() { std::fputs("made First;", stderr); }
    ~First() { std::fputs("gone First;", stderr); }
    int value = 1;
};

// Second prints only when destroyed, so the expected output shows a single "made" entry.
struct Second {
    ~Second() { std::fputs("gone Second;", stderr); }
};

TEST(Singleton, CreatedOnceOnFirstUse) {
    testing_support::ScopedFreshSingleton<First> fresh;
    // Both calls must return the same object, built once by its default constructor.
    First* a = CSingleton<First>::Instance();
    First* b = CSingleton<First>::Instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->value, 1);
}

// About the whole life of a process: the death test's child must start from one in which
// no singleton has been made, nor queued for its end, by any test that ran before.
TEST(SingletonDeathTest, DestroyedAtExitInReverseOrderOfFirstUse) {
    if (testing_support::RanInAFreshProcess()) return;
    // The regular expression is anchored at both ends. First must be made once although asked for
    // twice, and at exit Second, first used later, is destroyed before First.
    EXPECT_EXIT(
        {
            CSingleton<First>::Instance();
            CSingleton<Second>::Instance();
            CSingleton<First>::Instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^made First;gone Second;gone First;$");
}

// One destroyed before the end and made again ends once at exit, a script object among
// them: the exit list holds a call for each instance made.
struct Scripted : Tarrock::CScriptObject {
    ~Scripted() override { std::fputs("gone Scripted;", stderr); }
};

TEST(SingletonDeathTest, OneDestroyedAndMadeAgainEndsOnceAtExit) {
    // One "gone" comes from Destroy and one from exit; a third would mean the destroyed instance
    // was ended again at exit.
    EXPECT_EXIT(
        {
            CSingleton<Scripted>::Instance();
            CSingleton<Scripted>::Destroy();
            CSingleton<Scripted>::Instance();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^gone Scripted;gone Scripted;$");
}

// The static count of live instances shows when the application deletes a factory. CreateObject
// does nothing because only ownership is tested.
struct CountingFactory : CFactoryBase {
    static int live;
    CountingFactory() { ++live; }
    ~CountingFactory() override { --live; }
    CGameObjectBase* CreateObject(const std::string&, CAnimation*, float, float, float, float, float, float) override {
        return nullptr;
    }
};
int CountingFactory::live = 0;

TEST(FactoryHolder, TheApplicationOwnsItsFactory) {
    {
        CApplication app;
        EXPECT_FALSE(app.GetFactory()) << "empty before the game sets one";
        CountingFactory* first = new CountingFactory();
        app.SetFactory(first);
        // This copy shares ownership with the application, so the factory outlives a later
        // replacement.
        boost::shared_ptr<CFactoryBase> held = app.GetFactory();
        EXPECT_EQ(held.get(), first);

        CountingFactory* second = new CountingFactory();
        app.SetFactory(second);
        EXPECT_EQ(CountingFactory::live, 2) << "a copy keeps the first factory alive";
        EXPECT_EQ(app.GetFactory().get(), second);
        // Dropping the last copy deletes the first factory, bringing the count from 2 to 1.
        held.reset();
        EXPECT_EQ(CountingFactory::live, 1);

        // The second factory had no other owner, so it is deleted as soon as it is replaced, and
        // the count stays at 1.
        app.SetFactory(new CountingFactory());
        EXPECT_EQ(CountingFactory::live, 1) << "an unshared factory goes when replaced";
    }
    // Leaving the scope destroys the application, and with it the last factory, bringing the count
    // to 0.
    EXPECT_EQ(CountingFactory::live, 0) << "the application releases its factory";
}

}  // namespace
