#include "platform/csv/CSVData.h"

#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "backend/os/files.h"
#include "backend/os/paths.h"

namespace {

// A backslash followed by the letter n becomes a line feed; any other backslash stays.
void ExpandLineFeeds(std::string& cell) {
    std::string::size_type pos = 0;
    while ((pos = cell.find("\\n", pos)) != std::string::npos) {
        cell.replace(pos, 2, "\n");
        ++pos;
    }
}

// The cells of one line, added to *cells. A cell that starts with the quote runs to the
// next lone quote, a doubled quote standing for one, and what follows up to the separator
// is added as it stands; a quote anywhere else is a character like any other. Outside
// quotes a carriage return or line feed ends the line.
void ParseCells(std::string_view line, char separator, char quote, CCSVData::Row* cells) {
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        std::string cell;
        if (i < n && line[i] == quote) {
            for (++i;;) {
                const std::size_t q = line.find(quote, i);
                if (q == std::string_view::npos) {
                    cell.append(line.data() + i, n - i);
                    i = n;
                    break;
                }
                cell.append(line.data() + i, q - i);
                i = q + 1;
                if (i < n && line[i] == quote) {
                    cell += quote;
                    ++i;
                } else {
                    break;
                }
            }
        }
        std::size_t end = i;
        while (end < n && line[end] != separator && line[end] != '\r' && line[end] != '\n') ++end;
        cell.append(line.data() + i, end - i);
        cells->push_back(std::move(cell));
        if (end == n || line[end] != separator) return;
        i = end + 1;
    }
}

}  // namespace

CCSVData::~CCSVData() = default;

void CCSVData::Clear() { mRows.clear(); }

// The table is parsed as the file is read, piece by piece, so that the load holds no more
// than a piece and the line it is in beside the table it builds.
bool CCSVData::Load(const std::string& path) {
    Clear();
    std::string partial;  // the start of a line that goes on in the next piece
    Row cells;            // one line's cells, before they are moved into a row of their size
    auto addLine = [&](std::string_view line) {
        // Tables are written with CR LF line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        cells.clear();
        ParseCells(line, mSeparator, mQuote, &cells);
        for (std::string& cell : cells)
            if (cell.find('\\') != std::string::npos) ExpandLineFeeds(cell);
        mRows.emplace_back(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
    };
    auto take = [&](const char* piece, std::size_t size) {
        const char* const end = piece + size;
        while (piece < end) {
            const char* feed = static_cast<const char*>(std::memchr(piece, '\n', static_cast<std::size_t>(end - piece)));
            if (!feed) {
                partial.append(piece, end);
                break;
            }
            if (partial.empty()) {
                addLine(std::string_view(piece, static_cast<std::size_t>(feed - piece)));
            } else {
                partial.append(piece, feed);
                addLine(partial);
                partial.clear();
            }
            piece = feed + 1;
        }
        return true;
    };
    try {
        // Only a regular file is a table: a pipe or device in its place is refused at once
        // rather than waited on.
        if (!backend::os::ReadRegularFileInPieces(backend::os::ResolvePath(path), take)) {
            Clear();
            return false;
        }
        // A last line without its line feed is a line like any other.
        if (!partial.empty()) addLine(partial);
    } catch (const std::exception&) {
        // A table larger than memory holds.
        Clear();
        return false;
    }
    return true;
}

std::string CCSVData::GetCell(unsigned row, unsigned column) const {
    if (row >= mRows.size() || column >= mRows[row].size()) return std::string();
    return mRows[row][column];
}

CCSVData::Row CCSVData::ParseLine(const std::string& line, char separator, char quote) {
    Row cells;
    ParseCells(line, separator, quote, &cells);
    return cells;
}
