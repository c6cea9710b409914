#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include "backend/os/files.h"
#include "platform/log/GameLog.h"
#include "platform/xml/XMLDocument.h"
#include "Tarrock/Saving/XmlChecksum.h"
#include "data_support.h"
#include "support/temp_dir.h"

using Tarrock::XMLDocument;
using data_tests::CrLf;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
typedef XMLDocument::XMLElement Element;
typedef boost::shared_ptr<Element> ElementPtr;

namespace {

ElementPtr Make(const std::string& name, const std::string& text = "") {
    ElementPtr e(new Element(name));
    e->SetText(text);
    return e;
}

}  // namespace

TEST(XmlTextForm, ExampleElementIsWrittenCharacterForCharacter) {
    XMLDocument doc("X");
    doc.GetRoot()->AddAttribute("k", "1");
    doc.GetRoot()->AddElement(Make("Y"));
    doc.GetRoot()->AddElement(Make("Z", "hi"));
    EXPECT_EQ(doc.GetRoot()->GetString(""), "<X k=\"1\">\n    <Y/>\n    <Z>hi</Z>\n</X>");
}

TEST(XmlTextForm, LayoutCases) {
    ElementPtr empty = Make("E");
    ElementPtr textOnly = Make("T", "some text");
    ElementPtr nested = Make("A");
    ElementPtr b = Make("B");
    b->AddElement(Make("C"));
    nested->AddElement(b);
    ElementPtr mixed = Make("M", "txt");
    mixed->AddElement(Make("N"));
    ElementPtr attrs = Make("P");
    attrs->AddAttribute("a", "1");
    attrs->AddAttribute("a", "2");

    struct Case {
        ElementPtr element;
        std::string indent;
        std::string expected;
    } cases[] = {
        {empty, "  ", "  <E/>"},
        {textOnly, "    ", "    <T>some text</T>"},
        {nested, "", "<A>\n    <B>\n        <C/>\n    </B>\n</A>"},
        {nested, "  ", "  <A>\n      <B>\n          <C/>\n      </B>\n  </A>"},
        // Text and children: the text right after ">", no indent before the end tag.
        {mixed, "  ", "  <M>txt      <N/>\n</M>"},
        {attrs, "", "<P a=\"1\" a=\"2\"/>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.element->GetString(c.indent), c.expected);
    EXPECT_EQ(attrs->GetAttributes()[1]->GetString(), "a=\"2\"");
}

TEST(XmlTextForm, ValuesConvertAsLexicalCastDoes) {
    ElementPtr e = Make("V");
    e->AddAttribute("f", 0.7f);
    e->AddAttribute("h", 0.5f);
    e->AddAttribute("i", -12);
    e->AddAttribute("b", true);
    e->SetText(0.1f);
    EXPECT_EQ(e->GetString(""), "<V f=\"0.699999988\" h=\"0.5\" i=\"-12\" b=\"1\">0.100000001</V>");
}

TEST(XmlTextForm, InMemoryTextIsNeverEscaped) {
    ElementPtr e = Make("V", "a<b & \"c\"");
    e->AddAttribute("v", "x\"<&>y");
    EXPECT_EQ(e->GetString(""), "<V v=\"x\"<&>y\">a<b & \"c\"</V>");
}

TEST(XmlAttributes, LookupAndNumbers) {
    ElementPtr e = Make("E");
    e->AddAttribute("n", "42");
    e->AddAttribute("n", "7");
    e->AddAttribute("lead", "  -13xyz");
    e->AddAttribute("word", "abc");
    e->AddAttribute("empty", "");

    EXPECT_EQ(e->GetAttribute("n")->GetValue(), "42");  // the first of two
    EXPECT_FALSE(e->GetAttribute("N"));                 // names match exactly
    EXPECT_TRUE(e->HasAttribute("empty"));
    EXPECT_FALSE(e->HasAttribute("missing"));

    struct Case {
        const char* name;
        int value;
    } cases[] = {{"n", 42}, {"lead", -13}, {"word", 0}, {"empty", 0}, {"missing", 0}};
    for (const Case& c : cases) EXPECT_EQ(e->GetAttributeInt(c.name), c.value) << c.name;
    EXPECT_EQ(e->GetAttributeString("missing"), "");
}

TEST(XmlSave, WritesTheTextFormWithCrLfAndNoDeclaration) {
    TempDir dir;
    XMLDocument doc("GameState");
    ElementPtr data = Make("Data");
    ElementPtr v = Make("MusicVolume");
    v->SetText(0.7f);
    data->AddElement(v);
    data->AddElement(Make("Tags"));
    doc.GetRoot()->AddElement(data);

    const std::string path = dir.file("state.xml");
    doc.Save(path);
    EXPECT_EQ(ReadFile(path), CrLf("<GameState>\n    <Data>\n        <MusicVolume>0.699999988</MusicVolume>\n"
                                   "        <Tags/>\n    </Data>\n</GameState>"));
}

TEST(XmlSave, EscapesOnlyInTheFileAndReadsBackUnchanged) {
    TempDir dir;
    struct Case {
        std::string value;
        bool asText;  // TinyXML drops a text of white space alone; as a value it must stay
    } cases[] = {
        {"plain", true},         {"quote\"d", true},         {"<tag>", true},
        {"a & b", true},         {"&amp; already", true},    {"line\nfeed", true},
        {"cr\r\nlf", true},      {"tab\there", true},        {"'apos'", true},
        {"]]>", true},           {"caf\xC3\xA9 \xE4\xB8\xAD", true}, {"&#10;", true},
        {" lead", true},         {"trail ", true},           {"two  spaces", true},
        {std::string("zero\0byte", 9), true}, {"  \n  ", false}, {"\v\f", false},
    };
    XMLDocument doc("Players");
    ElementPtr profiles = Make("Profiles");
    for (const Case& c : cases) {
        ElementPtr p = Make("Player", c.asText ? c.value : std::string("-"));
        p->AddAttribute("Name", c.value);
        profiles->AddElement(p);
    }
    doc.GetRoot()->AddElement(profiles);
    const std::string before = doc.GetRoot()->GetString("");

    const std::string path = dir.file("users.xml");
    doc.Save(path);
    EXPECT_EQ(doc.GetRoot()->GetString(""), before);
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("Name=\"quote&quot;d\""), std::string::npos);
    EXPECT_NE(file.find("Name=\"a &amp; b\""), std::string::npos);
    EXPECT_NE(file.find(">&lt;tag&gt;</Player>"), std::string::npos);

    XMLDocument loaded("none");
    ASSERT_TRUE(loaded.Load(path)) << loaded.GetErrorId();
    EXPECT_EQ(loaded.GetErrorId(), 0);
    // The text form that checksums cover comes back the same.
    EXPECT_EQ(loaded.GetRoot()->GetString(""), before);
    const auto& players = loaded.GetRoot()->GetChildren()[0]->GetChildren();
    ASSERT_EQ(players.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i]->GetAttributeString("Name"), cases[i].value) << i;
        if (cases[i].asText) {
            EXPECT_EQ(players[i]->GetText(), cases[i].value) << i;
        }
    }
}

