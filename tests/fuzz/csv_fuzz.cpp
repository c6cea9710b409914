// Reads any input as a CSV table, and checks its rows against a plain model of the format:
// lines split at line feeds (a last one without it counts), one CR before the line feed
// dropped, cells read a character at a time, "\n" in a cell made a line feed.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/csv/CSVData.h"
#include "tests/support/csv_model.h"

namespace {

std::vector<CCSVData::Row> Model(const std::string& text) {
    std::vector<CCSVData::Row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        rows.push_back(csv_model::ParseLine(line, ';', '"'));
        for (std::string& cell : rows.back()) csv_model::ExpandLineFeeds(cell);
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::MemoryFile file(data, size);
    CCSVData csv;
    if (!csv.Load(file.path())) std::abort();
    for (unsigned row = 0; row < csv.GetRows().size(); ++row) {
        if (csv.GetRows()[row].empty()) std::abort();  // every line has at least one cell
        csv.GetCell(row, 0);
        csv.GetCell(row, 1000);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (csv.GetRows() != Model(text)) std::abort();
    // ParseLine, given a line as it stands, reads it as the model does.
    if (!csv.GetRows().empty()) {
        const std::string first = text.substr(0, text.find('\n'));
        if (CCSVData::ParseLine(first, ';', '"') != csv_model::ParseLine(first, ';', '"')) std::abort();
    }
    return 0;
}
