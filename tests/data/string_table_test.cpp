/*
 * Tests StringTable, which loads a key to text map from either a quoted text form, which needs a
 * header line, or a semicolon-separated form chosen by the file's extension. Both forms end with
 * an END_OF_STRINGS key; a table without it, or one that breaks the format, is marked corrupted
 * and remembers its last good entry, while the entries read before the fault stay usable. Built-in
 * texts fill keys the file lacks. The fixture's CoreLog captures what loading reports, and the
 * last test checks the lower-level oakStringTable read from memory.
 */
#include <gtest/gtest.h>

#include "data_support.h"
#include "platform/strings/StringTable.h"
#include "platform/strings/oakStringTable.h"
#include "support/temp_dir.h"

using data_tests::CoreLog;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// The text form must start with this header; without it the table loads nothing and counts as
// corrupted.
const char kHeader[] = "[OAKSTRINGTABLE]\r\n";

class StringTableTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        WriteFile(dir.file(name), text);
        return dir.file(name);
    }

    TempDir dir;
    // Members are built in declaration order, so dir already exists when the log is given it.
    CoreLog log{dir};
};

}  // namespace

TEST_F(StringTableTest, TextFormEntriesAsTheyRead) {
    // Bytes before the header are tolerated, text after a semicolon is a comment, a later
    // duplicate key replaces the earlier one, and a value may continue on the next line.
    const std::string path =
        Write("Strings.txt", std::string("\xEF\xBB\xBF") + kHeader +
                                 "; a comment line\r\n"
                                 "TITLE = \"The Game\" ; a comment after an entry\r\n"
                                 "TWICE=\"first\"\r\n"
                                 "ESC=\"a\\nb \\\"q\\\" back\\\\slash \\x\"\r\n"
                                 "WRAP = \"one   \r\n      two\"\r\n"
                                 "EMPTY=\"\"\r\n"
                                 "UTF8=\"caf\xC3\xA9\"\r\n"
                                 "TWICE=\"second\"\r\n"
                                 "END_OF_STRINGS=\"\"\r\n");
    StringTable table;
    table.Load(path);
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {
        {"TITLE", "The Game"},  {"TWICE", "second"},        {"ESC", "a\nb \"q\" back\\slash x"},
        {"WRAP", "one two"},    {"EMPTY", ""},              {"UTF8", "caf\xC3\xA9"},
        {"title", "$ NO STRING $title"},  // names match exactly
        {"TITLE_SE", "$ NO STRING $TITLE_SE"},
    };
    for (const Case& c : cases) EXPECT_EQ(table.Get(c.key), c.text) << c.key;
    EXPECT_FALSE(table.IsCorrupted());
    EXPECT_EQ(table.GetLastValid(), "");
}

TEST_F(StringTableTest, BuiltInDefaultsFillWhatTheTableLacks) {
    StringTable table;
    // The table has only WARNING, so every other key comes from the built-in texts.
    table.Load(Write("s.txt", std::string(kHeader) + "WARNING=\"Look out\"\nEND_OF_STRINGS=\"\"\n"));
    EXPECT_EQ(table.Get("WARNING"), "Look out");  // the file's own text wins
    EXPECT_EQ(table.Get("ERRORS"), "Error!");
    EXPECT_EQ(table.Get("FORCING_WINDOW"),
              "Your screen resolution is not supported for full screen game mode.\n"
              "Game will be automatically switched to window.");

    StringTable csvTable;
    // The CSV form gets the same built-in texts.
    csvTable.Load(Write("s.csv", "END_OF_STRINGS;x\n"));
    EXPECT_EQ(csvTable.Get("NO_SOUND_CARD"), "Sound card not detected. The game will continue without audio.");
    EXPECT_EQ(csvTable.Get("FULLSCREEN_NOT_SUPPORTED"),
              "Your screen resolution is not supported for full screen game mode.");
}

TEST_F(StringTableTest, MissingEndKeyMarksTheTableCorruptedWithTheLastEntry) {
    StringTable table;
    table.Load(Write("s.txt", std::string(kHeader) + "A=\"1\"\nB=\"two\"\n"));
    EXPECT_TRUE(table.IsCorrupted());
    // The last valid entry is written as key=value, without the quotes of the file.
    EXPECT_EQ(table.GetLastValid(), "B=two");
    EXPECT_EQ(table.Get("A"), "1");

    // A later complete table does not clear the mark.
    table.Load(Write("ok.txt", std::string(kHeader) + "END_OF_STRINGS=\"\"\n"));
    // The corrupted mark and last valid entry stick across loads, though the entries themselves
    // are replaced.
    EXPECT_TRUE(table.IsCorrupted());
    EXPECT_EQ(table.GetLastValid(), "B=two");
    EXPECT_EQ(table.Get("A"), "$ NO STRING $A");  // a load replaces the whole content
}