TEST(XmlSave, CreatesFoldersAcceptsBothSeparatorsAndLeavesNoTemporaryFile) {
    TempDir dir;
    XMLDocument doc("R");
    doc.Save(dir.path() + "a\\b/c.xml");
    EXPECT_EQ(ReadFile(dir.file("a/b/c.xml")), "<R/>");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("a/b"))) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(XmlSave, ReplacesTheWholeFile) {
    TempDir dir;
    const std::string path = dir.file("f.xml");
    WriteFile(path, std::string(500, 'x'));
    XMLDocument doc("R");
    doc.Save(path);
    EXPECT_EQ(ReadFile(path), "<R/>");
}

TEST(XmlSave, SavedFileHasThePermissionsOfAFileWrittenInPlace) {
    TempDir dir;
    const mode_t oldMask = ::umask(022);
    struct Case {
        const char* name;
        int existingMode;  // -1: no file there yet
        mode_t expected;
    } cases[] = {
        {"new.xml", -1, 0644},
        {"kept.xml", 0640, 0640},
        {"shared.xml", 0666, 0666},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.existingMode >= 0) {
            WriteFile(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        XMLDocument doc("R");
        doc.Save(path);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name;
    }
    ::umask(oldMask);
}

TEST(XmlSave, FailedSaveKeepsWhatWasThereAndLeavesNothingBehind) {
    TempDir dir;
    // A folder in the file's place: the new file cannot be renamed over it.
    std::filesystem::create_directories(dir.file("taken.xml/inner"));
    XMLDocument doc("R");
    doc.Save(dir.file("taken.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.xml/inner")));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // A folder that cannot be made (a file stands in the way): nothing happens.
    WriteFile(dir.file("plain"), "keep");
    doc.Save(dir.file("plain/sub/f.xml"));
    EXPECT_EQ(ReadFile(dir.file("plain")), "keep");
}

