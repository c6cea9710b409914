#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/csv/CSVData.h"
#include "support/temp_dir.h"

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(CsvLine, CellsAsTheLineFormatReadsThem) {
    typedef std::vector<std::string> Cells;
    struct Case {
        std::string line;
        Cells cells;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"", {""}},
        {"a;", {"a", ""}},
        {";", {"", ""}},
        {"key;\"x;\"\"y\"\"\"", {"key", "x;\"y\""}},
        {"\"\";x", {"", "x"}},
        {"\"ab\"cd;e", {"abcd", "e"}},
        {"\"ab\"c\"d;e", {"abc\"d", "e"}},
        {"a\"b;c\"", {"a\"b", "c\""}},
        {"\"open;to the end", {"open;to the end"}},
        {"\"in\rside\";x", {"in\rside", "x"}},
        {"out\rside;x", {"out"}},
        {"back\\nslash", {"back\\nslash"}},  // line feeds come after the whole file is read
        {" spaced ; cells ", {" spaced ", " cells "}},
    };
    for (const Case& c : cases) EXPECT_EQ(CCSVData::ParseLine(c.line, ';', '"'), c.cells) << c.line;
}

TEST(CsvFile, RowsCellsAndLineFeeds) {
    TempDir dir;
    WriteFile(dir.file("t.csv"),
              "KEY;\"Text; with \"\"quotes\"\"\"\r\n"
              "ML;first\\nsecond\\\\nthird\\x\r\n"
              "\r\n"
              "SHORT\n"
              "A;B;C;D\n"
              "LAST;no line feed");
    CCSVData csv;
    ASSERT_TRUE(csv.Load(dir.file("t.csv")));
    ASSERT_EQ(csv.GetRows().size(), 6u);
    EXPECT_EQ(csv.GetCell(0, 1), "Text; with \"quotes\"");
    EXPECT_EQ(csv.GetCell(1, 1), "first\nsecond\\\nthird\\x");
    EXPECT_EQ(csv.GetRows()[2], std::vector<std::string>{""});
    EXPECT_EQ(csv.GetRows()[3].size(), 1u);
    EXPECT_EQ(csv.GetRows()[4].size(), 4u);
    EXPECT_EQ(csv.GetCell(3, 1), "");   // a missing column
    EXPECT_EQ(csv.GetCell(99, 0), "");  // a missing row
    EXPECT_EQ(csv.GetCell(5, 1), "no line feed");
}

TEST(CsvFile, MissingFileLeavesAnEmptyTable) {
    TempDir dir;
    WriteFile(dir.file("t.csv"), "a;b\n");
    CCSVData csv;
    ASSERT_TRUE(csv.Load(dir.file("t.csv")));
    EXPECT_FALSE(csv.Load(dir.file("nothing.csv")));
    EXPECT_TRUE(csv.GetRows().empty());
}

// A table is read in pieces: wherever the end of a piece falls in a line (between its CR
// and LF, in a doubled quote, in a "\n", in a quoted cell), and however long the line,
// every row comes back whole. Each file starts with a line of one more byte than the one
// before and goes on with lines of 64 bytes, so that across the files every byte of such
// a line meets every boundary of pieces of 64 bytes to 128 KB; a line longer than any of
// them follows.
TEST(CsvFile, EveryRowWholeWhereverTheReadsOfTheFileEnd) {
    typedef std::vector<std::string> Cells;
    TempDir dir;
    const std::string longCell(200000, 'L');
    for (int first = 1; first <= 64; ++first) {
        std::string text = std::string(static_cast<std::size_t>(first - 1), 'F') + "\n";
        std::vector<Cells> expected = {Cells{std::string(static_cast<std::size_t>(first - 1), 'F')}};
        for (int line = 0; line < 2100; ++line) {
            char key[8];
            std::snprintf(key, sizeof key, "K%04d", line);
            const std::string filler(41, static_cast<char>('a' + line % 26));
            // 64 bytes with its CR LF.
            text += std::string(key) + ";\"q;\"\"x\"\"\";a\\nb;" + filler + "\r\n";
            expected.push_back(Cells{key, "q;\"x\"", "a\nb", filler});
        }
        text += "LONG;" + longCell + "\r\n";
        expected.push_back(Cells{"LONG", longCell});
        text += "END;no line feed";
        expected.push_back(Cells{"END", "no line feed"});
        WriteFile(dir.file("t.csv"), text);
        CCSVData csv;
        ASSERT_TRUE(csv.Load(dir.file("t.csv")));
        ASSERT_EQ(csv.GetRows().size(), expected.size()) << "first line of " << first << " bytes";
        for (std::size_t row = 0; row < expected.size(); ++row)
            ASSERT_EQ(csv.GetRows()[row], expected[row]) << "row " << row << ", first line of " << first << " bytes";
    }
}
