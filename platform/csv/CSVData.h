// A text file of separated values read into rows of text cells.
#pragma once

#include <string>
#include <vector>

class CCSVData {
public:
    typedef std::vector<std::string> Row;

    CCSVData() = default;
    virtual ~CCSVData();

    // False when the file cannot be opened; the table is then empty.
    virtual bool Load(const std::string& path);
    virtual void Clear();

    // A copy of the cell, or "" when the row or the column does not exist.
    std::string GetCell(unsigned row, unsigned column) const;
    const std::vector<Row>& GetRows() const { return mRows; }

    // The cells of one line; the last cell is always there, even when empty.
    static Row ParseLine(const std::string& line, char separator, char quote);

private:
    std::vector<Row> mRows;
    char mSeparator = ';';
    char mQuote = '"';
};
