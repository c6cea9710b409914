#include <gtest/gtest.h>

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