TEST_F(StringTableTest, FormatErrorsKeepTheEntriesBeforeThem) {
    struct Case {
        const char* body;
        const char* lastValid;
    } cases[] = {
        {"A=\"1\"\nB \"no equals\"\nEND_OF_STRINGS=\"\"\n", "A=1"},
        {"A=\"1\"\nB=no quote\nEND_OF_STRINGS=\"\"\n", "A=1"},
        {"A=\"1\"\nB=", "A=1"},
    };
    for (const Case& c : cases) {
        StringTable table;
        table.Load(Write("s.txt", std::string(kHeader) + c.body));
        EXPECT_TRUE(table.IsCorrupted()) << c.body;
        EXPECT_EQ(table.GetLastValid(), c.lastValid) << c.body;
        EXPECT_EQ(table.Get("A"), "1");
    }
    // Every case writes s.txt, so one log line naming that path shows the format error is
    // reported.
    EXPECT_NE(log.Text().find("String table " + dir.file("s.txt") + " has incorrect format."), std::string::npos);
}

TEST_F(StringTableTest, TablesWithoutEntries) {
    const std::string cases[] = {
        dir.file("missing.txt"),
        Write("noheader.txt", "A=\"1\"\nEND_OF_STRINGS=\"\"\n"),
        Write("empty.txt", kHeader),
        Write("table.csv", "A;1\n"),
    };
    for (const std::string& path : cases) {
        StringTable table;
        table.Load(path);
        EXPECT_TRUE(table.IsCorrupted()) << path;
        EXPECT_EQ(table.GetLastValid(), "") << path;
        // Built-in texts still answer even when the file gave nothing.
        EXPECT_EQ(table.Get("WARNING"), "Warning!") << path;
    }
    EXPECT_NE(log.Text().find("String table " + dir.file("noheader.txt") + " has incorrect format."),
              std::string::npos);
}

TEST_F(StringTableTest, TextEndingInsideAValueKeepsThatValue) {
    StringTable table;
    // Entries after END_OF_STRINGS are still read, and a value cut off by the end of the file
    // keeps what was read.
    table.Load(Write("s.txt", std::string(kHeader) + "END_OF_STRINGS=\"\"\nA=\"unfinished"));
    EXPECT_EQ(table.Get("A"), "unfinished");
    // A backslash at the very end of the file is dropped rather than kept as text.
    table.Load(Write("s2.txt", std::string(kHeader) + "END_OF_STRINGS=\"\"\nB=\"ends in a backslash\\"));
    EXPECT_EQ(table.Get("B"), "ends in a backslash");
}

TEST_F(StringTableTest, CsvTable) {
    StringTable table;
    // The uppercase extension still selects the CSV form; read as text form, the missing header
    // would mark the table corrupted.
    table.Load(Write("Strings.CSV",
                     "# comment;ignored\n"
                     ";no key\n"
                     "KEY;\"Text; quoted \"\"here\"\"\"\n"
                     "LINES;one\\ntwo\n"
                     "ONLYKEY\n"
                     "KEY;replaced\n"
                     "END_OF_STRINGS;\n"));
    EXPECT_EQ(table.Get("KEY"), "replaced");
    EXPECT_EQ(table.Get("LINES"), "one\ntwo");
    // A key without a semicolon is kept with an empty text.
    EXPECT_TRUE(table.Has("ONLYKEY"));
    EXPECT_EQ(table.Get("ONLYKEY"), "");
    EXPECT_FALSE(table.Has("# comment"));
    EXPECT_FALSE(table.Has(""));
    EXPECT_FALSE(table.IsCorrupted());
    // Set adds a key that was not there and reports success.
    EXPECT_TRUE(table.Set("NEW", "x"));
    EXPECT_EQ(table.Get("NEW"), "x");
}

TEST_F(StringTableTest, OakTableLookupAndLongNames) {
    const std::string longName(70, 'n');
    const std::string text = std::string(kHeader) + longName + "=\"v\"\nX=\"old\"\n";
    // The table reads from a named buffer in memory; no end key is required for these lookups.
    oakStringTable t("mem", text.data(), text.size());
    // Names longer than 63 characters are cut when stored, so only the cut name finds the entry,
    // and the full 70-character name finds nothing.
    EXPECT_STREQ(t.GetString(std::string(63, 'n').c_str()), "v");  // names keep 63 characters
    EXPECT_EQ(t.GetString(longName.c_str()), nullptr);
    // Adding an existing name replaces its text, and that name becomes the newest.
    t.AddString("X", "new");
    EXPECT_STREQ(t.GetString("X"), "new");
    EXPECT_STREQ(t.GetNewestName(), "X");
    EXPECT_EQ(t.GetString("nothing"), nullptr);
}
