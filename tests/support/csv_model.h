// The CSV tables' format read the plain way, as tables were read before they were parsed
// piece by piece: a line's cells a character at a time, each copied into the row, and
// "\n" made a line feed afterwards. The fuzz target checks every table against it, and the
// bench times the table's load against it.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace csv_model {

using Row = std::vector<std::string>;

// The cells of one line, as it stands (a carriage return or line feed outside quotes
// ends it).
inline Row ParseLine(const std::string& line, char separator, char quote) {
    Row cells;
    std::string cell;
    bool atCellStart = true;
    bool quoted = false;
    for (std::string::size_type i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != quote) {
                cell += c;
            } else if (i + 1 < line.size() && line[i + 1] == quote) {
                cell += quote;
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (atCellStart && c == quote) {
            quoted = true;
            atCellStart = false;
            continue;
        }
        atCellStart = false;
        if (c == separator) {
            cells.push_back(cell);
            cell.clear();
            atCellStart = true;
        } else if (c == '\r' || c == '\n') {
            break;
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

// A backslash followed by the letter n becomes a line feed.
inline void ExpandLineFeeds(std::string& cell) {
    std::string::size_type pos = 0;
    while ((pos = cell.find("\\n", pos)) != std::string::npos) {
        cell.replace(pos, 2, "\n");
        ++pos;
    }
}

// The rows of a table read from `in`: std::getline a line (a last one without its line
// feed counts), one CR before the line feed dropped, and "\n" expanded over the whole
// table at the end.
inline std::vector<Row> ReadRows(std::istream& in, char separator, char quote) {
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        rows.push_back(ParseLine(line, separator, quote));
    }
    for (Row& row : rows)
        for (std::string& cell : row) ExpandLineFeeds(cell);
    return rows;
}

}  // namespace csv_model
