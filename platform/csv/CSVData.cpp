#include "platform/csv/CSVData.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "backend/os/files.h"
#include "backend/os/paths.h"

namespace {

// The one place where a table's path becomes a file of this system. Only a regular file
// is a table: a pipe or device in its place is refused at once rather than waited on.
bool OpenCsvFile(const std::string& path, std::istringstream& in) {
    std::string text;
    if (!backend::os::ReadRegularFile(backend::os::ResolvePath(path), &text)) return false;
    in.str(std::move(text));
    return true;
}

// A backslash followed by the letter n becomes a line feed; any other backslash stays.
void ExpandLineFeeds(std::string& cell) {
    std::string::size_type pos = 0;
    while ((pos = cell.find("\\n", pos)) != std::string::npos) {
        cell.replace(pos, 2, "\n");
        ++pos;
    }
}

}  // namespace

CCSVData::~CCSVData() = default;

void CCSVData::Clear() { mRows.clear(); }

bool CCSVData::Load(const std::string& path) {
    Clear();
    std::istringstream in;
    if (!OpenCsvFile(path, in)) return false;
    std::string line;
    // A last line without its line feed is a line like any other.
    while (std::getline(in, line)) {
        // Tables are written with CR LF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        mRows.push_back(ParseLine(line, mSeparator, mQuote));
    }
    for (Row& row : mRows)
        for (std::string& cell : row) ExpandLineFeeds(cell);
    return true;
}

std::string CCSVData::GetCell(unsigned row, unsigned column) const {
    if (row >= mRows.size() || column >= mRows[row].size()) return std::string();
    return mRows[row][column];
}

CCSVData::Row CCSVData::ParseLine(const std::string& line, char separator, char quote) {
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
                quoted = false;  // what follows up to the separator is appended as it stands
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