TEST(XmlLoad, ReadsNamesTextsAttributesAndChildrenInOrder) {
    TempDir dir;
    WriteFile(dir.file("in.xml"),
              "<?xml version=\"1.0\"?>\r\n<!-- lead -->\r\n<Root a=\"1\" b=\"x &amp; y\">\r\n"
              "  <First>hello</First>\r\n  <Second><!-- note -->later</Second>\r\n"
              "  <Third>t<Inner/>u</Third>\r\n</Root>\r\n");
    XMLDocument doc("Old");
    ASSERT_TRUE(doc.Load(dir.file("in.xml")));
    ElementPtr root = doc.GetRootElement();
    EXPECT_EQ(root->GetName(), "Root");
    EXPECT_EQ(root->GetAttributeString("b"), "x & y");
    ASSERT_EQ(root->GetChildren().size(), 3u);
    EXPECT_EQ(root->GetChildren()[0]->GetText(), "hello");
    // A comment before the text: the first child is not a text, so there is no text.
    EXPECT_EQ(root->GetChildren()[1]->GetText(), "");
    EXPECT_EQ(root->GetChildren()[2]->GetText(), "t");
    EXPECT_EQ(root->GetChildren()[2]->GetChildren().size(), 1u);
}

// Line ends in the file as TinyXML's own file reader leaves them: CR LF and a lone CR
// each become one LF, wherever they stand. A CDATA section keeps its line ends.
TEST(XmlLoad, LineEndsInTheFileBecomeLineFeeds) {
    struct Case {
        const char* text;
        const char* cdata;
    } cases[] = {
        {"<a><![CDATA[x\ny]]></a>", "x\ny"},
        {"<a><![CDATA[x\r\ny]]></a>", "x\ny"},
        {"<a><![CDATA[x\ry]]></a>", "x\ny"},
        {"<a><![CDATA[x\r\r\ny\n\rz]]></a>", "x\n\ny\n\nz"},
        {"<a><![CDATA[\r\r\r]]></a>\r", "\n\n\n"},
        {"\r\n<a><![CDATA[x\r\n]]></a>\r\n", "x\n"},
        {"<a><![CDATA[no line end]]></a>", "no line end"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir.file("ends.xml"), c.text);
        XMLDocument doc("Old");
        ASSERT_TRUE(doc.Load(dir.file("ends.xml"))) << c.text;
        EXPECT_EQ(doc.GetRootElement()->GetText(), c.cdata) << c.text;
    }
}

TEST(XmlLoad, FailuresKeepTheTreeAndReportTinyXmlsError) {
    TempDir dir;
    WriteFile(dir.file("bad.xml"), "<Root><Open></Root>");
    WriteFile(dir.file("comment.xml"), "<!-- nothing else -->");
    WriteFile(dir.file("empty.xml"), "");
    WriteFile(dir.file("sound.xml"), "<Root/>");

    struct Case {
        std::string path;
        int errorId;  // -1: any error but "cannot open"
        std::string errorText;  // why, for the log
    } cases[] = {
        {dir.file("missing.xml"), TiXmlBase::TIXML_ERROR_OPENING_FILE,
         std::string("can't open the file: ") + std::strerror(ENOENT)},
        // The parser's words, with its row and column.
        {dir.file("bad.xml"), -1, "Error reading end tag at row 1, column 13"},
        {dir.file("empty.xml"), -1, "Error document empty"},  // nowhere to point at
        // Parses, but holds no element.
        {dir.file("comment.xml"), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, "no element in it"},
    };
    for (const Case& c : cases) {
        XMLDocument doc("Keep");
        doc.GetRoot()->AddAttribute("k", "v");
        EXPECT_FALSE(doc.Load(c.path)) << c.path;
        if (c.errorId >= 0)
            EXPECT_EQ(doc.GetErrorId(), c.errorId) << c.path;
        else
            EXPECT_NE(doc.GetErrorId(), 0) << c.path;
        EXPECT_EQ(doc.GetErrorText(), c.errorText) << c.path;
        EXPECT_EQ(doc.GetRoot()->GetString(""), "<Keep k=\"v\"/>") << c.path;
        // A load that succeeds has nothing to say.
        EXPECT_TRUE(doc.Load(dir.file("sound.xml")));
        EXPECT_EQ(doc.GetErrorText(), "");
    }
}

