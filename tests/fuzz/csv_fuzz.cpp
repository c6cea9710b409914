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
    std::istringstream model(text);
    if (csv.GetRows() != csv_model::ReadRows(model, ';', '"')) std::abort();
    // ParseLine, given a line as it stands, reads it as the model does.
    if (!csv.GetRows().empty()) {
        const std::string first = text.substr(0, text.find('\n'));
        if (CCSVData::ParseLine(first, ';', '"') != csv_model::ParseLine(first, ';', '"')) std::abort();
    }
    return 0;
}