// Texts that TinyXML parses without a fault although they are no document: one cut
// inside its first markup, or one with no element. The load fails with an id that names
// the failure, a damaged file's and not a missing one's, so that the players' files
// count as damaged; the tree stays that of the last load, and a sound load after it
// says "no error" again.
TEST(XmlLoad, AFileWithoutAnElementFailsWithAnErrorThatNamesAFailure) {
    const struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"a lone '<'", "<"},
        {"'<' after a byte-order mark", "\xEF\xBB\xBF<"},
        {"'<' and a line end", "<\r\n"},
        {"'<' before a digit", "<1/>"},
        {"an unterminated declaration", "<?xml"},
        {"a declaration cut in its attributes", "<?xml version=\"1.0\""},
        {"an unterminated DOCTYPE", "<!DOCTYPE"},
        {"a DOCTYPE cut after its name", "<!DOCTYPE Players"},
        {"an unterminated comment", "<!-- saved"},
        {"an unterminated CDATA section", "<![CDATA[x"},
        {"an end tag alone", "</Players>"},
        {"a declaration alone", "<?xml version=\"1.0\"?>\r\n"},
        {"a declaration, a DOCTYPE and a comment", "<?xml version=\"1.0\"?><!DOCTYPE Players><!-- saved -->"},
        {"a declaration, then '<'", "<?xml version=\"1.0\"?>\r\n<"},
    };
    TempDir dir;
    const std::string sound = dir.file("sound.xml");
    WriteFile(sound, "<Players><Data k=\"v\"/></Players>");
    const std::string damaged = dir.file("damaged.xml");
    XMLDocument doc("Old");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(doc.Load(sound));
        ASSERT_EQ(doc.GetErrorId(), TiXmlBase::TIXML_NO_ERROR);
        WriteFile(damaged, c.text);
        EXPECT_FALSE(doc.Load(damaged));
        EXPECT_NE(doc.GetErrorId(), TiXmlBase::TIXML_NO_ERROR);
        EXPECT_NE(doc.GetErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
        EXPECT_EQ(doc.GetRoot()->GetString(""), "<Players>\n    <Data k=\"v\"/>\n</Players>");
        // A player's file read into an empty tree, as the game reads them: damaged, not
        // a tree that lacks its element and checksum alike.
        XMLDocument fresh("Players");
        EXPECT_FALSE(fresh.Load(damaged));
        EXPECT_NE(fresh.GetErrorId(), TiXmlBase::TIXML_NO_ERROR);
        EXPECT_EQ(fresh.GetRoot()->GetString(""), "<Players/>");
        EXPECT_TRUE(Tarrock::CheckXmlChecksum(fresh, "Data")) << "taken for a sound file";
    }
}

TEST(XmlLoad, RelativePathsMeanTheSameFileForSaveAndLoad) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    XMLDocument doc("Rel");
    doc.Save("sub\\rel.xml");
    XMLDocument back("x");
    const bool loaded = back.Load("sub/rel.xml");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(back.GetRoot()->GetName(), "Rel");
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/rel.xml")));
}

TEST(XmlDocumentRoot, ResetRootReplacesTheTree) {
    XMLDocument doc("A");
    ElementPtr old = doc.GetRootElement();
    doc.ResetRoot(new Element("B"));
    EXPECT_EQ(doc.GetRoot()->GetName(), "B");
    EXPECT_EQ(old->GetName(), "A");  // whoever still holds the old root keeps it
}

// Deep nesting is refused before any parser recurses on it; the limit lies far above
// any save, and a document at the limit still loads.
TEST(XmlLoad, DocumentsNestedTooDeeplyAreRefused) {
    TempDir dir;
    auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"at the limit", nested(256, "<a>", "</a>"), true},
        {"at the limit, with attributes holding '>' and comments",
         nested(256, "<a k=\"x>y\"><!-- <b> --><c/>", "</a>"), true},
        {"one beyond the limit", nested(257, "<a>", "</a>"), false},
        // 210 KB that ran TinyXML's parser out of stack.
        {"thirty thousand deep", nested(30000, "<ab>", "</ab>"), false},
        {"thirty thousand open tags", nested(30000, "<a x='1'>", ""), false},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("deep.xml"), c.text);
        XMLDocument doc("Old");
        EXPECT_EQ(doc.Load(dir.file("deep.xml")), c.loads) << c.what;
        if (c.loads) {
            EXPECT_EQ(doc.GetRoot()->GetName(), "a") << c.what;
        } else {
            EXPECT_NE(doc.GetErrorId(), 0) << c.what;
            EXPECT_EQ(doc.GetErrorText(), "elements nested deeper than 256 levels") << c.what;
            EXPECT_EQ(doc.GetRoot()->GetName(), "Old") << c.what;
        }
    }
}

// A file that ends inside a UTF-8 sequence: TinyXML reads the bytes the lead byte
// announces, which must be ours (the address checker of the fuzz build sees it).
TEST(XmlLoad, FileEndingInAUtf8LeadByte) {
    TempDir dir;
    for (const char* text : {"<a>x\xE2", "<a b='\xF0", "<a>\xE2\x82", "\xEF\xBB\xBF<a>\xC3"}) {
        WriteFile(dir.file("cut.xml"), text);
        XMLDocument doc("Old");
        EXPECT_FALSE(doc.Load(dir.file("cut.xml"))) << text;
        EXPECT_EQ(doc.GetRoot()->GetName(), "Old");
    }
}

TEST(XmlSave, SaysWhetherTheFileWasWrittenAndLogsWhyNot) {
    TempDir dir;
    CGameLog::Instance()->SetFile(dir.file("Log.html"));
    XMLDocument doc("R");
    EXPECT_TRUE(doc.Save(dir.file("good.xml")));

    WriteFile(dir.file("plain"), "keep");
    const std::string blocked = dir.file("plain/sub/f.xml");
    EXPECT_FALSE(doc.Save(blocked));
    std::filesystem::create_directories(dir.file("taken.xml/inner"));
    EXPECT_FALSE(doc.Save(dir.file("taken.xml")));

    const std::string log = ReadFile(dir.file("Log.html"));
    EXPECT_NE(log.find("Warning:"), std::string::npos);
    EXPECT_NE(log.find("Can't save " + blocked + ": "), std::string::npos);
    EXPECT_NE(log.find("Can't save " + dir.file("taken.xml") + ": can't replace the file: "), std::string::npos);
    EXPECT_EQ(log.find("good.xml"), std::string::npos);
}

// Temporary files a killed save left behind go when the folder is next written;
// young ones may belong to a save still running and other files are never touched.
TEST(XmlSave, StaleTemporaryFilesOfOurOwnAreRemoved) {
    TempDir dir;
    auto age = [&](const std::string& name, int seconds) {
        WriteFile(dir.file(name), "x");
        const std::time_t when = std::time(nullptr) - seconds;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0);
    };
    age("state.xml.a1B2c3~save", 3600);
    age("app.ini.Zz0099~save", 120);
    age("state.xml.q9W8e7~save", 5);
    age("notes.txt.backup", 3600);
    age("state.xml.a1B2c3", 3600);
    age("x.a1!2c3~save", 3600);
    XMLDocument doc("R");
    ASSERT_TRUE(doc.Save(dir.file("state.xml")));
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"state.xml", "state.xml.q9W8e7~save", "notes.txt.backup",
                                           "state.xml.a1B2c3", "x.a1!2c3~save"}));
}

// A program's start sweeps its folders by the rule every save follows: a temporary file
// of ours goes once it is a minute old, a younger one may be another copy's save under
// way and stays; other names, folders, links and the folders inside are left alone.
TEST(XmlSave, AStartSweepsOnlyStaleTemporaryFilesOfOurOwn) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("inner"));
    std::filesystem::create_directories(dir.file("folder.a1B2c3~save"));
    const struct {
        const char* name;
        int age;  // seconds
        bool stays;
    } files[] = {
        {"state.xml.a1B2c3~save", 3600, false},
        {"users.xml.Zz0099~save", 61, false},
        {"app.ini.000000~save", 60, false},
        {"state.xml.q9W8e7~save", 30, true},
        {"users.xml.k1L2m3~save", 0, true},
        {"state.xml", 3600, true},
        {"notes.txt.backup", 3600, true},
        {"state.xml.a1B2c3", 3600, true},
        {"x.a1!2c3~save", 3600, true},
        {"x.a1B2c~save", 3600, true},
        {"x.a1B2c3~save.txt", 3600, true},
        {"x.a1B2c3~SAVE", 3600, true},
        {"inner/state.xml.q9W8e7~save", 3600, true},
    };
    const std::time_t now = std::time(nullptr);
    for (const auto& f : files) {
        WriteFile(dir.file(f.name), "x");
        struct timespec times[2] = {{now - f.age, 0}, {now - f.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(f.name).c_str(), times, 0), 0);
    }
    ASSERT_EQ(::symlink(dir.file("state.xml").c_str(), dir.file("link.k1L2m3~save").c_str()), 0);
    struct timespec old[2] = {{now - 3600, 0}, {now - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("link.k1L2m3~save").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("folder.a1B2c3~save").c_str(), old, 0), 0);

    EXPECT_EQ(backend::os::RemoveStaleTemporaryFiles(dir.path()), 3);
    for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir.file(f.name)), f.stays) << f.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.k1L2m3~save")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.a1B2c3~save")));
    EXPECT_EQ(backend::os::RemoveStaleTemporaryFiles(dir.file("missing/")), 0);
}
